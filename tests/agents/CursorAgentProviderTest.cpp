#include "AgentFilesTestSupport.h"
#include "CursorTestDatabase.h"

#include "core/agents/ClaudeCodeAgentProvider.h"
#include "core/agents/CursorAgentProvider.h"
#include "core/agents/CursorComposerState.h"
#include "core/async/VirtualClock.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/AwaitTask.h"

using namespace tallix;
using namespace tallix::test;
using P = CodexAgentPhase;
using CursorFolder = CursorAgentProvider::ConversationFolder;

namespace {

const QDateTime kCursorNow = QDateTime(QDate(2027, 3, 1), QTime(12, 0), Qt::UTC);

// How many descriptors of this process are open on the file.
int descriptorsOn(const QString& path) {
    int count = 0;
    QDirIterator entries(QStringLiteral("/proc/self/fd"), QDir::Files | QDir::System);
    while (entries.hasNext()) {
        const QString target = QFile::symLinkTarget(entries.next());
        if (target == path || target == path + QStringLiteral(" (deleted)"))
            ++count;
    }
    return count;
}

QByteArray fileDigest(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// A task's outcome, filled in when it ends: a test waits for it with a bound, so a read that
// hangs fails the test instead of hanging it.
template <class T> using CursorLaterOutcome = std::shared_ptr<std::optional<Awaited<T>>>;

template <class T> CursorLaterOutcome<T> cursorStarted(QCoro::Task<T> task) {
    auto later = std::make_shared<std::optional<Awaited<T>>>();
    [](QCoro::Task<T> running, CursorLaterOutcome<T> out) -> QCoro::Task<void> {
        Awaited<T> outcome;
        try {
            outcome.value = co_await std::move(running);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        *out = std::move(outcome);
    }(std::move(task), later);
    return later;
}

struct CursorFixture {
    QTemporaryDir dir;
    QString path = dir.filePath("User/globalStorage/state.vscdb");
    std::unique_ptr<CursorTestDatabase> db = std::make_unique<CursorTestDatabase>(path);
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(kCursorNow);
    std::shared_ptr<CursorAgentProvider> provider = std::make_shared<CursorAgentProvider>(path, clock);

    ~CursorFixture() { test::await(provider->stop()); }

    QList<CodexAgentTask> refresh() const { return test::await(provider->refresh()); }
    std::optional<QString> refreshError() const {
        const auto outcome = awaitOutcome(provider->refresh());
        const auto error = outcome.errorAs<CursorAgentProvider::DatabaseError>();
        return error ? std::optional<QString>(error->message()) : std::nullopt;
    }
    QHash<QString, P> phases() const {
        QHash<QString, P> result;
        for (const CodexAgentTask& task : refresh())
            result.insert(task.id, task.phase);
        return result;
    }
    QStringList ids() const {
        QStringList result;
        for (const CodexAgentTask& task : refresh())
            result.append(task.id);
        return result;
    }
    int descriptors() const { return descriptorsOn(QFileInfo(path).canonicalFilePath()); }
};

struct PhaseCase {
    const char* name;
    std::optional<QString> status;
    qint64 generating;
    bool blocking;
    P expected;
};

void PrintTo(const PhaseCase& c, std::ostream* os) {
    *os << c.name;
}

class CursorComposerStatePhase : public testing::TestWithParam<PhaseCase> {};

TEST_P(CursorComposerStatePhase, ReadsThePhase) {
    const PhaseCase& c = GetParam();
    EXPECT_EQ(CursorComposerState::phase(c.status, c.generating, c.blocking), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CursorComposerStatePhase,
    testing::Values(PhaseCase{"BlockingOutranksAll", QStringLiteral("error"), 3, true, P::needsInput},
                    PhaseCase{"GeneratingOutranksStatus", QStringLiteral("completed"), 1, false, P::thinking},
                    PhaseCase{"NoStatus", std::nullopt, 0, false, P::idle},
                    PhaseCase{"Generating", QStringLiteral("generating"), 0, false, P::thinking},
                    PhaseCase{"Running", QStringLiteral("running"), 0, false, P::thinking},
                    PhaseCase{"Streaming", QStringLiteral("streaming"), 0, false, P::thinking},
                    PhaseCase{"Pending", QStringLiteral("pending"), 0, false, P::thinking},
                    PhaseCase{"Queued", QStringLiteral("queued"), 0, false, P::thinking},
                    PhaseCase{"Submitted", QStringLiteral("Submitted"), 0, false, P::thinking},
                    PhaseCase{"Completed", QStringLiteral("completed"), 0, false, P::complete},
                    PhaseCase{"DoneInCapitals", QStringLiteral("DONE"), 0, false, P::complete},
                    PhaseCase{"Finished", QStringLiteral("finished"), 0, false, P::complete},
                    PhaseCase{"Error", QStringLiteral("error"), 0, false, P::error},
                    PhaseCase{"Failed", QStringLiteral("Failed"), 0, false, P::error},
                    PhaseCase{"Errored", QStringLiteral("errored"), 0, false, P::error},
                    PhaseCase{"UnknownStatus", QStringLiteral("paused"), 0, false, P::idle},
                    PhaseCase{"NegativeCount", QStringLiteral("done"), -1, false, P::complete}),
    [](const testing::TestParamInfo<PhaseCase>& info) { return std::string(info.param.name); });

} // namespace

TEST(CursorAgentProvider, RecentComposersBecomeTasksNewestFirst) {
    CursorFixture f;
    f.db->composer("older", kCursorNow.addSecs(-600),
                   cursorHeader(QStringLiteral("  Fix the login  "), "/home/me/app/"));
    f.db->composer("newer", kCursorNow.addSecs(-5),
                   cursorHeader(QStringLiteral("Write docs"), "/home/me/site"));
    f.db->composerData("newer", R"({"status":"completed","generatingBubbleIds":[]})");

    const QList<CodexAgentTask> tasks = f.refresh();
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0], (CodexAgentTask{"newer", "Write docs", "site", P::complete, kCursorNow.addSecs(-5),
                                        AIToolID::cursor(), QStringLiteral("/home/me/site"), std::nullopt,
                                        std::nullopt}));
    EXPECT_EQ(tasks[1], (CodexAgentTask{"older", "Fix the login", "app", P::idle, kCursorNow.addSecs(-600),
                                        AIToolID::cursor(), QStringLiteral("/home/me/app/"), std::nullopt,
                                        std::nullopt}));
}

TEST(CursorAgentProvider, PhaseComesFromTheHeaderAndTheConversationData) {
    CursorFixture f;
    const QDateTime at = kCursorNow.addSecs(-60);
    f.db->composer("blocked", at, cursorHeader(QStringLiteral("a"), {}, true));
    f.db->composerData("blocked", R"({"status":"failed","generatingBubbleIds":["b1","b2"]})");
    f.db->composer("generating", at, cursorHeader(QStringLiteral("b")));
    f.db->composerData("generating", R"({"status":"completed","generatingBubbleIds":["b1"]})");
    f.db->composer("capitals", at, cursorHeader(QStringLiteral("c")));
    f.db->composerData("capitals", R"({"status":"DONE"})");
    f.db->composer("unknown", at, cursorHeader(QStringLiteral("d")));
    f.db->composerData("unknown", R"({"status":"paused","generatingBubbleIds":[]})");
    f.db->composer("numeric", at, cursorHeader(QStringLiteral("e")));
    f.db->composerData("numeric", R"({"status":2})");
    f.db->composer("failed", at, cursorHeader(QStringLiteral("f")));
    f.db->composerData("failed", R"({"status":"failed","generatingBubbleIds":{"b1":true}})");
    f.db->composer("noData", at, cursorHeader(QStringLiteral("g")));
    f.db->composer("noDataBlocked", at, cursorHeader(QStringLiteral("h"), {}, true));

    const QHash<QString, P> expected{{"blocked", P::needsInput}, {"generating", P::thinking},
                                     {"capitals", P::complete},  {"unknown", P::idle},
                                     {"numeric", P::idle},       {"failed", P::error},
                                     {"noData", P::idle},        {"noDataBlocked", P::needsInput}};
    EXPECT_EQ(f.phases(), expected);
}

TEST(CursorAgentProvider, OnlyTheTenNewestLiveComposersOfTheLastHour) {
    CursorFixture f;
    for (int i = 0; i < 12; ++i)
        f.db->composer(QStringLiteral("c%1").arg(i, 2, 10, QChar(u'0')), kCursorNow.addSecs(-100 * (i + 1)),
                       "{}");
    f.db->composer("archived", kCursorNow, "{}", true);
    f.db->composer("subagent", kCursorNow, "{}", false, true);
    f.db->composer("edge", kCursorNow.addSecs(-3600), "{}");
    f.db->composer("stale", kCursorNow.addSecs(-3601), "{}");

    EXPECT_EQ(f.ids(), (QStringList{"c00", "c01", "c02", "c03", "c04", "c05", "c06", "c07", "c08", "c09"}));
    f.db->exec("DELETE FROM composerHeaders WHERE composerId LIKE 'c%'");
    EXPECT_EQ(f.ids(), QStringList{"edge"});
}

TEST(CursorAgentProvider, UpdateTimesStoredOtherwiseThanAsIntegers) {
    CursorFixture f;
    const qint64 at = kCursorNow.addSecs(-100).toMSecsSinceEpoch();
    f.db->composer("float", QByteArray::number(at) + ".75", "{}");
    f.db->composer("text", "'" + QByteArray::number(at) + "'", "{}");
    // Inside the window, but no 64-bit integer holds them.
    f.db->composer("infinite", "9e999", "{}");
    f.db->composer("huge", "1e19", "{}");

    const QList<CodexAgentTask> tasks = f.refresh();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].id, "float");
    EXPECT_EQ(tasks[0].updatedAt, QDateTime::fromMSecsSinceEpoch(at, Qt::UTC));
}

TEST(CursorAgentProvider, HeadersThatSayLittle) {
    CursorFixture f;
    const QDateTime at = kCursorNow.addSecs(-10);
    f.db->composer("blankName", at, cursorHeader(QStringLiteral(" \\n\\t ")));
    f.db->composer("relative", at, R"({"name":"r","workspaceFolderPath":"work/proj"})");
    f.db->composer("noPath", at, R"({"name":"n"})");
    f.db->composer("notJSON", at, R"({"name":"x",)");
    f.db->composer("noHeader", at, "NULL");
    f.db->composer("array", at, "[1]");
    f.db->composer(
        "oddTypes", at,
        R"({"name":3,"hasBlockingPendingActions":"yes","draftTarget":{"environment":7},"workspaceFolderPath":"/w"})");

    QHash<QString, CodexAgentTask> byID;
    for (const CodexAgentTask& task : f.refresh())
        byID.insert(task.id, task);
    ASSERT_EQ(byID.size(), 7);
    EXPECT_EQ(byID["blankName"].title, "Cursor agent");
    EXPECT_EQ(byID["relative"].folder, QStringLiteral("work/proj"));
    EXPECT_EQ(byID["relative"].workspaceName, "proj");
    for (const char* id : {"noPath", "notJSON", "noHeader", "array"}) {
        EXPECT_EQ(byID[id].workspaceName, "Cursor") << id;
        EXPECT_EQ(byID[id].folder, std::nullopt) << id;
        EXPECT_EQ(byID[id].phase, P::idle) << id;
    }
    EXPECT_EQ(byID["notJSON"].title, "Cursor agent");
    EXPECT_EQ(byID["oddTypes"].title, "Cursor agent");
    EXPECT_EQ(byID["oddTypes"].phase, P::idle);
    EXPECT_EQ(byID["oddTypes"].folder, QStringLiteral("/w"));
}

// A composer id is bound, never pasted into the statement; the database stays as it was.
TEST(CursorAgentProvider, ReadsWithoutWritingAndBindsItsValues) {
    CursorFixture f;
    f.db->composer("x' OR '1'='1", kCursorNow.addSecs(-10), "{}");
    f.db->composer("other", kCursorNow.addSecs(-20), "{}");
    f.db->composerData("other", R"({"status":"running"})");
    const QByteArray before = fileDigest(f.path);
    const timespec modified = modifiedTime(f.path);

    EXPECT_EQ(f.phases(), (QHash<QString, P>{{"x' OR '1'='1", P::idle}, {"other", P::thinking}}));
    EXPECT_EQ(fileDigest(f.path), before);
    EXPECT_EQ(modifiedTime(f.path).tv_sec, modified.tv_sec);
    EXPECT_EQ(modifiedTime(f.path).tv_nsec, modified.tv_nsec);
    EXPECT_FALSE(QFileInfo::exists(f.path + "-journal"));
}

TEST(CursorAgentProvider, KeepsOneConnectionUntilTheFileGoes) {
    CursorFixture f;
    QTemporaryDir empty;
    CursorAgentProvider absent(empty.filePath("state.vscdb"), f.clock);
    EXPECT_TRUE(test::await(absent.refresh()).isEmpty());

    f.db->composer("a", kCursorNow.addSecs(-10), "{}");
    EXPECT_EQ(f.descriptors(), 1); // the test's own connection
    // Overlapping refreshes join one run.
    QCoro::Task<QList<CodexAgentTask>> first = f.provider->refresh();
    EXPECT_EQ(f.refresh().size(), 1);
    EXPECT_EQ(test::await(std::move(first)).size(), 1);
    EXPECT_EQ(f.refresh().size(), 1);
    EXPECT_EQ(f.descriptors(), 2);

    const QString canonical = QFileInfo(f.path).canonicalFilePath();
    f.db.reset();
    ASSERT_TRUE(QFile::remove(f.path));
    EXPECT_TRUE(f.refresh().isEmpty());
    EXPECT_EQ(descriptorsOn(canonical), 0);

    f.db = std::make_unique<CursorTestDatabase>(f.path);
    f.db->composer("b", kCursorNow.addSecs(-10), "{}");
    EXPECT_EQ(f.ids(), QStringList{"b"});
}

TEST(CursorAgentProvider, ADatabaseWrittenAnewInItsPlaceIsOpenedAgain) {
    CursorFixture f;
    f.db->composer("a", kCursorNow.addSecs(-10), "{}");
    EXPECT_EQ(f.ids(), QStringList{"a"});
    const QString canonical = QFileInfo(f.path).canonicalFilePath();
    f.db.reset();
    EXPECT_EQ(descriptorsOn(canonical), 1);

    // As an editor saves: a new file renamed over the old one.
    const QString fresh = f.dir.filePath("fresh.vscdb");
    {
        CursorTestDatabase replacement(fresh);
        replacement.composer("b", kCursorNow.addSecs(-5), "{}");
    }
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(f.path).constData()), 0);
    EXPECT_EQ(f.ids(), QStringList{"b"});
    // The old file's connection is closed: only the one on the new file stays.
    EXPECT_EQ(descriptorsOn(canonical), 1);
}

TEST(CursorAgentProvider, MissingTableFailsWithSQLitesMessage) {
    CursorFixture f;
    f.db = std::make_unique<CursorTestDatabase>(f.dir.filePath("bare.vscdb"), false);
    f.db->exec("CREATE TABLE ItemTable (key TEXT, value BLOB)");
    CursorAgentProvider bare(f.db->path(), f.clock);
    const auto outcome = awaitOutcome(bare.refresh());
    ASSERT_TRUE(outcome.errorAs<CursorAgentProvider::DatabaseError>());
    EXPECT_EQ(outcome.errorAs<CursorAgentProvider::DatabaseError>()->message(),
              "no such table: composerHeaders");
    EXPECT_EQ(descriptorsOn(QFileInfo(f.db->path()).canonicalFilePath()), 1);

    // The header table alone fails at the conversation data, once a composer is there.
    f.db->exec("CREATE TABLE composerHeaders (composerId TEXT, lastUpdatedAt INTEGER, value TEXT, "
               "isArchived INTEGER, isSubagent INTEGER)");
    EXPECT_TRUE(test::await(bare.refresh()).isEmpty());
    f.db->exec(QStringLiteral("INSERT INTO composerHeaders VALUES ('a', %1, '{}', 0, 0)")
                   .arg(kCursorNow.toMSecsSinceEpoch())
                   .toUtf8());
    const auto second = awaitOutcome(bare.refresh());
    ASSERT_TRUE(second.errorAs<CursorAgentProvider::DatabaseError>());
    EXPECT_EQ(second.errorAs<CursorAgentProvider::DatabaseError>()->message(), "no such table: cursorDiskKV");
    test::await(bare.stop());
}

TEST(CursorAgentProvider, LockedDatabaseFailsAfterTheBusyWaitAndTheNextRefreshReopens) {
    CursorFixture f;
    f.db->composer("a", kCursorNow.addSecs(-10), "{}");
    EXPECT_EQ(f.ids(), QStringList{"a"});
    EXPECT_EQ(f.descriptors(), 2);

    f.db->exec("BEGIN EXCLUSIVE");
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(f.refreshError(), QStringLiteral("database is locked"));
    EXPECT_GE(waited.elapsed(), CursorAgentProvider::busyTimeoutMs - 10);

    // SQLite holds back closing a descriptor while this process holds a lock on its file.
    f.db->exec("COMMIT");
    EXPECT_EQ(f.descriptors(), 1);
    EXPECT_EQ(f.ids(), QStringList{"a"});
    EXPECT_EQ(f.descriptors(), 2);
}

TEST(CursorAgentProvider, StopDuringTheBusyWaitClosesTheConnectionWhenTheRefreshEnds) {
    CursorFixture f;
    f.db->composer("a", kCursorNow.addSecs(-10), "{}");
    EXPECT_EQ(f.ids(), QStringList{"a"});

    // The lock goes while the refresh waits: it succeeds, but its connection is not kept.
    f.db->exec("BEGIN EXCLUSIVE");
    QCoro::Task<QList<CodexAgentTask>> waiting = f.provider->refresh();
    test::await(f.provider->stop());
    QTimer::singleShot(20, [&] { f.db->exec("COMMIT"); });
    EXPECT_EQ(test::await(std::move(waiting)).size(), 1);
    EXPECT_EQ(f.descriptors(), 1);

    EXPECT_EQ(f.ids(), QStringList{"a"});
    EXPECT_EQ(f.descriptors(), 2);

    // The lock stays: the refresh fails after its wait, and nothing is left open.
    f.db->exec("BEGIN EXCLUSIVE");
    QCoro::Task<QList<CodexAgentTask>> failing = f.provider->refresh();
    test::await(f.provider->stop());
    EXPECT_TRUE(awaitOutcome(std::move(failing)).errorAs<CursorAgentProvider::DatabaseError>());
    f.db->exec("COMMIT");
    EXPECT_EQ(f.descriptors(), 1);
    EXPECT_EQ(f.ids(), QStringList{"a"});
}

TEST(CursorAgentProvider, AFifoAtTheDatabasePathIsNotOpened) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.vscdb");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    CursorAgentProvider provider(path, std::make_shared<VirtualClock>(kCursorNow));
    const auto outcome = awaitOutcome(provider.refresh());
    ASSERT_TRUE(outcome.errorAs<CursorAgentProvider::DatabaseError>());
    EXPECT_EQ(outcome.errorAs<CursorAgentProvider::DatabaseError>()->message(), "could not open");
    EXPECT_TRUE(CursorAgentProvider::recentConversationFolders(path, 10).isEmpty());
}

TEST(CursorAgentProvider, ConversationFoldersOfTheNewestConversations) {
    CursorFixture f;
    const QDateTime old = kCursorNow.addDays(-40);
    f.db->composer("plain", kCursorNow.addSecs(-1),
                   cursorHeader(QStringLiteral(" Ship it\\n"), "/home/me/a"));
    f.db->composer("archived", kCursorNow.addSecs(-2), cursorHeader(QStringLiteral("old work"), "/home/me/b"),
                   true);
    f.db->composer("subagent", kCursorNow.addSecs(-3), cursorHeader(QStringLiteral("s"), "/home/me/c"), false,
                   true);
    f.db->composer("relative", kCursorNow.addSecs(-4), R"({"workspaceFolderPath":"rel/d"})");
    f.db->composer("fallback", kCursorNow.addSecs(-5), R"({"name":"  ","workspaceFolderPath":"/home/me/e"})");
    f.db->composer("noPath", kCursorNow.addSecs(-6), R"({"name":"n"})");
    f.db->composer("notJSON", kCursorNow.addSecs(-7), R"({"workspaceFolderPath":"/x")");
    f.db->composer("text", "'" + QByteArray::number(kCursorNow.toMSecsSinceEpoch()) + "'",
                   cursorHeader({}, "/home/me/f"));
    f.db->composer("infinite", "-9e999", cursorHeader({}, "/home/me/g"));
    f.db->composer("tooSmall", "-1e19", cursorHeader({}, "/home/me/h"));
    f.db->composer("float", QByteArray::number(old.toMSecsSinceEpoch()) + ".9",
                   cursorHeader({}, "/home/me/i"));

    EXPECT_EQ(CursorAgentProvider::recentConversationFolders(f.path, 1000),
              (QList<CursorFolder>{
                  {"plain", "/home/me/a", kCursorNow.addSecs(-1), QStringLiteral("Ship it")},
                  {"archived", "/home/me/b", kCursorNow.addSecs(-2), QStringLiteral("old work")},
                  {"fallback", "/home/me/e", kCursorNow.addSecs(-5), std::nullopt},
                  {"float", "/home/me/i", old, std::nullopt},
              }));
    // The limit counts rows before any is dropped; text sorts above every number.
    EXPECT_EQ(CursorAgentProvider::recentConversationFolders(f.path, 4).size(), 2);

    QTemporaryDir empty;
    EXPECT_TRUE(CursorAgentProvider::recentConversationFolders(empty.filePath("none.vscdb"), 10).isEmpty());
    CursorTestDatabase bare(empty.filePath("bare.vscdb"), false);
    bare.exec("CREATE TABLE ItemTable (key TEXT, value BLOB)");
    EXPECT_TRUE(CursorAgentProvider::recentConversationFolders(bare.path(), 10).isEmpty());
}

// SQLite looks for a journal at each read transaction of the kept connection; a FIFO there
// would block it in open(2) on the reader thread the other agent sources share.
TEST(CursorAgentProvider, AFifoBesideTheKeptDatabaseFailsTheRefreshAndHoldsUpNoOtherSource) {
    CursorFixture f;
    f.db->composer("a", kCursorNow.addSecs(-10), "{}");
    EXPECT_EQ(f.ids(), QStringList{"a"});
    EXPECT_EQ(f.descriptors(), 2);

    QTemporaryDir home;
    const QString claude = home.filePath(".claude");
    FakeProcesses processes;
    processes.setRunning({100});
    ClaudeCodeAgentProvider claudeCode(claude, processes.test(), f.clock);
    EXPECT_TRUE(test::await(claudeCode.refresh()).isEmpty());

    const QByteArray journal = QFile::encodeName(f.path + "-journal");
    ASSERT_EQ(::mkfifo(journal.constData(), 0600), 0);
    CursorLaterOutcome<QList<CodexAgentTask>> cursor;
    CursorLaterOutcome<QList<CodexAgentTask>> claudeTasks;
    // Whatever happens, a reader blocked on the FIFO is let go and the reads end before the
    // providers go.
    const auto release = qScopeGuard([&] {
        const int writer = ::open(journal.constData(), O_WRONLY | O_NONBLOCK); // none waiting: ENXIO
        if (writer >= 0)
            ::close(writer);
        ::unlink(journal.constData());
        EXPECT_TRUE(spinUntil([&] { return (!cursor || *cursor) && (!claudeTasks || *claudeTasks); }));
    });

    cursor = cursorStarted(f.provider->refresh());
    ASSERT_TRUE(spinUntil([&] { return cursor->has_value(); })) << "the refresh hangs";
    const auto error = (*cursor)->errorAs<CursorAgentProvider::DatabaseError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "could not open");
    EXPECT_EQ(f.descriptors(), 1);

    writeFile(claude + "/sessions/a.json", R"({"pid":100,"sessionId":"s","cwd":"/work/app"})");
    writeFile(claude + "/projects/-work-app/s.jsonl", R"({"type":"user"})"
                                                      "\n");
    claudeTasks = cursorStarted(claudeCode.refresh());
    ASSERT_TRUE(spinUntil([&] { return claudeTasks->has_value(); })) << "the reader thread is held up";
    ASSERT_TRUE((*claudeTasks)->value);
    ASSERT_EQ((*claudeTasks)->value->size(), 1);
    EXPECT_EQ((*claudeTasks)->value->first().id, "s");

    // Gone again, the database reads as before.
    ASSERT_EQ(::unlink(journal.constData()), 0);
    EXPECT_EQ(f.ids(), QStringList{"a"});
    test::await(claudeCode.stop());
}
