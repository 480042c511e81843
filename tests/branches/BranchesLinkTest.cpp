// Which sessions and processes belong to which rows, as a table of scenes.
#include "core/branches/BranchesScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace tallix {
namespace {

WorkItem worktree(const QString& repository, const QString& path, const std::optional<QString>& branch) {
    WorkItem item;
    item.id = repository + QStringLiteral("|worktree|") + path;
    item.repositoryID = repository;
    item.worktreePath = path;
    item.branch = branch;
    return item;
}

WorkItem branchRow(const QString& repository, const QString& branch) {
    WorkItem item;
    item.id = repository + QStringLiteral("|branch|") + branch;
    item.repositoryID = repository;
    item.branch = branch;
    return item;
}

SessionLogEntry session(const QString& folder, const std::optional<QString>& branch = std::nullopt) {
    SessionLogEntry entry;
    entry.tool = QStringLiteral("Codex");
    entry.folder = folder;
    entry.branch = branch;
    entry.modifiedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    return entry;
}

struct LinkCase {
    const char* name;
    QList<WorkItem> rows;
    QList<SessionLogEntry> sessions;
    // Row id to the number of sessions it holds; rows not listed hold none.
    QHash<QString, qint64> expected;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

const QString r = QStringLiteral("/r/.git");
const QString s = QStringLiteral("/s/.git");

class BranchesLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(BranchesLinkTest, SessionsReachTheirRows) {
    const LinkCase& c = GetParam();
    const BranchesScanner::Links links =
        BranchesScanner::link(c.rows, c.sessions, {}, BranchesScanner::commonBranchNames());
    for (const WorkItem& row : c.rows) {
        const qint64 count = links.sessions.contains(row.id) ? links.sessions.value(row.id).count : 0;
        EXPECT_EQ(count, c.expected.value(row.id, 0)) << row.id.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, BranchesLinkTest,
    ::testing::Values(
        LinkCase{"deepest worktree wins",
                 {worktree(r, "/r", "main"), worktree(r, "/r/w", "w")},
                 {session("/r/w/sub")},
                 {{r + "|worktree|/r/w", 1}}},
        LinkCase{"a prefix is not a parent folder", {worktree(r, "/r/w", "w")}, {session("/r/w-old")}, {}},
        LinkCase{"a trailing slash is the folder itself",
                 {worktree(r, "/r/w", "w")},
                 {session("/r/w/")},
                 {{r + "|worktree|/r/w", 1}}},
        LinkCase{"outside every worktree, a common branch reaches nothing",
                 {worktree(r, "/r", "main")},
                 {session("/elsewhere", "main")},
                 {}},
        LinkCase{"outside every worktree, the one row of a branch",
                 {worktree(r, "/r", "main"), branchRow(r, "feature/x")},
                 {session("/elsewhere", "feature/x")},
                 {{r + "|branch|feature/x", 1}}},
        LinkCase{"outside every worktree, a branch on two rows reaches neither",
                 {branchRow(r, "feature/x"), branchRow(s, "feature/x")},
                 {session("/elsewhere", "feature/x")},
                 {}},
        LinkCase{"inside a worktree, the branch's other rows of that repository, common names too",
                 {worktree(r, "/r", "main"), worktree(r, "/r/w", "main"), branchRow(s, "main"),
                  worktree(s, "/s", "dev")},
                 {session("/r/w", "main")},
                 {{r + "|worktree|/r/w", 1}, {r + "|worktree|/r", 1}}},
        LinkCase{"a worktree's own branch does not count it twice",
                 {worktree(r, "/r/w", "b"), branchRow(r, "other")},
                 {session("/r/w/x", "b")},
                 {{r + "|worktree|/r/w", 1}}},
        LinkCase{"a path written with a closing slash holds what is inside it, not itself",
                 {worktree(r, "/r/w/", "w")},
                 {session("/r/w/x"), session("/r/w")},
                 {{r + "|worktree|/r/w/", 1}}},
        LinkCase{"of one folder written both ways, the longer path holds what is inside",
                 {worktree(r, "/r/w", "a"), worktree(s, "/r/w/", "b")},
                 {session("/r/w/x")},
                 {{s + "|worktree|/r/w/", 1}}},
        LinkCase{"a session without branch outside every worktree belongs nowhere",
                 {worktree(r, "/r", "main")},
                 {session("/nowhere")},
                 {}}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return "case" + std::to_string(info.index); });

TEST(BranchesLinkTest, ProcessesBelongToTheWorktreeHoldingTheirFolder) {
    WorkProcess inside;
    inside.id = 10;
    inside.folder = QStringLiteral("/r/w/src");
    WorkProcess outside;
    outside.id = 11;
    outside.folder = QStringLiteral("/r/w-old");
    const QList<WorkItem> rows = {worktree(r, QStringLiteral("/r"), QStringLiteral("main")),
                                  worktree(r, QStringLiteral("/r/w"), QStringLiteral("w"))};
    const BranchesScanner::Links links = BranchesScanner::link(rows, {}, {inside, outside}, {});
    EXPECT_EQ(links.processes.value(r + QStringLiteral("|worktree|/r/w")), QList<WorkProcess>{inside});
    EXPECT_EQ(links.processes.value(r + QStringLiteral("|worktree|/r")), QList<WorkProcess>{outside});
}

TEST(BranchesLinkTest, TheTitleComesFromASessionOnTheRowsBranch) {
    SessionLogEntry older = session(QStringLiteral("/r"), QStringLiteral("main"));
    older.title = QStringLiteral("Older");
    SessionLogEntry other = session(QStringLiteral("/r"), QStringLiteral("elsewhere"));
    other.title = QStringLiteral("Other branch");
    other.modifiedAt = older.modifiedAt.addSecs(60);
    const QList<WorkItem> rows = {worktree(r, QStringLiteral("/r"), QStringLiteral("main"))};
    const BranchesScanner::Links links = BranchesScanner::link(rows, {older, other}, {}, {});
    const WorkSessionSummary summary = links.sessions.value(rows.first().id);
    EXPECT_EQ(summary.count, 2);
    EXPECT_EQ(summary.lastActiveAt, other.modifiedAt);
    EXPECT_EQ(summary.title, QStringLiteral("Older"));
}

// The store relinks every 5 s while the window shows: at 20,000 rows, what it compares and
// hands on follows what sessions and processes reach, not the rows.
TEST(BranchesLinkTest, ARelinkComparesOnlyTheRowsSessionsAndProcessesReach) {
    QList<WorkItem> rows;
    for (int i = 0; i < 20000; ++i)
        rows.append(i % 10 ? branchRow(r, QStringLiteral("b%1").arg(i))
                           : worktree(r, QStringLiteral("/r/w%1").arg(i), QStringLiteral("b%1").arg(i)));
    // As the scanner holds them.
    std::sort(rows.begin(), rows.end(),
              [](const WorkItem& a, const WorkItem& b) { return BranchesScanner::itemOrder(a.id, b.id); });
    const auto worktreeRow = [&](int i) -> const WorkItem& {
        return *std::find_if(rows.cbegin(), rows.cend(), [&](const WorkItem& row) {
            return row.worktreePath == QStringLiteral("/r/w%1").arg(i);
        });
    };
    QList<SessionLogEntry> sessions;
    for (int i = 0; i < 30; ++i)
        sessions.append(session(QStringLiteral("/r/w%1/src").arg(i * 100)));
    WorkProcess process;
    process.id = 7;
    process.folder = QStringLiteral("/r/w50");
    const QDateTime now = sessions.first().modifiedAt.addSecs(60);
    // As the scanner does: every row looked at once rows were put in place, then only those the
    // last relink put links on.
    QSet<QString> holding;
    bool everyRow = true;
    const auto relink = [&] {
        BranchesScanner::Relinked relinked =
            BranchesScanner::relinkRows(rows, BranchesScanner::link(rows, sessions, {process}, {}), now,
                                        std::exchange(everyRow, false) ? nullptr : &holding);
        holding = relinked.holding;
        return relinked;
    };

    const BranchesScanner::Relinked first = relink();
    EXPECT_EQ(first.changed.size(), 31);
    EXPECT_EQ(first.compared, 31);

    // Unchanged: nothing to hand on.
    const BranchesScanner::Relinked still = relink();
    EXPECT_TRUE(still.changed.isEmpty());
    EXPECT_EQ(still.compared, 31);

    // A session goes quiet, another ends, the process ends: those rows change, in id order.
    sessions[3].modifiedAt = now.addSecs(-3600);
    sessions.removeAt(7);
    process.folder = QStringLiteral("/elsewhere");
    const BranchesScanner::Relinked later = relink();
    EXPECT_EQ(later.compared, 31);
    QStringList changed;
    for (const BranchesScanner::RowLinks& links : later.changed)
        changed.append(links.id);
    EXPECT_EQ(changed,
              (QStringList{r + QStringLiteral("|worktree|/r/w300"), r + QStringLiteral("|worktree|/r/w50"),
                           r + QStringLiteral("|worktree|/r/w700")}));
    EXPECT_EQ(worktreeRow(50).facts.runningProcesses, 0);
    EXPECT_TRUE(worktreeRow(300).sessions.lastActiveAt);
    EXPECT_FALSE(worktreeRow(300).facts.sessionActiveRecently);
    EXPECT_EQ(worktreeRow(700).sessions, WorkSessionSummary());
}

} // namespace
} // namespace tallix
