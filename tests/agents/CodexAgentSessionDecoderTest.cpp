#include "core/agents/CodexAgentSessionDecoder.h"
#include "core/agents/CodexSessionPhaseCache.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tallix;

namespace {

using P = CodexAgentPhase;
namespace Decoder = CodexAgentSessionDecoder;

const QDateTime kCodexNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// One session-log line as Codex writes it, with an event of the given payload.
QByteArray line(const QByteArray& payload) {
    return R"({"timestamp":"2027-01-15T08:00:00.000Z","type":"event_msg","payload":)" + payload + "}\n";
}
QByteArray event(const char* type) {
    return line(QByteArray(R"({"type":")") + type + R"("})");
}
// A line that is no lifecycle event, padded to about the given size.
QByteArray filler(qsizetype bytes = 200) {
    return R"({"timestamp":"2027-01-15T08:00:00.000Z","type":"response_item","payload":{"type":"message","text":")" +
           QByteArray(std::max<qsizetype>(bytes - 120, 1), 'x') + "\"}}\n";
}
QByteArray fillerOfAtLeast(qint64 total) {
    QByteArray bytes;
    while (bytes.size() < total)
        bytes += filler(1000);
    return bytes;
}

std::string name(std::optional<P> phase) {
    return phase ? rawValue(*phase).toStdString() : "none";
}

struct SessionFolder {
    QTemporaryDir dir;
    QString path(const char* name = "rollout.jsonl") const { return dir.filePath(QString::fromLatin1(name)); }
    void write(const QByteArray& bytes, const char* name = "rollout.jsonl") const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    void append(const QByteArray& bytes, const char* name = "rollout.jsonl") const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Another file under the same name (a new inode), as a rename over it leaves.
    void replace(const QByteArray& bytes, const char* name = "rollout.jsonl") const {
        write(bytes, "incoming");
        ASSERT_EQ(::rename(QFile::encodeName(path("incoming")).constData(),
                           QFile::encodeName(path(name)).constData()),
                  0);
    }
    void setModified(qint64 seconds, const char* name = "rollout.jsonl") const {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path(name)).constData(), times, 0), 0);
    }
};

} // namespace

TEST(CodexAgentSessionDecoder, LifecycleEventsAndWhatTheyMean) {
    const struct {
        const char* name;
        QByteArray bytes;
        bool startsMidLine;
        std::optional<P> phase;
    } cases[] = {
        {"task_started", event("task_started"), false, P::thinking},
        {"user_message", event("user_message"), false, P::thinking},
        {"task_complete", event("task_complete"), false, P::complete},
        {"request_user_input", event("request_user_input"), false, P::needsInput},
        {"elicitation_request", event("elicitation_request"), false, P::needsInput},
        {"exec_approval_request", event("exec_approval_request"), false, P::needsInput},
        {"apply_patch_approval_request", event("apply_patch_approval_request"), false, P::needsInput},
        {"error", event("error"), false, P::error},
        {"stream_error", event("stream_error"), false, P::error},
        {"interrupted by the user", line(R"({"type":"turn_aborted","reason":"interrupted"})"), false,
         P::idle},
        {"aborted for another reason", line(R"({"type":"turn_aborted","reason":"replaced"})"), false,
         P::error},
        {"aborted without a reason", event("turn_aborted"), false, P::error},
        {"aborted with a reason of another kind", line(R"({"type":"turn_aborted","reason":1})"), false,
         P::error},
        {"tool call asking the user", line(R"({"type":"custom_tool_call","name":"request_user_input"})"),
         false, P::needsInput},
        {"tool call whose name contains the ask",
         line(R"({"type":"custom_tool_call","name":"mcp.request_user_input_v2"})"), false, P::needsInput},
        {"other tool call leaves the earlier phase",
         event("task_started") + line(R"({"type":"custom_tool_call","name":"apply_patch"})"), false,
         P::thinking},
        {"last event wins", event("task_started") + event("task_complete") + filler(), false, P::complete},
        {"other events are not lifecycle events", filler() + event("token_count"), false, std::nullopt},
        {"cut-off last line is ignored", event("task_complete") + event("error").chopped(8), false,
         P::complete},
        {"malformed JSON is skipped", event("task_started") + "{\"payload\": {\"type\": \"error\"\n", false,
         P::thinking},
        {"payload that is no object",
         event("task_started") + R"({"payload":"error"})"
                                 "\n",
         false, P::thinking},
        {"type that is no text",
         event("task_complete") + R"({"payload":{"type":7}})"
                                  "\n",
         false, P::complete},
        {"upper-case type", R"({"payload":{"type":"Task_Complete"}})", false, std::nullopt},
        {"no line feed at the end", R"({"payload":{"type":"error"}})", false, P::error},
        {"carriage returns and blank lines", "\r\n\n" + event("task_started") + "\n\n", false, P::thinking},
        {"first piece of a window is dropped", event("error") + event("task_started"), true, P::thinking},
        {"even when it is the only one", event("error"), true, std::nullopt},
        {"nothing", "", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(name(Decoder::latestLifecyclePhase(c.bytes, c.startsMidLine)), name(c.phase));
    }
}

TEST(CodexAgentSessionDecoder, FinishedWorkFadesToIdleAfterAnHour) {
    SessionFolder folder;
    folder.write(event("task_started") + event("task_complete"));
    EXPECT_EQ(Decoder::phase(folder.path(), kCodexNow.addSecs(-3599), kCodexNow), P::complete);
    EXPECT_EQ(Decoder::phase(folder.path(), kCodexNow.addSecs(-3601), kCodexNow), P::idle);
    // Only a finished session fades.
    folder.write(event("exec_approval_request"));
    EXPECT_EQ(Decoder::phase(folder.path(), kCodexNow.addSecs(-90000), kCodexNow), P::needsInput);
}

TEST(CodexAgentSessionDecoder, FilesWithoutAPhaseAreIdle) {
    SessionFolder folder;
    EXPECT_EQ(Decoder::phase(folder.path("missing.jsonl"), kCodexNow, kCodexNow), P::idle);
    folder.write("", "empty.jsonl");
    EXPECT_EQ(Decoder::phase(folder.path("empty.jsonl"), kCodexNow, kCodexNow), P::idle);
    folder.write(fillerOfAtLeast(3 * Decoder::windowBytes), "quiet.jsonl");
    EXPECT_EQ(Decoder::phase(folder.path("quiet.jsonl"), kCodexNow, kCodexNow), P::idle);
    // A link is not followed to wherever it points.
    folder.write(event("error"), "target.jsonl");
    ASSERT_TRUE(QFile::link(folder.path("target.jsonl"), folder.path("link.jsonl")));
    EXPECT_EQ(Decoder::phase(folder.path("link.jsonl"), kCodexNow, kCodexNow), P::idle);
    EXPECT_EQ(Decoder::phase(folder.dir.path(), kCodexNow, kCodexNow), P::idle);
}

TEST(CodexAgentSessionDecoder, SearchesEarlierWindowsOfANewFile) {
    SessionFolder folder;
    // The only event lies before a whole window of other lines.
    folder.write(event("task_started") + fillerOfAtLeast(Decoder::windowBytes + 10));
    EXPECT_EQ(Decoder::phase(folder.path(), kCodexNow, kCodexNow), P::thinking);

    // An event line across a window boundary is read whole from the window before it.
    const QByteArray crossing = line(R"({"type":"error","message":")" + QByteArray(5000, 'm') + "\"}");
    const QByteArray after = fillerOfAtLeast(Decoder::windowBytes - 2000);
    folder.write(fillerOfAtLeast(Decoder::windowBytes) + event("task_started") + crossing + after);
    EXPECT_EQ(Decoder::phase(folder.path(), kCodexNow, kCodexNow), P::error);

    // A line longer than a window and its overlap is never seen whole: the events before
    // it decide.
    const QByteArray huge = line(R"({"type":"error","message":")" +
                                 QByteArray(Decoder::windowBytes + Decoder::overlapBytes, 'm') + "\"}");
    folder.write(event("task_complete") + filler() + huge);
    EXPECT_EQ(Decoder::phase(folder.path(), kCodexNow, kCodexNow), P::complete);
}

TEST(CodexSessionPhaseCache, UnchangedFileIsNotReadAgain) {
    SessionFolder folder;
    CodexSessionPhaseCache cache;
    folder.write(event("task_started"));
    folder.setModified(1'700'000'000);
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow, kCodexNow), P::thinking);

    // Same size, same time: the cache answers (the new content is not looked at).
    folder.write(event("stream_error"));
    ASSERT_EQ(event("stream_error").size(), event("task_started").size());
    folder.setModified(1'700'000'000);
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow, kCodexNow), P::thinking);

    // Another time at the same size counts as a change; the end is read.
    folder.setModified(1'700'000'001);
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow, kCodexNow), P::error);
}

TEST(CodexSessionPhaseCache, GrownFileIsReadAtItsEnd) {
    SessionFolder folder;
    CodexSessionPhaseCache cache;
    folder.write(event("task_started") + fillerOfAtLeast(Decoder::windowBytes));
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow, kCodexNow), P::thinking);

    // New lines without an event keep the phase read before.
    folder.append(filler());
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow, kCodexNow), P::thinking);
    // A tail that holds only part of a long line keeps it too.
    folder.append(line(R"({"type":"task_complete","last_agent_message":")" +
                       QByteArray(Decoder::windowBytes, 'z') + "\"}"));
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow, kCodexNow), P::thinking);
    folder.append(event("request_user_input"));
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow, kCodexNow), P::needsInput);
}

TEST(CodexSessionPhaseCache, ReplacedOrTruncatedFileIsSearchedAfresh) {
    SessionFolder folder;
    CodexSessionPhaseCache cache;
    folder.write(event("task_started") + event("task_complete") + filler());
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow, kCodexNow), P::complete);

    // Truncated in place to a smaller file.
    folder.write(event("error"));
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow, kCodexNow), P::error);

    // Replaced between two reads by a larger file whose end holds no event: its own
    // earlier event counts, not what the old file said.
    folder.replace(event("task_started") + fillerOfAtLeast(Decoder::windowBytes + 10));
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow, kCodexNow), P::thinking);

    // Gone, then back.
    ASSERT_TRUE(QFile::remove(folder.path()));
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow, kCodexNow), P::idle);
    folder.write(event("stream_error"));
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow, kCodexNow), P::error);
}

TEST(CodexSessionPhaseCache, KeepsTheFilesOwnPhaseUnderTheAgeRule) {
    SessionFolder folder;
    CodexSessionPhaseCache cache;
    folder.write(event("task_complete"));
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow.addSecs(-3601), kCodexNow), P::idle);
    EXPECT_EQ(cache.cachedPhase(folder.path()), P::complete);
    // Newer activity reported by the thread brings it back without reading.
    EXPECT_EQ(cache.phase(folder.path(), kCodexNow.addSecs(-10), kCodexNow), P::complete);

    folder.write(event("task_started"), "other.jsonl");
    cache.phase(folder.path("other.jsonl"), kCodexNow, kCodexNow);
    EXPECT_EQ(cache.size(), 2);
    cache.retainOnly({folder.path("other.jsonl")});
    EXPECT_EQ(cache.size(), 1);
    EXPECT_FALSE(cache.cachedPhase(folder.path()));
}
