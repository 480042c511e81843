#include "core/sessionlogs/SessionLogIndexer.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tallix;

namespace {

struct TitleCase {
    const char* name;
    std::optional<QString> text;
    std::optional<QString> expected;
};

void PrintTo(const TitleCase& c, std::ostream* os) {
    *os << c.name;
}

QString repeated(const QString& piece, int times) {
    QString result;
    for (int i = 0; i < times; ++i)
        result += piece;
    return result;
}

class CleanTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(CleanTitle, KeepsOneShortLine) {
    const TitleCase& c = GetParam();
    EXPECT_EQ(SessionLogIndexer::cleanTitle(c.text), c.expected);
}

const QString kFlag = QStringLiteral("🇳🇴");
const QString kAccented = QStringLiteral("e\u0301");

INSTANTIATE_TEST_SUITE_P(
    Table, CleanTitle,
    testing::Values(
        TitleCase{"NoText", std::nullopt, std::nullopt}, TitleCase{"Empty", QString(), std::nullopt},
        TitleCase{"Blank", QStringLiteral(" \t "), std::nullopt},
        TitleCase{"OnlyLineBreaks", QStringLiteral("\n\r\n"), std::nullopt},
        TitleCase{"Plain", QStringLiteral("Fix the login"), QStringLiteral("Fix the login")},
        TitleCase{"Trimmed", QStringLiteral("  Fix it \t"), QStringLiteral("Fix it")},
        TitleCase{"FirstLine", QStringLiteral("First\nSecond"), QStringLiteral("First")},
        TitleCase{"EmptyLinesSkipped", QStringLiteral("\n\n  Second \nThird"), QStringLiteral("Second")},
        TitleCase{"CarriageReturn", QStringLiteral("One\r\nTwo"), QStringLiteral("One")},
        TitleCase{"VerticalTabAndFormFeed", QStringLiteral("\vA\fB"), QStringLiteral("A")},
        TitleCase{"NextLine", QStringLiteral("A\u0085B"), QStringLiteral("A")},
        TitleCase{"LineSeparator", QStringLiteral("A\u2028B"), QStringLiteral("A")},
        TitleCase{"ParagraphSeparator", QStringLiteral("\u2029A\u2029B"), QStringLiteral("A")},
        TitleCase{"ExactlyTheLimit", QString(200, u'a'), QString(200, u'a')},
        TitleCase{"CutToTheLimit", QString(250, u'a'), QString(200, u'a')},
        TitleCase{"FlagsCountOnce", repeated(kFlag, 201), repeated(kFlag, 200)},
        TitleCase{"CombiningMarksStay", repeated(kAccented, 201), repeated(kAccented, 200)},
        TitleCase{"CutAfterTrimming", QStringLiteral("   ") + QString(201, u'b'), QString(200, u'b')}),
    [](const testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

struct ThreadIDCase {
    const char* name;
    QString fileName;
    std::optional<QString> expected;
};

void PrintTo(const ThreadIDCase& c, std::ostream* os) {
    *os << c.name;
}

class CodexThreadID : public testing::TestWithParam<ThreadIDCase> {};

TEST_P(CodexThreadID, EndsTheName) {
    const ThreadIDCase& c = GetParam();
    EXPECT_EQ(SessionLogIndexer::codexThreadID(c.fileName), c.expected);
}

const QString kTextSessionID = QStringLiteral("0199a1b2-c3d4-4e5f-8a9b-0c1d2e3f4a5b");

INSTANTIATE_TEST_SUITE_P(
    Table, CodexThreadID,
    testing::Values(
        ThreadIDCase{"Rollout", "rollout-2025-01-02T10-00-00-" + kTextSessionID + ".jsonl", kTextSessionID},
        ThreadIDCase{"UpperCase", "rollout-" + kTextSessionID.toUpper() + ".jsonl", kTextSessionID},
        ThreadIDCase{"OneCharacterBefore", "x" + kTextSessionID + ".jsonl", kTextSessionID},
        ThreadIDCase{"NoExtension", "rollout-" + kTextSessionID, kTextSessionID},
        ThreadIDCase{"OnlyTheUUID", kTextSessionID + ".jsonl", std::nullopt},
        ThreadIDCase{"NotAUUID", "rollout-0199a1b2-c3d4-4e5f-8a9b-0c1d2e3f4a5g.jsonl", std::nullopt},
        ThreadIDCase{"DashesMisplaced", "rollout-0199a1b2c-3d4-4e5f-8a9b-0c1d2e3f4a5b.jsonl", std::nullopt},
        ThreadIDCase{"SecondExtension", "rollout-" + kTextSessionID + ".jsonl.bak", std::nullopt},
        ThreadIDCase{"Short", "abc.jsonl", std::nullopt}),
    [](const testing::TestParamInfo<ThreadIDCase>& info) { return std::string(info.param.name); });

const QString kOther = QStringLiteral("0199a1b2-0000-4e5f-8a9b-0c1d2e3f4a5b");

} // namespace

TEST(CodexThreadNames, LaterLinesWinExceptWithBlankNames) {
    const QByteArray lines = "{\"id\":\"" + kTextSessionID.toUpper().toUtf8() +
                             "\",\"thread_name\":\"First name\"}\n"
                             "\n"
                             "{\"id\":\"" +
                             kTextSessionID.toUtf8() +
                             "\",\"thread_name\":\"  \"}\n"
                             "{\"id\":\"" +
                             kTextSessionID.toUtf8() +
                             "\",\"thread_name\":null}\n"
                             "{\"id\":\"" +
                             kTextSessionID.toUtf8() +
                             "\"}\n"
                             "{\"id\":\"" +
                             kOther.toUtf8() +
                             "\",\"thread_name\":\"Old\",\"updated_at\":\"2025-01-01\"}\n"
                             "{\"id\":\"" +
                             kOther.toUtf8() +
                             "\",\"thread_name\":\"New\\nsecond line\"}\n"
                             "not json\n"
                             "{\"id\":7,\"thread_name\":\"number id\"}\n"
                             "{\"id\":\"" +
                             kOther.toUtf8() +
                             "\",\"thread_name\":5}\n"
                             "[\"" +
                             kOther.toUtf8() + "\"]\n";
    const QHash<QString, QString> expected{{kTextSessionID, "First name"}, {kOther, "New"}};
    EXPECT_EQ(SessionLogIndexer::codexThreadNames(lines), expected);
}

TEST(ClaudeTitle, CustomTitleBeforeAITitleAndTailBeforeHead) {
    using V = std::optional<QByteArrayView>;
    const QByteArray headCustom = R"({"type":"custom-title","customTitle":"Head custom"})";
    const QByteArray headAI = R"({"type":"ai-title","aiTitle":"Head AI"})";
    const QByteArray tailAI = R"({"aiTitle":"Tail AI 1"}{"aiTitle":"Tail AI 2"})";
    const QByteArray tailBlankCustom = R"({"customTitle":"Tail custom"}{"customTitle":" "})" + tailAI;

    EXPECT_EQ(SessionLogIndexer::claudeTitle(V(headCustom), V(tailAI)), "Head custom");
    EXPECT_EQ(SessionLogIndexer::claudeTitle(V(headCustom), V(tailBlankCustom)), "Head custom");
    EXPECT_EQ(SessionLogIndexer::claudeTitle(V(headAI), V(tailBlankCustom)), "Tail AI 2");
    EXPECT_EQ(SessionLogIndexer::claudeTitle(V(headAI), std::nullopt), "Head AI");
    EXPECT_EQ(SessionLogIndexer::claudeTitle(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(SessionLogIndexer::claudeTitle(V("{}"), V(R"({"customTitle":""})")), std::nullopt);
}
