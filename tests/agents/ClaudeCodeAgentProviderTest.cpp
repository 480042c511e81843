#include "AgentFilesTestSupport.h"

#include "core/agents/AgentSourceError.h"
#include "core/agents/ClaudeCodeAgentProvider.h"
#include "core/agents/CodexAgentStore.h"
#include "core/async/VirtualClock.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include "support/AwaitTask.h"

using namespace tallix;
using namespace tallix::test;
using P = CodexAgentPhase;

namespace {

const QDateTime kClaudeNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

QByteArray recordJSON(int pid, const QString& sessionId, const QString& cwd, const QByteArray& more = {}) {
    return QStringLiteral(R"({"pid":%1,"sessionId":"%2","cwd":"%3"%4})")
        .arg(pid)
        .arg(sessionId, cwd, more.isEmpty() ? QString() : "," + QString::fromUtf8(more))
        .toUtf8();
}

QByteArray user(const char* branch = nullptr) {
    return branch ? QByteArray(R"({"type":"user","gitBranch":")") + branch + "\"}\n"
                  : R"({"type":"user"})"
                    "\n";
}
const QByteArray kEndTurn = R"({"type":"assistant","message":{"stop_reason":"end_turn"}})"
                            "\n";
const QByteArray kAsks =
    R"({"type":"assistant","message":{"stop_reason":"tool_use","content":[{"type":"tool_use","name":"AskUserQuestion"}]}})"
    "\n";

// A Claude folder the test fills, and a provider over it.
struct ClaudeCodeFixture {
    QTemporaryDir home;
    QString claude = home.filePath(".claude");
    FakeProcesses processes;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(kClaudeNow);
    std::shared_ptr<ClaudeCodeAgentProvider> provider =
        std::make_shared<ClaudeCodeAgentProvider>(claude, processes.test(), clock);

    ClaudeCodeFixture() { processes.setRunning({100, 200, 300}); }

    QString record(const char* file, const QByteArray& json) const {
        const QString path = claude + "/sessions/" + file;
        writeFile(path, json);
        return path;
    }
    QString session(const char* file, int pid, const QString& id, const QString& cwd,
                    const QByteArray& more = {}) const {
        return record(file, recordJSON(pid, id, cwd, more));
    }
    // The transcript in the given project folder, last modified at the given time.
    QString transcript(const QString& project, const QString& id, const QByteArray& lines,
                       const QDateTime& modified = kClaudeNow) const {
        const QString path = claude + "/projects/" + project + "/" + id + ".jsonl";
        writeFile(path, lines);
        setModifiedTime(path, modified);
        return path;
    }
    QList<CodexAgentTask> refresh() const { return test::await(provider->refresh()); }
    CodexAgentTask only() const {
        const QList<CodexAgentTask> tasks = refresh();
        EXPECT_EQ(tasks.size(), 1);
        return tasks.value(0);
    }
};

} // namespace

TEST(ClaudeCodeAgentProvider, RunningSessionsBecomeTasks) {
    ClaudeCodeFixture f;
    f.session("a.json", 100, "s-a", "/Users/me/shop", R"("name":"Record name")");
    f.transcript("-Users-me-shop", "s-a",
                 user("main") +
                     R"({"type":"ai-title","aiTitle":"Fix checkout"})"
                     "\n" +
                     kEndTurn,
                 kClaudeNow.addSecs(-60));
    f.session("exited.json", 999, "s-x", "/Users/me/shop");
    f.transcript("-Users-me-shop", "s-x", kEndTurn);

    const CodexAgentTask task = f.only();
    EXPECT_EQ(task, (CodexAgentTask{"s-a", "Fix checkout", "shop", P::complete, kClaudeNow.addSecs(-60),
                                    AIToolID::claude(), QString("/Users/me/shop"), QString("main"), 100}));
}

TEST(ClaudeCodeAgentProvider, TitlesAndWorkspaceNames) {
    ClaudeCodeFixture f;
    f.session("named.json", 100, "named", "/Users/me/shop", R"("name":"From the record")");
    f.transcript("-Users-me-shop", "named", user());
    f.session("plain.json", 200, "plain", "/work/api/");
    f.transcript("-work-api-", "plain", user());
    f.session("nowhere.json", 300, "nowhere", "");
    f.transcript("elsewhere", "nowhere", user());

    QHash<QString, CodexAgentTask> byID;
    for (const CodexAgentTask& task : f.refresh())
        byID.insert(task.id, task);
    ASSERT_EQ(byID.size(), 3);
    EXPECT_EQ(byID["named"].title, "From the record");
    EXPECT_EQ(byID["named"].workspaceName, "shop");
    EXPECT_EQ(byID["plain"].title, "Claude Code session");
    EXPECT_EQ(byID["plain"].workspaceName, "api");
    EXPECT_EQ(byID["nowhere"].workspaceName, "Claude Code");
    EXPECT_EQ(byID["nowhere"].folder, QString(""));
}

TEST(ClaudeCodeAgentProvider, LivePidsOnlyWithTheSignalProbe) {
    SleepingChild running;
    SleepingChild reaped;
    reaped.reap();
    QTemporaryDir home;
    const QString claude = home.filePath(".claude");
    const struct {
        const char* id;
        std::int32_t pid;
    } records[] = {{"running", running.pid()},
                   {"reaped", reaped.pid()},
                   {"zero", 0},
                   {"negative", -1},
                   {"self", std::int32_t(::getpid())}};
    for (const auto& r : records) {
        writeFile(claude + "/sessions/" + r.id + ".json", recordJSON(r.pid, r.id, "/w"));
        writeFile(claude + "/projects/-w/" + r.id + ".jsonl", user());
    }
    ClaudeCodeAgentProvider provider(claude);
    QStringList ids;
    for (const CodexAgentTask& task : test::await(provider.refresh()))
        ids.append(task.id);
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"running", "self"}));
}

TEST(ClaudeCodeAgentProvider, DefaultsReadTheClaudeFolderInHome) {
    TemporaryHome home;
    writeFile(home.filePath(".claude/sessions/a.json"), recordJSON(std::int32_t(::getpid()), "s-a", "/w"));
    writeFile(home.filePath(".claude/projects/-w/s-a.jsonl"), user());
    ClaudeCodeAgentProvider provider;
    const QList<CodexAgentTask> tasks = test::await(provider.refresh());
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].id, "s-a");
}

TEST(ClaudeCodeAgentProvider, SessionRecords) {
    const struct {
        const char* name;
        QByteArray json;
        std::optional<ClaudeCodeAgentProvider::LiveSession> session;
    } cases[] = {
        {"every member", R"({"pid":12,"sessionId":"abc","cwd":"/w","name":"N","kind":"x"})",
         ClaudeCodeAgentProvider::LiveSession{12, "abc", "/w", QString("N")}},
        {"null name", R"({"pid":12,"sessionId":"abc","cwd":"/w","name":null})",
         ClaudeCodeAgentProvider::LiveSession{12, "abc", "/w", std::nullopt}},
        {"whole number written with a point", R"({"pid":12.0,"sessionId":"abc","cwd":""})",
         ClaudeCodeAgentProvider::LiveSession{12, "abc", "", std::nullopt}},
        {"name of another kind", R"({"pid":12,"sessionId":"abc","cwd":"/w","name":3})", std::nullopt},
        {"fractional pid", R"({"pid":12.5,"sessionId":"abc","cwd":"/w"})", std::nullopt},
        {"pid beyond 32 bits", R"({"pid":2147483648,"sessionId":"abc","cwd":"/w"})", std::nullopt},
        {"pid as text", R"({"pid":"12","sessionId":"abc","cwd":"/w"})", std::nullopt},
        {"no session id", R"({"pid":12,"cwd":"/w"})", std::nullopt},
        {"no cwd", R"({"pid":12,"sessionId":"abc"})", std::nullopt},
        {"cwd of another kind", R"({"pid":12,"sessionId":"abc","cwd":null})", std::nullopt},
        {"empty id", R"({"pid":12,"sessionId":"","cwd":"/w"})", std::nullopt},
        {"id '.'", R"({"pid":12,"sessionId":".","cwd":"/w"})", std::nullopt},
        {"id '..'", R"({"pid":12,"sessionId":"..","cwd":"/w"})", std::nullopt},
        {"id with a slash", R"({"pid":12,"sessionId":"../../etc/x","cwd":"/w"})", std::nullopt},
        {"id with NUL", R"({"pid":12,"sessionId":"a\u0000b","cwd":"/w"})", std::nullopt},
        {"not an object", R"([12])", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<JSONValue> json = JSONValue::parse(c.json);
        ASSERT_TRUE(json);
        EXPECT_EQ(ClaudeCodeAgentProvider::decodeSession(*json), c.session);
    }
}

TEST(ClaudeCodeAgentProvider, RecordFilesThatAreNoSessions) {
    ClaudeCodeFixture f;
    f.session("good.json", 100, "good", "/w");
    f.transcript("-w", "good", user());
    f.session("other.txt", 100, "txt", "/w");
    f.transcript("-w", "txt", user());
    f.session("upper.JSON", 100, "upper", "/w");
    f.transcript("-w", "upper", user());
    f.record("big.json", recordJSON(100, "big", "/w", "\"pad\":\"" + QByteArray(70'000, 'x') + "\""));
    f.transcript("-w", "big", user());
    const QString target = f.record("target.data", recordJSON(100, "linked", "/w"));
    ASSERT_TRUE(QFile::link(target, f.claude + "/sessions/linked.json"));
    f.transcript("-w", "linked", user());
    f.session("no-transcript.json", 100, "missing", "/w");
    ASSERT_TRUE(QDir().mkpath(f.claude + "/sessions/folder.json"));
    f.session(".hidden.json", 100, "hidden", "/w");
    f.transcript("-w", "hidden", user());

    QStringList ids;
    for (const CodexAgentTask& task : f.refresh())
        ids.append(task.id);
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"good", "hidden"}));
}

TEST(ClaudeCodeAgentProvider, MissingFolderIsNoSessionsButAnUnlistableOneFails) {
    ClaudeCodeFixture f;
    EXPECT_TRUE(f.refresh().isEmpty()) << "no Claude folder at all";
    ASSERT_TRUE(QDir().mkpath(f.claude));
    EXPECT_TRUE(f.refresh().isEmpty()) << "no sessions folder";

    // A folder that is there but cannot be listed (a link to itself: root reads anything).
    ASSERT_TRUE(QFile::link(f.claude + "/sessions", f.claude + "/sessions"));
    const auto outcome = test::awaitOutcome(f.provider->refresh());
    ASSERT_TRUE(outcome.errorAs<AgentSourceError>());
    EXPECT_EQ(outcome.errorAs<AgentSourceError>()->errorCase(), AgentSourceError::Case::folderUnreadable);

    if (::geteuid() != 0) {
        ASSERT_TRUE(QFile::remove(f.claude + "/sessions"));
        ASSERT_TRUE(QDir().mkpath(f.claude + "/sessions"));
        ASSERT_TRUE(QFile::setPermissions(f.claude + "/sessions", QFileDevice::WriteOwner));
        EXPECT_TRUE(test::awaitOutcome(f.provider->refresh()).errorAs<AgentSourceError>());
        QFile::setPermissions(f.claude + "/sessions",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST(ClaudeCodeAgentProvider, StoreKeepsTasksAndAcknowledgementsWhileTheFolderCannotBeListed) {
    ClaudeCodeFixture f;
    f.session("a.json", 100, "s-a", "/w");
    f.transcript("-w", "s-a", user() + kEndTurn);
    CodexAgentStore store({{AIToolID::claude(), f.provider}}, f.clock);
    QStringList events;
    store.onAttentionEvent = [&](const CodexAgentTask& t) { events.append(t.id); };
    test::await(store.refresh());
    EXPECT_EQ(store.phase(AIToolID::claude()), P::complete);
    store.acknowledge("s-a");

    const QString sessions = f.claude + "/sessions";
    ASSERT_TRUE(QDir(sessions).rename(sessions, sessions + ".away"));
    ASSERT_TRUE(QFile::link(sessions, sessions));
    test::await(store.refresh());

    ASSERT_TRUE(QFile::remove(sessions));
    ASSERT_TRUE(QDir(sessions + ".away").rename(sessions + ".away", sessions));
    test::await(store.refresh());
    EXPECT_TRUE(events.isEmpty()) << "the session was announced again";
}

TEST(ClaudeCodeAgentProvider, TornRecordKeepsItsSessionWhileTheFileExists) {
    ClaudeCodeFixture f;
    const QString path = f.session("a.json", 100, "s-a", "/w", R"("name":"First")");
    f.transcript("-w", "s-a", user());
    EXPECT_EQ(f.only().title, "First");

    writeFile(path, R"({"pid":100,"sessionId":"s-a","cw)");
    EXPECT_EQ(f.only().title, "First") << "caught mid-rewrite";
    writeFile(path, "");
    EXPECT_EQ(f.only().title, "First") << "truncated before the rewrite";

    writeFile(path, recordJSON(100, "s-a", "/w", R"("name":"Second")"));
    EXPECT_EQ(f.only().title, "Second");

    // Valid JSON that is no session is believed.
    writeFile(path, R"({"pid":100})");
    EXPECT_TRUE(f.refresh().isEmpty());

    // Once gone, a torn record is no session.
    writeFile(path, recordJSON(100, "s-a", "/w"));
    EXPECT_EQ(f.refresh().size(), 1);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(f.refresh().isEmpty());
    writeFile(path, R"({"pid":100,"sessionId":"s-a")");
    EXPECT_TRUE(f.refresh().isEmpty());
}

TEST(ClaudeCodeAgentProvider, CompleteFadesToIdleAfterAnHour) {
    ClaudeCodeFixture f;
    f.session("a.json", 100, "s-a", "/w");
    f.transcript("-w", "s-a", user() + kEndTurn, kClaudeNow.addSecs(-3600));
    EXPECT_EQ(f.only().phase, P::complete) << "exactly an hour";
    f.clock->setNow(kClaudeNow.addSecs(1));
    EXPECT_EQ(f.only().phase, P::idle) << "an hour and a second";
    // The cache kept the raw phase.
    f.clock->setNow(kClaudeNow);
    EXPECT_EQ(f.only().phase, P::complete);

    // Other phases do not fade.
    f.transcript("-w", "s-a", user() + kAsks, kClaudeNow.addSecs(-7200));
    EXPECT_EQ(f.only().phase, P::needsInput);
}

TEST(ClaudeCodeAgentProvider, TranscriptInAnotherProjectFolderIsFoundAndRemembered) {
    ClaudeCodeFixture f;
    f.session("a.json", 100, "s-a", "/Users/me/shop");
    f.transcript("renamed-project", "s-a", user() + kEndTurn);
    EXPECT_EQ(f.only().phase, P::complete);

    // A transcript appearing where the working folder points does not replace the one found.
    f.transcript("-Users-me-shop", "s-a", user());
    EXPECT_EQ(f.only().phase, P::complete);

    // Once the remembered one is gone, the expected place is looked at again.
    ASSERT_TRUE(QFile::remove(f.claude + "/projects/renamed-project/s-a.jsonl"));
    EXPECT_EQ(f.only().phase, P::thinking);

    // Nowhere at all: the session is left out.
    ASSERT_TRUE(QFile::remove(f.claude + "/projects/-Users-me-shop/s-a.jsonl"));
    EXPECT_TRUE(f.refresh().isEmpty());
}

TEST(ClaudeCodeAgentProvider, UnchangedTranscriptIsNotReadAgain) {
    ClaudeCodeFixture f;
    f.session("a.json", 100, "s-a", "/w");
    const QByteArray error = R"({"type":"system","subtype":"api_error"})"
                             "\n";
    const QByteArray thinking =
        QByteArray(R"({"type":"user","gitBranch":"main"})").leftJustified(error.size() - 1) + "\n";
    const QString path = f.transcript("-w", "s-a", thinking);
    EXPECT_EQ(f.only().phase, P::thinking);

    // Other bytes of the same size at the same time: what was read stays.
    rewriteUnnoticed(path, error);
    EXPECT_EQ(f.only().phase, P::thinking);
    EXPECT_EQ(f.only().branch, QString("main"));

    // A nanosecond later is a change.
    timespec time = modifiedTime(path);
    time.tv_nsec = (time.tv_nsec + 1) % 1'000'000'000;
    setModifiedTime(path, time);
    EXPECT_EQ(f.only().phase, P::error);
    EXPECT_EQ(f.only().branch, QString("main")) << "nothing newer named a branch";
}

TEST(ClaudeCodeAgentProvider, GrownTranscriptKeepsWhatItsTailNoLongerShows) {
    ClaudeCodeFixture f;
    f.session("a.json", 100, "s-a", "/w");
    const QString path = f.transcript("-w", "s-a",
                                      R"({"type":"custom-title","customTitle":"Mine"})"
                                      "\n" +
                                          user("feature"));
    EXPECT_EQ(f.only().title, "Mine");

    // The title and branch scroll out of the tail; a detached head names no branch.
    QByteArray more;
    while (more.size() < ClaudeCodeAgentProvider::transcriptTailBytes)
        more += R"({"type":"progress","data":")" + QByteArray(500, 'x') + "\"}\n";
    appendFile(path, more + user("HEAD"));
    const CodexAgentTask task = f.only();
    EXPECT_EQ(task.title, "Mine");
    EXPECT_EQ(task.branch, QString("feature"));
    EXPECT_EQ(task.phase, P::thinking);

    // A tail without a phase keeps the phase read before.
    appendFile(path, R"({"type":"ai-title","aiTitle":"AI"})"
                     "\n" +
                         more);
    EXPECT_EQ(f.only().phase, P::thinking);
}

TEST(ClaudeCodeAgentProvider, TranscriptThatCannotBeReadKeepsItsLastPhase) {
    ClaudeCodeFixture f;
    f.session("a.json", 100, "s-a", "/w");
    f.session("b.json", 200, "s-b", "/w");
    const QString a = f.transcript("-w", "s-a", user() + kAsks);
    EXPECT_EQ(f.refresh().size(), 1);
    ASSERT_TRUE(QFile::remove(a));
    ASSERT_EQ(::mkfifo(QFile::encodeName(a).constData(), 0600), 0);
    // A FIFO on the path of the other session's transcript, never read before.
    ASSERT_EQ(::mkfifo(QFile::encodeName(f.claude + "/projects/-w/s-b.jsonl").constData(), 0600), 0);

    QHash<QString, P> phases;
    for (const CodexAgentTask& task : f.refresh())
        phases.insert(task.id, task.phase);
    EXPECT_EQ(phases, (QHash<QString, P>{{"s-a", P::needsInput}, {"s-b", P::idle}}));
}

TEST(ClaudeCodeAgentProvider, OverlappingRefreshesJoinAndStopDropsWhatWasUnderWay) {
    ClaudeCodeFixture f;
    f.session("a.json", 100, "s-a", "/w");
    const QString path = f.transcript("-w", "s-a", user());

    auto first = f.provider->refresh();
    auto second = f.provider->refresh();
    EXPECT_EQ(test::await(std::move(first)), test::await(std::move(second)));
    EXPECT_EQ(f.processes.probes(), 1) << "one pass over the files";

    // A refresh cut short by stop() hands nothing back.
    auto interrupted = f.provider->refresh();
    test::await(f.provider->stop());
    test::await(std::move(interrupted));
    rewriteUnnoticed(path, R"({"type":"USER"})"
                           "\n");
    EXPECT_EQ(f.only().phase, P::idle) << "read afresh";
}

TEST(ClaudeCodeAgentProvider, ProjectFolderNames) {
    const struct {
        QString folder;
        QString name;
    } cases[] = {
        {"/Users/me/shop_site.web", "-Users-me-shop-site-web"},
        {"/home/me/my project", "-home-me-my-project"},
        {"/home/jürgen/café2", "-home-jürgen-café2"},
        {QString::fromUtf8("/home/cafe\xCC\x81"),
         QString::fromUtf8("-home-cafe\xCC\x81")}, // e + combining acute
        {"/srv/日本語/٣", "-srv-日本語-٣"},
        {QString::fromUtf8("/x/\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD/y"), "-x---y"}, // thumbs up with skin tone
        {QString::fromUtf8("/x/\xF0\x9D\x90\x80"),
         QString::fromUtf8("-x-\xF0\x9D\x90\x80")}, // letter outside the BMP
        {"a\r\nb", "a-b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(ClaudeCodeAgentProvider::projectDirectoryName(c.folder), c.name);
    }
}
