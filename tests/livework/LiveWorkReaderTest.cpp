#include "core/livework/LiveWorkReader.h"

#include "git/GitTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;
using tallix::test::git;
using tallix::test::makeRepository;
using tallix::test::writeFile;

namespace {

const QDateTime readerBase = QDateTime(QDate(2025, 5, 1), QTime(12, 0), Qt::UTC);

WorkProcess readerProcess(qint32 id, QString folder, quint64 memory = 1,
                          std::optional<QString> executable = {}) {
    WorkProcess p;
    p.id = id;
    p.name = QStringLiteral("p%1").arg(id);
    p.folder = std::move(folder);
    p.memoryBytes = memory;
    p.executablePath = std::move(executable);
    return p;
}

CodexAgentTask readerTask(const char* id, std::optional<QString> folder, std::optional<qint32> processID = {},
                          CodexAgentPhase phase = CodexAgentPhase::thinking,
                          QDateTime updatedAt = readerBase) {
    CodexAgentTask t;
    t.id = QString::fromUtf8(id);
    t.title = QStringLiteral("Task ") + t.id;
    t.toolID = AIToolID::claude();
    t.phase = phase;
    t.updatedAt = std::move(updatedAt);
    t.folder = std::move(folder);
    t.processID = processID;
    return t;
}

// Plays the scanner over a fixed process table: the filter decides, as in a real scan.
struct FakeScan {
    QList<WorkProcess> table;
    bool fails = false;
    int calls = 0;
    QSet<qint32> offeredAndWanted;

    LiveWorkReader::Scan function() {
        return [this](bool, const ProcessScanner::Filter& wanted) -> std::optional<QList<WorkProcess>> {
            ++calls;
            if (fails)
                return std::nullopt;
            QList<WorkProcess> result;
            for (const WorkProcess& p : std::as_const(table)) {
                if (wanted(p.id, p.folder, p.executablePath)) {
                    offeredAndWanted.insert(p.id);
                    result.append(p);
                }
            }
            return result;
        };
    }
};

QList<qint32> ids(const QList<WorkProcess>& processes) {
    QList<qint32> result;
    for (const WorkProcess& p : processes)
        result.append(p.id);
    return result;
}

struct LiveWorkReaderTest : ::testing::Test {
    void SetUp() override {
        tallix::test::isolateGit();
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        home = root + QStringLiteral("/home");
        QDir().mkpath(home);
        shop = root + QStringLiteral("/src/shop");
        makeRepository(shop);
    }

    RepositoryLocator locator(QStringList allowed = {}) const {
        return RepositoryLocator(home, std::move(allowed), {home + QStringLiteral("/Documents")});
    }

    LiveWorkSummary read(const QList<CodexAgentTask>& tasks,
                         const LiveWorkReader::Applications& applications = {}, QStringList allowed = {}) {
        return LiveWorkReader::read(tasks, applications, locator(std::move(allowed)), false, scan.function());
    }

    QTemporaryDir dir;
    QString root, home, shop;
    FakeScan scan;
};

} // namespace

TEST_F(LiveWorkReaderTest, NothingToLookAtScansNothing) {
    EXPECT_EQ(read({}), LiveWorkSummary());
    EXPECT_EQ(scan.calls, 0);
}

TEST_F(LiveWorkReaderTest, ApplicationProcessesGoToTheirTool) {
    const QString cursorApp = root + QStringLiteral("/opt/Cursor");
    scan.table = {readerProcess(1, shop, 50, cursorApp + QStringLiteral("/cursor")),
                  readerProcess(2, QStringLiteral("/"), 60, cursorApp + QStringLiteral("/resources/helper")),
                  // A sibling folder whose name only starts like the application's.
                  readerProcess(3, shop, 70, cursorApp + QStringLiteral("X/cursor")),
                  readerProcess(4, shop, 80, std::nullopt)};
    const LiveWorkSummary summary = read({}, {{AIToolID::cursor(), {cursorApp}}});
    EXPECT_EQ(scan.calls, 1);
    EXPECT_TRUE(summary.sessions.isEmpty());
    ASSERT_EQ(summary.appProcesses.size(), 1u);
    EXPECT_EQ(ids(summary.appProcesses.at(AIToolID::cursor())), (QList<qint32>{1, 2}));
}

TEST_F(LiveWorkReaderTest, MainCopyAndLinkedWorktree) {
    const QString login = root + QStringLiteral("/src/shop-wt/login");
    git(shop, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
               QStringLiteral("agent/login"), login});
    scan.table = {readerProcess(1, shop, 10), readerProcess(2, login + QStringLiteral("/web"), 30),
                  readerProcess(3, login, 20)};
    CodexAgentTask inMain = readerTask("a", shop + u'/');
    inMain.branch = QStringLiteral("stale");
    const LiveWorkSummary summary = read({inMain, readerTask("b", login)});
    ASSERT_EQ(summary.sessions.size(), 2);
    // Equal phase and time: by id.
    const LiveSessionWork& main = summary.sessions[0];
    EXPECT_EQ(main.id, QStringLiteral("a"));
    EXPECT_EQ(main.folder, shop);
    EXPECT_EQ(main.repositoryName, QStringLiteral("shop"));
    EXPECT_EQ(main.branch, QStringLiteral("main")); // HEAD's, not the task's
    EXPECT_EQ(main.placement, WorkPlacement::mainCopy());
    EXPECT_EQ(ids(main.processes), QList<qint32>{1});
    const LiveSessionWork& worktree = summary.sessions[1];
    EXPECT_EQ(worktree.repositoryName, QStringLiteral("shop"));
    EXPECT_EQ(worktree.placement, WorkPlacement::worktree(QStringLiteral("login")));
    EXPECT_EQ(worktree.branch, QStringLiteral("agent/login"));
    EXPECT_EQ(worktree.detachedAt, std::nullopt);
    // Largest memory first.
    EXPECT_EQ(ids(worktree.processes), (QList<qint32>{2, 3}));
    EXPECT_EQ(worktree.title, QStringLiteral("Task b"));
    EXPECT_EQ(worktree.toolID, AIToolID::claude());
}

TEST_F(LiveWorkReaderTest, DetachedCheckout) {
    git(shop, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach")});
    CodexAgentTask t = readerTask("a", shop);
    t.branch = QStringLiteral("main");
    const LiveWorkSummary summary = read({t});
    ASSERT_EQ(summary.sessions.size(), 1);
    EXPECT_EQ(summary.sessions[0].branch, std::nullopt);
    EXPECT_EQ(summary.sessions[0].detachedAt, tallix::test::headOf(shop).left(7));
}

TEST_F(LiveWorkReaderTest, TwoTasksInOneFolderShareItsProcesses) {
    scan.table = {readerProcess(1, shop + QStringLiteral("/src"), 5), readerProcess(2, shop, 9)};
    const LiveWorkSummary summary = read({readerTask("a", shop), readerTask("b", shop)});
    ASSERT_EQ(summary.sessions.size(), 2);
    EXPECT_EQ(ids(summary.sessions[0].processes), (QList<qint32>{2, 1}));
    EXPECT_EQ(summary.sessions[0].processes, summary.sessions[1].processes);
    EXPECT_EQ(summary.sessions[0].placement, summary.sessions[1].placement);
    EXPECT_EQ(summary.memoryBytes(), 14u);
}

TEST_F(LiveWorkReaderTest, NestedTaskFoldersAndAgentWorktrees) {
    const QString api = shop + QStringLiteral("/api");
    QDir().mkpath(api + QStringLiteral("/src"));
    scan.table = {readerProcess(1, api + QStringLiteral("/src")),
                  readerProcess(2, shop + QStringLiteral("/web")),
                  readerProcess(3, shop + QStringLiteral("/.codex/worktrees/a")),
                  readerProcess(4, shop + QStringLiteral("/.claude/worktrees/b/app")), readerProcess(5, api)};
    const LiveWorkSummary summary = read({readerTask("shop", shop), readerTask("api", api)});
    ASSERT_EQ(summary.sessions.size(), 2);
    EXPECT_EQ(summary.sessions[0].id, QStringLiteral("api"));
    EXPECT_EQ(ids(summary.sessions[0].processes), (QList<qint32>{1, 5}));
    EXPECT_EQ(summary.sessions[0].placement, WorkPlacement::mainCopy());
    // The agents' worktrees below shop are not shop's work.
    EXPECT_EQ(ids(summary.sessions[1].processes), QList<qint32>{2});
}

TEST_F(LiveWorkReaderTest, AgentWorktreeOutsideAnyRepository) {
    const QString shopCopy = root + QStringLiteral("/plain/shop");
    const QString app = shopCopy + QStringLiteral("/.claude/worktrees/fix-1/app");
    QDir().mkpath(app);
    CodexAgentTask t = readerTask("a", app);
    t.branch = QStringLiteral("fix-1");
    const LiveWorkSummary summary =
        read({t, readerTask("b", shopCopy + QStringLiteral("/.codex/worktrees/a/src")),
              readerTask("c", shopCopy + QStringLiteral("/notes"))});
    ASSERT_EQ(summary.sessions.size(), 3);
    EXPECT_EQ(summary.sessions[0].repositoryName, QStringLiteral("shop"));
    EXPECT_EQ(summary.sessions[0].placement, WorkPlacement::worktree(QStringLiteral("fix-1")));
    EXPECT_EQ(summary.sessions[0].branch, QStringLiteral("fix-1"));
    EXPECT_EQ(summary.sessions[1].repositoryName, QStringLiteral("shop"));
    EXPECT_EQ(summary.sessions[1].placement, WorkPlacement::worktree(QStringLiteral("a")));
    EXPECT_EQ(summary.sessions[2].repositoryName, QStringLiteral("notes"));
    EXPECT_EQ(summary.sessions[2].placement, WorkPlacement::folder(QStringLiteral("notes")));
}

TEST_F(LiveWorkReaderTest, AProtectedFolderIsReadOnlyWhenAdded) {
    const QString documents = home + QStringLiteral("/Documents/shop");
    makeRepository(documents);
    CodexAgentTask t = readerTask("a", documents);
    t.branch = QStringLiteral("task-branch");
    LiveWorkSummary summary = read({t});
    ASSERT_EQ(summary.sessions.size(), 1);
    EXPECT_EQ(summary.sessions[0].placement, WorkPlacement::folder(QStringLiteral("shop")));
    EXPECT_EQ(summary.sessions[0].repositoryName, QStringLiteral("shop"));
    EXPECT_EQ(summary.sessions[0].branch, QStringLiteral("task-branch"));
    summary = read({t}, {}, {home + QStringLiteral("/Documents")});
    EXPECT_EQ(summary.sessions[0].placement, WorkPlacement::mainCopy());
    EXPECT_EQ(summary.sessions[0].branch, QStringLiteral("main"));
}

TEST_F(LiveWorkReaderTest, ATasksOwnProcessIsAttachedWhereverItWorks) {
    scan.table = {readerProcess(1, root + QStringLiteral("/elsewhere"), 100), readerProcess(2, shop, 5)};
    const LiveWorkSummary summary =
        read({readerTask("a", shop, 1), readerTask("b", std::nullopt, 1), readerTask("c", shop, 2)});
    ASSERT_EQ(summary.sessions.size(), 3);
    EXPECT_EQ(ids(summary.sessions[0].processes), (QList<qint32>{1, 2}));
    EXPECT_EQ(summary.sessions[1].placement, WorkPlacement::unknown());
    EXPECT_EQ(ids(summary.sessions[1].processes), QList<qint32>{1});
    // Already in the folder's list: not added twice.
    EXPECT_EQ(ids(summary.sessions[2].processes), QList<qint32>{2});
    // A process id that no longer runs adds nothing.
    EXPECT_TRUE(read({readerTask("d", std::nullopt, 77)}).sessions[0].processes.isEmpty());
}

TEST_F(LiveWorkReaderTest, AFolderReachedThroughALinkMatchesTheResolvedFolder) {
    const QString link = root + QStringLiteral("/link-to-shop");
    ASSERT_TRUE(QFile::link(shop, link));
    scan.table = {readerProcess(1, shop + QStringLiteral("/src")), readerProcess(2, link)};
    const LiveWorkSummary summary = read({readerTask("a", link)});
    ASSERT_EQ(summary.sessions.size(), 1);
    EXPECT_EQ(summary.sessions[0].folder, link);
    // The kernel reports the resolved folder; a link path never shows up there.
    EXPECT_EQ(ids(summary.sessions[0].processes), QList<qint32>{1});
    EXPECT_EQ(summary.sessions[0].placement, WorkPlacement::mainCopy());
    EXPECT_EQ(summary.sessions[0].branch, QStringLiteral("main"));
}

TEST_F(LiveWorkReaderTest, TasksInTheHomeFolderOrRootClaimNoFolderProcesses) {
    scan.table = {readerProcess(1, home, 10), readerProcess(2, home + QStringLiteral("/project"), 20),
                  readerProcess(3, QStringLiteral("/"), 30), readerProcess(4, home, 40)};
    const LiveWorkSummary summary =
        read({readerTask("a", home, 4), readerTask("b", QStringLiteral("/")), readerTask("c", home + u'/')});
    ASSERT_EQ(summary.sessions.size(), 3);
    EXPECT_EQ(ids(summary.sessions[0].processes), QList<qint32>{4});
    EXPECT_TRUE(summary.sessions[1].processes.isEmpty());
    EXPECT_TRUE(summary.sessions[2].processes.isEmpty());
    EXPECT_EQ(scan.offeredAndWanted, QSet<qint32>{4});
}

TEST_F(LiveWorkReaderTest, EmptyAndRelativeFoldersMatchNothing) {
    QDir().mkpath(shop + QStringLiteral("/api"));
    scan.table = {readerProcess(1, shop), readerProcess(2, QDir::currentPath()),
                  readerProcess(3, QDir::currentPath() + QStringLiteral("/shop/api"))};
    CodexAgentTask empty = readerTask("a", QString());
    empty.branch = QStringLiteral("b1");
    CodexAgentTask relative = readerTask("b", QStringLiteral("shop/api/"));
    relative.branch = QStringLiteral("b2");
    const LiveWorkSummary summary = read({empty, relative});
    ASSERT_EQ(summary.sessions.size(), 2);
    EXPECT_EQ(summary.sessions[0].folder, std::nullopt);
    EXPECT_EQ(summary.sessions[0].placement, WorkPlacement::unknown());
    EXPECT_EQ(summary.sessions[0].branch, QStringLiteral("b1"));
    // Placed by its name only: no git look-up against our own working folder.
    EXPECT_EQ(summary.sessions[1].folder, QStringLiteral("shop/api"));
    EXPECT_EQ(summary.sessions[1].placement, WorkPlacement::folder(QStringLiteral("api")));
    EXPECT_EQ(summary.sessions[1].repositoryName, QStringLiteral("api"));
    EXPECT_EQ(summary.sessions[1].branch, QStringLiteral("b2"));
    EXPECT_TRUE(scan.offeredAndWanted.isEmpty());
}

TEST_F(LiveWorkReaderTest, AFailedScanLeavesSessionsWithoutProcesses) {
    scan.table = {readerProcess(1, shop)};
    scan.fails = true;
    const LiveWorkSummary summary =
        read({readerTask("a", shop, 1)}, {{AIToolID::cursor(), {QStringLiteral("/opt/c")}}});
    ASSERT_EQ(summary.sessions.size(), 1);
    EXPECT_TRUE(summary.sessions[0].processes.isEmpty());
    EXPECT_EQ(summary.sessions[0].placement, WorkPlacement::mainCopy());
    EXPECT_TRUE(summary.appProcesses.empty());
}

TEST_F(LiveWorkReaderTest, SessionsComeMostUrgentFirst) {
    const QList<CodexAgentTask> tasks = {
        readerTask("idle", std::nullopt, {}, CodexAgentPhase::idle),
        readerTask("t2", std::nullopt, {}, CodexAgentPhase::thinking),
        readerTask("input", std::nullopt, {}, CodexAgentPhase::needsInput),
        readerTask("done", std::nullopt, {}, CodexAgentPhase::complete),
        readerTask("t1", std::nullopt, {}, CodexAgentPhase::thinking),
        readerTask("error", std::nullopt, {}, CodexAgentPhase::error),
        readerTask("t0", std::nullopt, {}, CodexAgentPhase::thinking, readerBase.addSecs(-60)),
        readerTask("t3", std::nullopt, {}, CodexAgentPhase::thinking, readerBase.addSecs(60)),
    };
    QStringList order;
    for (const LiveSessionWork& s : read(tasks).sessions)
        order.append(s.id);
    EXPECT_EQ(order, (QStringList{QStringLiteral("input"), QStringLiteral("error"), QStringLiteral("t3"),
                                  QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t0"),
                                  QStringLiteral("done"), QStringLiteral("idle")}));
}

TEST(LiveWorkAttribute, TheLongestFolderWins) {
    const QSet<QString> folders = {QStringLiteral("/w/shop"), QStringLiteral("/w/shop/api"),
                                   QStringLiteral("/w/shop/")};
    const QList<WorkProcess> processes = {readerProcess(1, QStringLiteral("/w/shop/api/src")),
                                          readerProcess(2, QStringLiteral("/w/shop/apix")),
                                          readerProcess(3, QStringLiteral("/w/shopping")),
                                          readerProcess(4, QStringLiteral("/w/shop/api/.claude/worktrees/x")),
                                          readerProcess(5, QStringLiteral("/w/shop"))};
    const QHash<QString, QList<WorkProcess>> attributed = LiveWorkReader::attribute(processes, folders);
    EXPECT_EQ(ids(attributed.value(QStringLiteral("/w/shop/api"))), QList<qint32>{1});
    EXPECT_EQ(ids(attributed.value(QStringLiteral("/w/shop/"))), QList<qint32>{2});
    EXPECT_EQ(ids(attributed.value(QStringLiteral("/w/shop"))), QList<qint32>{5});
    EXPECT_EQ(attributed.size(), 3);
}
