#include "core/agents/GrokBuildLogDecoder.h"
#include "core/agents/AgentActivityFiles.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

using namespace tallix;
namespace GrokDecoder = tallix::GrokBuildLogDecoder;
using State = tallix::GrokBuildLogDecoder::SessionState;
using P = tallix::CodexAgentPhase;

namespace tallix::GrokBuildLogDecoder {
void PrintTo(const SessionState& s, std::ostream* os) {
    *os << "{pid " << s.pid << ", " << rawValue(s.phase).toStdString() << ", "
        << s.updatedAt.toString(Qt::ISODateWithMs).toStdString() << "}";
}
} // namespace tallix::GrokBuildLogDecoder

namespace {

const QDateTime kT0 = QDateTime(QDate(2026, 5, 1), QTime(9, 0), Qt::UTC);

QString ts(int seconds) {
    return kT0.addSecs(seconds).toString(Qt::ISODateWithMs);
}

// One log line as Grok Build writes it.
QByteArray logLine(const QString& msg, int at, const QString& sid = "s1", int pid = 100,
                   const QByteArray& more = {}) {
    return QStringLiteral(R"({"ts":"%1","msg":"%2","sid":"%3","pid":%4%5})")
        .arg(ts(at), msg, sid)
        .arg(pid)
        .arg(more.isEmpty() ? QString() : "," + QString::fromUtf8(more))
        .toUtf8();
}

GrokDecoder::Decoded decode(const QList<QByteArray>& lines, bool startsMidLine = false) {
    return GrokDecoder::decode(lines.join('\n') + '\n', startsMidLine);
}

QJsonValue json(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

} // namespace

TEST(GrokBuildLogDecoder, EventTable) {
    const struct {
        const char* event;
        const char* context; // nullptr: no ctx member
        std::optional<QString> level;
        std::optional<P> phase;
    } cases[] = {
        {"prompt received", nullptr, std::nullopt, P::thinking},
        {"shell.handle_prompt.start", nullptr, std::nullopt, P::thinking},
        {"turn.first_activity", nullptr, std::nullopt, P::thinking},
        {"shell.turn.inference_start", nullptr, std::nullopt, P::thinking},
        {"turn.phase_transition", R"({"to":"idle"})", std::nullopt, std::nullopt},
        {"turn.phase_transition", R"({"to":"tool_call"})", std::nullopt, P::thinking},
        {"turn.phase_transition", R"({"to":"Idle"})", std::nullopt, P::thinking},
        {"turn.phase_transition", R"({})", std::nullopt, P::thinking},
        {"turn.phase_transition", R"({"to":null})", std::nullopt, P::thinking},
        {"turn.phase_transition", R"("idle")", std::nullopt, P::thinking},
        {"turn.phase_transition", nullptr, std::nullopt, P::thinking},
        {"turn.complete", R"({"was_cancelling":true})", std::nullopt, P::idle},
        {"turn.complete", R"({"was_cancelling":false})", std::nullopt, P::complete},
        {"turn.complete", R"({"was_cancelling":"true"})", std::nullopt, P::complete},
        {"turn.complete", R"({"was_cancelling":1})", std::nullopt, P::complete},
        {"turn.complete", nullptr, std::nullopt, P::complete},
        {"turn.complete", nullptr, QString("error"), P::complete},
        {"agent response complete", nullptr, std::nullopt, P::complete},
        {"shell.turn.inference_failed", nullptr, std::nullopt, P::error},
        {"tool.call_failed", nullptr, QString("error"), P::error},
        {"tool.call_failed", nullptr, QString("ERROR"), std::nullopt},
        {"tool.call_failed", nullptr, QString("warn"), std::nullopt},
        {"tool.call_failed", nullptr, std::nullopt, std::nullopt},
        {"Prompt Received", nullptr, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.event) + " " + (c.context ? c.context : "-") + " " +
                     c.level.value_or("-").toStdString());
        const QJsonValue context = c.context ? json(c.context) : QJsonValue(QJsonValue::Undefined);
        EXPECT_EQ(GrokDecoder::phase(c.event, context, c.level), c.phase);
    }
}

TEST(GrokBuildLogDecoder, LinesBecomeSessionStates) {
    const GrokDecoder::Decoded decoded = decode({
        logLine("prompt received", 0, "a", 100),
        logLine("turn.complete", 5, "a", 100),
        logLine("prompt received", 6, "b", 200),
        logLine("turn.phase_transition", 9, "b", 200, R"("ctx":{"to":"idle"})"),
        logLine("shell.turn.inference_failed", 7, "c", 300),
        logLine("tool.call_failed", 8, "d", 400, R"("lvl":"error")"),
    });
    EXPECT_EQ(decoded.sessions.size(), 4);
    EXPECT_EQ(decoded.sessions.value("a"), (State{100, P::complete, kT0.addSecs(5)}));
    EXPECT_EQ(decoded.sessions.value("b"), (State{200, P::thinking, kT0.addSecs(6)}))
        << "a transition to idle leaves phase and time";
    EXPECT_EQ(decoded.sessions.value("c"), (State{300, P::error, kT0.addSecs(7)}));
    EXPECT_EQ(decoded.sessions.value("d"), (State{400, P::error, kT0.addSecs(8)}));
    EXPECT_TRUE(decoded.processEndTimes.isEmpty());
}

TEST(GrokBuildLogDecoder, SessionEndBeforeAndAfterASessionsLines) {
    const GrokDecoder::Decoded decoded = decode({
        logLine("prompt received", 0, "early", 100),
        logLine("turn.complete", 50, "also", 100), // dated after the end: ended all the same
        logLine("prompt received", 1, "other", 999),
        logLine("session_end.graceful", 20, "", 100, R"("reason":"exit")"),
        logLine("prompt received", 30, "late", 100),
        logLine("turn.complete", 10, "early", 100),
    });
    EXPECT_EQ(decoded.sessions.value("early"), (State{100, P::complete, kT0.addSecs(10)}))
        << "its own later line";
    EXPECT_EQ(decoded.sessions.value("also"), (State{100, P::idle, kT0.addSecs(20)}));
    EXPECT_EQ(decoded.sessions.value("late"), (State{100, P::thinking, kT0.addSecs(30)}));
    EXPECT_EQ(decoded.sessions.value("other"), (State{999, P::thinking, kT0.addSecs(1)}));
    EXPECT_EQ(decoded.processEndTimes, (QHash<std::int32_t, QDateTime>{{100, kT0.addSecs(20)}}));

    // The last end line of a process is the one kept; it needs no session id.
    const GrokDecoder::Decoded twice = decode({
        QStringLiteral(R"({"ts":"%1","msg":"session_end","pid":7})").arg(ts(1)).toUtf8(),
        QStringLiteral(R"({"ts":"%1","msg":"session_end","pid":7})").arg(ts(2)).toUtf8(),
    });
    EXPECT_EQ(twice.processEndTimes.value(7), kT0.addSecs(2));

    // A session's last line decides which process's ends reach it; the last end dates it.
    const GrokDecoder::Decoded moved = decode({
        logLine("prompt received", 0, "moved", 100),
        logLine("prompt received", 1, "stays", 100),
        logLine("session_end", 20, "", 100),
        logLine("prompt received", 25, "moved", 200),
        logLine("session_end", 40, "", 100),
    });
    EXPECT_EQ(moved.sessions.value("moved"), (State{200, P::thinking, kT0.addSecs(25)}));
    EXPECT_EQ(moved.sessions.value("stays"), (State{100, P::idle, kT0.addSecs(40)}));
}

TEST(GrokBuildLogDecoder, LinesThatCountForNothing) {
    const struct {
        const char* name;
        QByteArray line;
    } ignored[] = {
        {"not JSON", "prompt received"},
        {"torn", R"({"ts":"2026-05-01T09:00:00Z","msg":"prompt rec)"},
        {"not an object", R"(["prompt received"])"},
        {"msg of another kind", R"({"msg":1,"sid":"s","pid":1})"},
        {"no msg", R"({"sid":"s","pid":1})"},
        {"no pid", R"({"msg":"prompt received","sid":"s"})"},
        {"pid as text", R"({"msg":"prompt received","sid":"s","pid":"12"})"},
        {"fractional pid", R"({"msg":"prompt received","sid":"s","pid":12.5})"},
        {"pid beyond 32 bits", R"({"msg":"prompt received","sid":"s","pid":4294967396})"},
        {"no sid", R"({"msg":"prompt received","pid":1})"},
        {"sid of another kind", R"({"msg":"prompt received","sid":5,"pid":1})"},
        {"event without a phase", R"({"msg":"tool.call","sid":"s","pid":1,"lvl":"info"})"},
        {"end line with a fractional pid", R"({"msg":"session_end","pid":1.5})"},
    };
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode({c.line}), GrokDecoder::Decoded{});
    }
    // The rest of the tail is still read.
    EXPECT_EQ(
        decode({R"({"msg":"prompt received","sid":"s","pid":4294967396})", logLine("prompt received", 0)})
            .sessions.size(),
        1);
}

TEST(GrokBuildLogDecoder, TimesWithoutAReadableStampAreTheDistantPast) {
    const GrokDecoder::Decoded decoded = decode({
        R"({"msg":"prompt received","sid":"none","pid":1})",
        R"({"ts":"yesterday","msg":"prompt received","sid":"bad","pid":1})",
        R"({"ts":1777000000,"msg":"prompt received","sid":"number","pid":1})",
        R"({"ts":"2026-05-01T09:00:00.123456789Z","msg":"prompt received","sid":"nanos","pid":2.0})",
    });
    EXPECT_EQ(decoded.sessions.value("none").updatedAt, AgentActivityFiles::distantPast());
    EXPECT_EQ(decoded.sessions.value("bad").updatedAt, AgentActivityFiles::distantPast());
    EXPECT_EQ(decoded.sessions.value("number").updatedAt, AgentActivityFiles::distantPast());
    EXPECT_EQ(decoded.sessions.value("nanos"), (State{2, P::thinking, kT0.addMSecs(123)}));
}

TEST(GrokBuildLogDecoder, CutAndTornLines) {
    const QByteArray tail = logLine("prompt received", 0, "cut") + "\n" +
                            logLine("prompt received", 1, "whole") + "\n" +
                            logLine("turn.complete", 2, "whole").chopped(10);
    const GrokDecoder::Decoded decoded = GrokDecoder::decode(tail, true);
    EXPECT_EQ(decoded.sessions.keys(), QList<QString>{"whole"});
    EXPECT_EQ(decoded.sessions.value("whole").phase, P::thinking) << "the torn last line is not read";
    // One line longer than the tail: only its cut end was read.
    EXPECT_EQ(GrokDecoder::decode(logLine("prompt received", 0).mid(40), true), GrokDecoder::Decoded{});
}
