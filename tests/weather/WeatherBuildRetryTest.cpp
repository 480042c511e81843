// When a weather program whose build failed is built again: each program's asks in order, every
// build tried failing, and whether each ask tries one.
#include "core/weather/WeatherBuildRetry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <vector>

using namespace tallix;

namespace {

const QDateTime retryStart(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
constexpr int rainSky = 1;
constexpr int sunnySky = 2;

struct Ask {
    double at; // seconds from retryStart
    int program;
    bool builds;
};

struct RetryCase {
    const char* name;
    std::vector<Ask> asks;
};

void PrintTo(const RetryCase& c, std::ostream* os) {
    *os << c.name;
}

// Asks from `from` up to `to` (inclusive) every `step` seconds.
std::vector<Ask> asksEvery(double from, double to, double step, int program, bool builds) {
    std::vector<Ask> asks;
    for (double at = from; at <= to; at += step)
        asks.push_back({at, program, builds});
    return asks;
}

std::vector<Ask> joined(std::initializer_list<std::vector<Ask>> parts) {
    std::vector<Ask> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// In order of time, as the frames of several views reach one renderer.
std::vector<Ask> interleaved(std::initializer_list<std::vector<Ask>> parts) {
    std::vector<Ask> all = joined(parts);
    std::sort(all.begin(), all.end(), [](const Ask& a, const Ask& b) { return a.at < b.at; });
    return all;
}

class WeatherBuildRetryCase : public ::testing::TestWithParam<RetryCase> {};

} // namespace

TEST_P(WeatherBuildRetryCase, TriesABuildOnlyWhereExpected) {
    WeatherBuildRetry retry(std::chrono::minutes(10), std::chrono::seconds(30));
    for (const Ask& ask : GetParam().asks) {
        SCOPED_TRACE(testing::Message() << "program " << ask.program << " at " << ask.at << " s");
        const QDateTime now = retryStart.addMSecs(std::llround(ask.at * 1000));
        const bool builds = retry.mayBuild(ask.program, now);
        EXPECT_EQ(builds, ask.builds);
        if (builds)
            retry.failed(ask.program, now);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WeatherBuildRetry, WeatherBuildRetryCase,
    ::testing::Values(
        // Two views on one renderer, frame about frame, each with a weather that fails.
        RetryCase{"two views interleaving",
                  interleaved({{{0, sunnySky, true}},
                               asksEvery(1.0 / 12, 40.0 / 12, 1.0 / 12, sunnySky, false),
                               {{1.0 / 24, rainSky, true}},
                               asksEvery(3.0 / 24, 81.0 / 24, 1.0 / 12, rainSky, false)})},
        RetryCase{"asked for all along: once per ten minutes",
                  joined({{{0, rainSky, true}},
                          asksEvery(15, 585, 15, rainSky, false),
                          {{600, rainSky, true}, {615, rainSky, false}}})},
        RetryCase{"its weather back after half a minute without it",
                  {{0, rainSky, true},
                   {10, rainSky, false},
                   {39.999, rainSky, false},
                   {69.999, rainSky, true},
                   {70, rainSky, false}}},
        RetryCase{"only another weather drawn for half a minute",
                  joined({{{0, rainSky, true}, {1, sunnySky, true}},
                          asksEvery(2, 30, 1, sunnySky, false),
                          {{30.5, rainSky, true}, {31, rainSky, false}}})},
        // Set back an hour: the ten minutes run from then, not from the failure.
        RetryCase{"a clock set back", joined({{{0, rainSky, true}},
                                              asksEvery(-3600, -3020, 20, rainSky, false),
                                              {{-3000, rainSky, true}, {-2980, rainSky, false}}})}),
    [](const testing::TestParamInfo<RetryCase>& info) {
        // "two views interleaving" → TwoViewsInterleaving
        std::string name;
        bool wordStart = true;
        for (const char* c = info.param.name; *c; ++c) {
            const auto letter = static_cast<unsigned char>(*c);
            if (std::isalnum(letter))
                name += char(wordStart ? std::toupper(letter) : letter);
            wordStart = *c == ' ';
        }
        return name;
    });
