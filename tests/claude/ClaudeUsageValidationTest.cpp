#include "ClaudeCacheFixture.h"

#include "core/claude/ClaudeDesktopUsageCache.h"

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;

namespace {

// Resets are written against this time: "…T13" is an hour ahead, "…T11" an hour past.

struct ValidationCase {
    const char* name;
    const char* payload;
    const char* expected; // nullptr: rejected
};

void PrintTo(const ValidationCase& c, std::ostream* os) {
    *os << c.name;
}

class Validation : public ::testing::TestWithParam<ValidationCase> {};

#define FUTURE "\"2026-03-01T13:00:00Z\""
#define PAST "\"2026-03-01T11:00:00Z\""

} // namespace

TEST_P(Validation, KeepsOnlyWhatIsCurrent) {
    const ValidationCase& c = GetParam();
    const auto payload = JSONValue::parse(QByteArray(c.payload));
    ASSERT_TRUE(payload);
    const auto result = ClaudeDesktopUsageCache::validatedPayload(*payload, now);
    if (!c.expected) {
        EXPECT_EQ(result, std::nullopt);
        return;
    }
    EXPECT_EQ(result, JSONValue::parse(QByteArray(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    ClaudeUsageValidation, Validation,
    ::testing::Values(
        ValidationCase{"a current window", R"({"five_hour":{"utilization":10,"resets_at":)" FUTURE "}}",
                       R"({"five_hour":{"utilization":10,"resets_at":)" FUTURE "}}"},
        ValidationCase{"an expired window alone", R"({"five_hour":{"utilization":10,"resets_at":)" PAST "}}",
                       nullptr},
        ValidationCase{"a reset at exactly now has passed",
                       R"({"five_hour":{"utilization":1,"resets_at":"2026-03-01T12:00:00Z"}})", nullptr},
        ValidationCase{"expired, textual, negative and malformed windows are removed; other keys stay",
                       R"({"five_hour":{"utilization":10,"resets_at":)" FUTURE R"(},
                 "seven_day":{"utilization":10,"resets_at":)" PAST R"(},
                 "seven_day_opus":{"utilization":"10","resets_at":)" FUTURE R"(},
                 "five_hour_x":{"utilization":-1,"resets_at":)" FUTURE R"(},
                 "seven_day_y":[1],"seven_day_z":{"utilization":1,"resets_at":"tomorrow"},
                 "seven_dayz":{"utilization":1},"plan":"pro"})",
                       R"({"five_hour":{"utilization":10,"resets_at":)" FUTURE
                       R"(},"seven_dayz":{"utilization":1},"plan":"pro"})"},
        ValidationCase{"limits keep their current elements in order",
                       R"({"limits":[{"kind":"session","percent":5,"resets_at":)" FUTURE R"(},
                 {"kind":"weekly_all","percent":5,"resets_at":)" PAST R"(},
                 {"kind":"","percent":5,"resets_at":)" FUTURE R"(},
                 {"kind":"x","percent":"5","resets_at":)" FUTURE R"(},
                 {"kind":"y","percent":0,"resets_at":)" FUTURE R"(}]})",
                       R"({"limits":[{"kind":"session","percent":5,"resets_at":)" FUTURE R"(},
                 {"kind":"y","percent":0,"resets_at":)" FUTURE R"(}]})"},
        ValidationCase{"all limits expired rejects even a current window",
                       R"({"five_hour":{"utilization":1,"resets_at":)" FUTURE R"(},
                 "limits":[{"kind":"session","percent":5,"resets_at":)" PAST R"(}]})",
                       nullptr},
        ValidationCase{"an empty list stays and makes nothing current", R"({"limits":[]})", nullptr},
        ValidationCase{"an empty list beside a current window",
                       R"({"limits":[],"five_hour":{"utilization":1,"resets_at":)" FUTURE "}}",
                       R"({"limits":[],"five_hour":{"utilization":1,"resets_at":)" FUTURE "}}"},
        ValidationCase{"limits as an object reject",
                       R"({"limits":{},"five_hour":{"utilization":1,"resets_at":)" FUTURE "}}", nullptr},
        ValidationCase{"limits as null are left alone",
                       R"({"limits":null,"five_hour":{"utilization":1,"resets_at":)" FUTURE "}}",
                       R"({"limits":null,"five_hour":{"utilization":1,"resets_at":)" FUTURE "}}"},
        ValidationCase{
            "current extra usage from credits is valid on its own",
            R"({"five_hour":{"utilization":1,"resets_at":)" PAST R"(},
                 "extra_usage":{"is_enabled":true,"used_credits":5,"monthly_limit":20,"resets_at":)" FUTURE
            "}}",
            R"({"extra_usage":{"is_enabled":true,"used_credits":5,"monthly_limit":20,"resets_at":)" FUTURE
            "}}"},
        ValidationCase{"expired extra usage is removed",
                       R"({"five_hour":{"utilization":1,"resets_at":)" FUTURE R"(},
                 "extra_usage":{"is_enabled":true,"utilization":5,"resets_at":)" PAST "}}",
                       R"({"five_hour":{"utilization":1,"resets_at":)" FUTURE "}}"},
        ValidationCase{"extra usage without a percentage is removed",
                       R"({"five_hour":{"utilization":1,"resets_at":)" FUTURE R"(},
                 "extra_usage":{"is_enabled":true,"used_credits":5,"monthly_limit":0,"resets_at":)" FUTURE
                       "}}",
                       R"({"five_hour":{"utilization":1,"resets_at":)" FUTURE "}}"},
        ValidationCase{"extra usage enabled only by text is left untouched and proves nothing",
                       R"({"extra_usage":{"is_enabled":"true","utilization":5,"resets_at":)" FUTURE "}}",
                       nullptr},
        ValidationCase{"extra usage enabled by text beside a current window",
                       R"({"five_hour":{"utilization":1,"resets_at":)" FUTURE R"(},
                 "extra_usage":{"is_enabled":"true","resets_at":)" PAST "}}",
                       R"({"five_hour":{"utilization":1,"resets_at":)" FUTURE R"(},
                 "extra_usage":{"is_enabled":"true","resets_at":)" PAST "}}"},
        ValidationCase{"not an object", "[1]", nullptr}));
