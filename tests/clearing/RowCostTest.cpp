// What a worktree row costs the clearing beside its gits: one write of the deletion log, its save
// before its move, which carries what waits for the next write (the record saying a row before's
// branch went, a row's end); and two walks of the processes, right before its move and once moved.
// However many records the log holds, as each write is the whole log. A record saying a branch went
// is written alone only where no row of its batch is still to save.
#include "clearing/ClearingScene.h"

#include "core/branches/BranchesScanner.h"
#include "core/branches/ClearingRun.h"
#include "core/branches/DeletionLog.h"
#include "core/git/folderusers/FolderUsers.h"

#include <QDir>
#include <QScopeGuard>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>

namespace tallix {
namespace {

using namespace test;

std::atomic<int> rowCostWrites{0};
std::atomic<int> rowCostWalks{0};
std::atomic<int> rowCostAlone{0};
std::atomic<int> rowCostAloneWhileRowsToSave{0};

struct RowCost {
    const char* name;
    int earlierRecords; // in the log before the clearing
};

void PrintTo(const RowCost& cost, std::ostream* out) {
    *out << cost.name;
}

class RowCostTest : public ::testing::TestWithParam<RowCost> {};

TEST_P(RowCostTest, AWorktreeRowWritesTheLogOnceAndWalksTheProcessesTwice) {
    const RowCost& cost = GetParam();
    ClearingScene scene;
    scene.makeClone();
    const QStringList branches{QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w3"),
                               QStringLiteral("w4")};
    for (const QString& branch : branches)
        scene.mergedBranch(branch);
    scene.push(QStringLiteral("main"));
    QStringList ids;
    for (const QString& branch : branches) {
        // Settings to remove once the branch went, as an agent's pushed branch has them.
        scene.pushWithUpstream(branch);
        git(scene.app,
            {QStringLiteral("config"), QStringLiteral("branch.") + branch + QStringLiteral(".description"),
             QStringLiteral("What ") + branch + QStringLiteral(" was for")});
        scene.addWorktree(scene.root + u'/' + branch, branch);
        ids.append(item(scene.repository, "worktree", scene.root + u'/' + branch));
    }
    QList<DeletionRecord> earlier;
    for (int i = 0; i < cost.earlierRecords; ++i) {
        DeletionRecord record;
        record.id = QUuid::createUuid();
        record.repositoryDirectory = scene.repository;
        record.repositoryName = QStringLiteral("app");
        record.displayName = QStringLiteral("agent/earlier-%1").arg(i);
        record.branch = record.displayName;
        record.tip = QString::fromLatin1(QByteArray::number(i + 1, 16).rightJustified(40, '0'));
        record.branchWasDeleted = true;
        record.deletedAt = scene.clock->now();
        earlier.append(record);
    }
    QDir().mkpath(scene.support);
    writeFile(scene.logFile, DeletionLog::encoded(earlier));
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, ids);
    ASSERT_EQ(reviewed.size(), branches.size());

    rowCostWrites = 0;
    rowCostWalks = 0;
    rowCostAlone = 0;
    rowCostAloneWhileRowsToSave = 0;
    DeletionLog::writeWatch = [](qint64) { ++rowCostWrites; };
    FolderUsers::walkWatch = [] { ++rowCostWalks; };
    ClearingRun::aloneWatch = [](bool rowsToSave) {
        ++rowCostAlone;
        if (rowsToSave)
            ++rowCostAloneWhileRowsToSave;
    };
    const auto unwatched = qScopeGuard([] {
        DeletionLog::writeWatch = nullptr;
        FolderUsers::walkWatch = nullptr;
        ClearingRun::aloneWatch = nullptr;
    });
    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    await(scanner.removalsDone());

    ASSERT_EQ(clearing.outcomes.size(), branches.size());
    for (const DeletionOutcome& outcome : clearing.outcomes) {
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
        ASSERT_TRUE(outcome.record());
        EXPECT_EQ(outcome.record()->settings.value_or(QList<BranchSetting>()).size(), 3);
    }
    for (const QString& branch : branches)
        EXPECT_FALSE(scene.hasBranch(branch));
    EXPECT_FALSE(
        git(scene.app, {QStringLiteral("config"), QStringLiteral("--local"), QStringLiteral("--list")})
            .contains("branch.w"));
    const std::optional<QList<DeletionRecord>> log = scene.logOnDisk();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->size(), cost.earlierRecords + branches.size());
    // Each row's save; the records saying a branch went that no save came after (the last row's at
    // least), each alone; and the run's last write, which carries the last row's end.
    EXPECT_EQ(rowCostAloneWhileRowsToSave.load(), 0);
    EXPECT_GE(rowCostAlone.load(), 1);
    EXPECT_LE(rowCostWrites.load(), branches.size() + rowCostAlone.load() + 1);
    EXPECT_EQ(rowCostWalks.load(), 2 * branches.size());
}

INSTANTIATE_TEST_SUITE_P(Rows, RowCostTest,
                         ::testing::Values(RowCost{"BesideAnEmptyLog", 0}, RowCost{"BesideALongLog", 400}),
                         [](const ::testing::TestParamInfo<RowCost>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tallix
