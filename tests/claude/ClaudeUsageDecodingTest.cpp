#include "core/claude/ClaudeUsageDecoding.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

const QDateTime decodingStamp = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

JSONValue json(const char* text) {
    const auto value = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue());
}

// id, name, used percent, window minutes, secondary used percent (or -1), in a line.
std::string describeRows(const QList<QuotaSnapshot>& rows) {
    std::string out;
    for (const QuotaSnapshot& row : rows) {
        out += row.id.toStdString() + "|" + row.displayName.toStdString() + "|" +
               QString::number(row.usedPercent).toStdString() + "|" +
               (row.windowDurationMinutes ? std::to_string(*row.windowDurationMinutes) : "-");
        if (row.secondaryWindow)
            out += "|+" + QString::number(row.secondaryWindow->usedPercent).toStdString() + "/" +
                   std::to_string(row.secondaryWindow->windowDurationMinutes.value_or(-1));
        out += "; ";
    }
    return out;
}

struct DecodingCase {
    const char* name;
    const char* payload;
    const char* rows;
};

void PrintTo(const DecodingCase& c, std::ostream* os) {
    *os << c.name;
}

class ResponseRows : public ::testing::TestWithParam<DecodingCase> {};

} // namespace

TEST_P(ResponseRows, DecodeToTheExpectedRows) {
    const DecodingCase& c = GetParam();
    const auto rows = ClaudeUsageDecoding::snapshots(json(c.payload), std::nullopt, decodingStamp);
    EXPECT_EQ(describeRows(rows), c.rows);
    for (const QuotaSnapshot& row : rows) {
        EXPECT_EQ(row.toolID, AIToolID::claude());
        EXPECT_EQ(row.updatedAt, decodingStamp);
        EXPECT_EQ(row.planType, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ClaudeUsageDecoding, ResponseRows,
    ::testing::Values(
        DecodingCase{
            "window form with both main windows and a model window",
            R"({"five_hour":{"utilization":12},"seven_day":{"utilization":40},
                 "seven_day_opus":{"utilization":7},"seven_day_sonnet":{"utilization":"3.5"}})",
            "claude|All models|12|300|+40/10080; claude_opus|Opus|7|10080; claude_sonnet|Sonnet|3.5|10080; "},
        DecodingCase{"only the seven-day window", R"({"seven_day":{"utilization":55}})",
                     "claude|All models|55|10080; "},
        DecodingCase{"prefixed keys in key order after the known ones",
                     R"({"seven_day_example":{"utilization":1},"five_hour_example":{"utilization":2},
                 "seven_day_oauth_apps":{"utilization":3}})",
                     "claude_oauth_apps|OAuth apps|3|10080; claude_example|Example|2|300; "
                     "claude_example|Example|1|10080; "},
        DecodingCase{
            "a known model key without utilization is not picked up by the prefix rule",
            R"({"five_hour":{"utilization":1},"seven_day_opus":{"resets_at":"2026-03-02T00:00:00Z"}})",
            "claude|All models|1|300; "},
        DecodingCase{"empty limits fall back to the window form",
                     R"({"limits":[],"five_hour":{"utilization":9}})", "claude|All models|9|300; "},
        DecodingCase{"unusable limits still decode the list form",
                     R"({"limits":[{"kind":"session"}],"five_hour":{"utilization":9}})", ""},
        DecodingCase{"list form: first session wins, clamping, extra limits",
                     R"({"limits":[{"kind":"session","percent":150},{"kind":"session","percent":5},
                 {"kind":"weekly_all","percent":-5},
                 {"kind":"weekly_opus","percent":"42.5","group":"weekly"},
                 {"kind":"x","percent":1,"scope":{"model":{"display_name":"Opus"}},"group":"Weekly"},
                 {"kind":"y","percent":2,"scope":{"model":{"display_name":"Opus","id":"m"}},"group":"daily"}]})",
                     "claude|All models|100|300|+0/10080; claude_weekly_opus|Weekly opus|42.5|10080; "
                     "claude_opus|Opus|1|-; claude_opus_2|Opus|2|1440; "},
        DecodingCase{
            "labels from model ids and surfaces",
            R"({"limits":[{"kind":"a","percent":1,"scope":{"model":{"id":"Claude Opus 4.1"}},"group":"session"},
                 {"kind":"b","percent":2,"scope":{"surface":"claude"},"group":"monthly"},
                 {"kind":"c","percent":3,"scope":{"surface":{"display_name":"Web app"}}},
                 {"kind":"d","percent":4,"scope":{"model":"plain text","surface":{"id":"!!!"}}}]})",
            "claude_opus_4_1|Claude opus 4.1|1|300; claude_claude|Claude|2|43200; claude_web_app|Web "
            "app|3|-; "
            "claude_limit|!!!|4|-; "},
        DecodingCase{"extra usage from credits after the limits",
                     R"({"five_hour":{"utilization":10},
                 "extra_usage":{"is_enabled":true,"used_credits":30,"monthly_limit":120}})",
                     "claude|All models|10|300; claude_extra|Extra usage|25|43200; "},
        DecodingCase{"extra usage alone", R"({"extra_usage":{"is_enabled":true,"utilization":250}})",
                     "claude_extra|Extra usage|100|43200; "},
        DecodingCase{"extra usage disabled, as text, or without a limit",
                     R"({"extra_usage":{"is_enabled":"true","utilization":5}})", ""},
        DecodingCase{"extra usage with a zero monthly limit",
                     R"({"extra_usage":{"is_enabled":true,"used_credits":3,"monthly_limit":0}})", ""},
        DecodingCase{"not an object", R"([{"five_hour":{"utilization":1}}])", ""}));

TEST(ClaudeUsageDecoding, ResetTimesOnlyFromText) {
    const auto rows = ClaudeUsageDecoding::snapshots(
        json(R"({"five_hour":{"utilization":1,"resets_at":"2026-03-01T14:30:00Z"},
                 "seven_day":{"utilization":2,"resets_at":1772400000}})"),
        std::nullopt, decodingStamp);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].resetAt, QDateTime(QDate(2026, 3, 1), QTime(14, 30), Qt::UTC));
    ASSERT_TRUE(rows[0].secondaryWindow);
    EXPECT_EQ(rows[0].secondaryWindow->resetAt, std::nullopt);
}

TEST(ClaudeUsageDecoding, PlanTypeIsCopiedToEveryRow) {
    const auto rows = ClaudeUsageDecoding::snapshots(
        json(R"({"five_hour":{"utilization":1},"seven_day_opus":{"utilization":2}})"), QStringLiteral("max"),
        decodingStamp);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].planType, QStringLiteral("max"));
    EXPECT_EQ(rows[1].planType, QStringLiteral("max"));
}

TEST(ClaudeUsageDecoding, AppSampleBecomesOneAllModelsRow) {
    EXPECT_EQ(describeRows(
                  ClaudeUsageDecoding::snapshotsFromClaudeApp(std::nullopt, 64, std::nullopt, decodingStamp)),
              "claude|All models|64|10080; ");
    EXPECT_EQ(describeRows(ClaudeUsageDecoding::snapshotsFromClaudeApp(120, -3, std::nullopt, decodingStamp)),
              "claude|All models|100|300|+0/10080; ");
    EXPECT_TRUE(
        ClaudeUsageDecoding::snapshotsFromClaudeApp(std::nullopt, std::nullopt, std::nullopt, decodingStamp)
            .isEmpty());
    const auto row = ClaudeUsageDecoding::snapshotsFromClaudeApp(30, 40, std::nullopt, decodingStamp).first();
    EXPECT_EQ(row.updatedAt, decodingStamp);
    EXPECT_EQ(row.resetAt, std::nullopt);
    EXPECT_EQ(row.toolID, AIToolID::claude());
}

TEST(ClaudeUsageDecoding, SlugsKeepUnicodeLettersAndNumbers) {
    const std::pair<QString, QString> cases[] = {
        {"Claude Opus 4.1", "opus_4_1"},
        {"claude", "claude"},
        {"...", "limit"},
        {"", "limit"},
        {"Ünïcödé Mödel", "ünïcödé_mödel"},
        {QStringLiteral("Cafe\u0301 au lait"),
         QStringLiteral("cafe\u0301_au_lait")},                               // a combining accent stays
        {QStringLiteral("\U0001D400bc 2"), QStringLiteral("\U0001D400bc_2")}, // a letter outside the BMP
        {"Sonnet—beta", "sonnet_beta"},
        {"٣ claude", "٣_claude"}, // Arabic-Indic digit
    };
    for (const auto& [label, slug] : cases)
        EXPECT_EQ(ClaudeUsageDecoding::slug(label), slug) << label.toStdString();
}
