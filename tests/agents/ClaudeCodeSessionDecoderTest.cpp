#include "core/agents/ClaudeCodeSessionDecoder.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>

using namespace tallix;
using ClaudeResult = tallix::ClaudeCodeSessionDecoder::Result;
namespace ClaudeDecoder = tallix::ClaudeCodeSessionDecoder;

namespace tallix::ClaudeCodeSessionDecoder {
void PrintTo(const Result& r, std::ostream* os) {
    *os << "{phase " << (r.phase ? rawValue(*r.phase).toStdString() : "none") << ", title "
        << (r.title ? '"' + r.title->toStdString() + '"' : "none") << ", branch "
        << (r.branch ? '"' + r.branch->toStdString() + '"' : "none") << "}";
}
} // namespace tallix::ClaudeCodeSessionDecoder

namespace {

using P = CodexAgentPhase;

std::optional<QString> none() {
    return std::nullopt;
}

QByteArray assistant(const QByteArray& stopReason, const QByteArray& content = "[]") {
    return R"({"type":"assistant","message":{"stop_reason":)" + stopReason + R"(,"content":)" + content +
           "}}";
}

QByteArray toolUse(const char* name) {
    return QByteArray(R"([{"type":"text","text":"hm"},{"type":"tool_use","name":")") + name +
           R"(","input":{}}])";
}

} // namespace

TEST(ClaudeCodeSessionDecoder, RecordTypesSetThePhase) {
    const struct {
        const char* name;
        QList<QByteArray> lines;
        std::optional<P> phase;
    } cases[] = {
        {"no lines", {}, std::nullopt},
        {"user", {R"({"type":"user"})"}, P::thinking},
        {"queued prompt", {R"({"type":"queue-operation"})"}, P::thinking},
        {"end of turn", {R"({"type":"user"})", assistant(R"("end_turn")")}, P::complete},
        {"stop sequence", {assistant(R"("stop_sequence")")}, P::complete},
        {"token limit", {assistant(R"("max_tokens")")}, P::complete},
        {"tool use", {assistant(R"("tool_use")", toolUse("Bash"))}, P::thinking},
        {"streaming: no stop reason yet", {assistant("null")}, P::thinking},
        {"no message", {R"({"type":"assistant"})"}, P::thinking},
        {"asks the user", {assistant(R"("tool_use")", toolUse("AskUserQuestion"))}, P::needsInput},
        {"plan to approve", {assistant("null", toolUse("ExitPlanMode"))}, P::needsInput},
        {"asks, but the turn ended", {assistant(R"("end_turn")", toolUse("AskUserQuestion"))}, P::complete},
        {"tool name in other case", {assistant(R"("tool_use")", toolUse("askuserquestion"))}, P::thinking},
        {"content as text", {assistant(R"("tool_use")", R"("AskUserQuestion")")}, P::thinking},
        {"tool use without a text name",
         {assistant(R"("tool_use")", R"([{"type":"tool_use","name":["AskUserQuestion"]}])")},
         P::thinking},
        {"api error", {R"({"type":"user"})", R"({"type":"system","subtype":"api_error"})"}, P::error},
        {"user after an api error",
         {R"({"type":"system","subtype":"api_error"})", R"({"type":"user"})"},
         P::thinking},
        {"other system record",
         {R"({"type":"user"})", R"({"type":"system","subtype":"compact"})"},
         P::thinking},
        {"system record alone", {R"({"type":"system"})"}, std::nullopt},
        {"titles leave the phase",
         {assistant(R"("end_turn")"), R"({"type":"ai-title","aiTitle":"x"})"},
         P::complete},
        {"unknown types leave the phase", {R"({"type":"user"})", R"({"type":"summary"})"}, P::thinking},
        {"type of another kind",
         {R"({"type":"user"})", R"({"type":7,"message":{"stop_reason":"end_turn"}})"},
         P::thinking},
        {"torn last line",
         {R"({"type":"user"})", R"({"type":"assistant","message":{"stop_rea)"},
         P::thinking},
        {"not an object", {R"({"type":"user"})", R"(["assistant"])", "null"}, P::thinking},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClaudeDecoder::decode(c.lines.join('\n'), false).phase, c.phase);
    }
}

TEST(ClaudeCodeSessionDecoder, TitlesAndBranches) {
    const struct {
        const char* name;
        QList<QByteArray> lines;
        std::optional<QString> title;
        std::optional<QString> branch;
    } cases[] = {
        {"custom title wins",
         {R"({"type":"custom-title","customTitle":"Mine"})", R"({"type":"ai-title","aiTitle":"Theirs"})"},
         QString("Mine"),
         none()},
        {"blank custom title falls back",
         {R"({"type":"ai-title","aiTitle":"  Fix the build \n"})",
          R"({"type":"custom-title","customTitle":" \t"})"},
         QString("Fix the build"),
         none()},
        {"later title replaces",
         {R"({"type":"ai-title","aiTitle":"One"})", R"({"type":"ai-title","aiTitle":"Two"})"},
         QString("Two"),
         none()},
        {"title of another kind clears",
         {R"({"type":"custom-title","customTitle":"Mine"})", R"({"type":"custom-title","customTitle":null})",
          R"({"type":"ai-title","aiTitle":"AI"})"},
         QString("AI"),
         none()},
        {"neither", {R"({"type":"user"})"}, none(), none()},
        {"branch from any record with a type",
         {R"({"type":"user","gitBranch":"main"})", R"({"type":"summary","gitBranch":"feature/x"})"},
         none(),
         QString("feature/x")},
        {"empty or absent branch leaves it",
         {R"({"type":"user","gitBranch":"main"})", R"({"type":"user","gitBranch":""})", R"({"type":"user"})",
          R"({"type":"user","gitBranch":5})"},
         none(),
         QString("main")},
        {"detached head clears it",
         {R"({"type":"user","gitBranch":"main"})", R"({"type":"user","gitBranch":"HEAD"})"},
         none(),
         none()},
        {"branch after a detached head",
         {R"({"type":"user","gitBranch":"HEAD"})", R"({"type":"user","gitBranch":"dev"})"},
         none(),
         QString("dev")},
        {"no type, no branch", {R"({"gitBranch":"main"})"}, none(), none()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ClaudeResult result = ClaudeDecoder::decode(c.lines.join('\n'), false);
        EXPECT_EQ(result.title, c.title);
        EXPECT_EQ(result.branch, c.branch);
    }
}

TEST(ClaudeCodeSessionDecoder, FirstLineOfACutTailIsIgnored) {
    const QByteArray bytes = R"({"type":"custom-title","customTitle":"Cut"})"
                             "\n"
                             R"({"type":"user","gitBranch":"main"})"
                             "\r\n";
    EXPECT_EQ(ClaudeDecoder::decode(bytes, true), (ClaudeResult{P::thinking, std::nullopt, QString("main")}));
    EXPECT_EQ(ClaudeDecoder::decode(bytes, false),
              (ClaudeResult{P::thinking, QString("Cut"), QString("main")}));
    // A single line longer than the tail: nothing but its cut end was read.
    EXPECT_EQ(ClaudeDecoder::decode(R"(xt":"end_turn"}})", true), ClaudeResult{});
}

TEST(ClaudeCodeSessionDecoder, WaitingToolsAreExactlyTheTwo) {
    EXPECT_EQ(ClaudeDecoder::toolsThatWaitForInput(),
              (QSet<QString>{QStringLiteral("AskUserQuestion"), QStringLiteral("ExitPlanMode")}));
    const QJsonObject record =
        QJsonDocument::fromJson(assistant("null", R"([{"type":"tool_use","name":"ExitPlanMode"}])")).object();
    EXPECT_TRUE(ClaudeDecoder::waitsForInput(record));
    const QJsonObject notAToolUse =
        QJsonDocument::fromJson(assistant("null", R"([{"type":"text","name":"ExitPlanMode"}])")).object();
    EXPECT_FALSE(ClaudeDecoder::waitsForInput(notAToolUse));
}
