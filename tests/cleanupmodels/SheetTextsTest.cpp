// The texts of the clear and delete reviews, the cleanup sheet's state table and the
// Recently Deleted list.
#include "core/branches/BranchesPresentation.h"
#include "core/branches/ClearSelection.h"
#include "core/cleanup/CleanupProgressText.h"
#include "core/cleanup/ClearReviewText.h"
#include "core/cleanup/ClearReviewTicks.h"
#include "core/cleanup/DeleteReviewText.h"
#include "core/cleanup/RecentlyDeletedText.h"

#include "branches/BoardFixtures.h"

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;
using Control = CleanupProgressText::Control;
using Body = CleanupProgressText::Body;
using Operation = BranchesStore::CleanupProgress::Operation;

TEST(ClearReviewText, HeadlineButtonAndDiskLine) {
    EXPECT_EQ(ClearReviewText::headline(1200000000, 3), "Free about 1.2 GB");
    EXPECT_EQ(ClearReviewText::headline(0, 1), "Tidy 1 item");
    EXPECT_EQ(ClearReviewText::headline(0, 2), "Tidy 2 items");
    EXPECT_EQ(ClearReviewText::headline(0, 0), "Nothing ticked yet");
    EXPECT_EQ(ClearReviewText::clearButton(1), "Clear 1 Item");
    EXPECT_EQ(ClearReviewText::clearButton(0), "Clear 0 Items");
    EXPECT_EQ(ClearReviewText::clearButton(12), "Clear 12 Items");
    EXPECT_EQ(ClearReviewText::diskLine(std::nullopt, 5), std::nullopt);
    EXPECT_EQ(ClearReviewText::diskLine(DiskSpace{1000000000, 250000000}, 50000000),
              "250 MB free now, about 300 MB after.");
    EXPECT_EQ(ClearReviewText::groupSize(0), "No space");
    EXPECT_EQ(ClearReviewText::groupSize(2000), "2 KB");
    EXPECT_EQ(ClearReviewText::foldLabel(false, 3), "Show the 3");
    EXPECT_EQ(ClearReviewText::foldLabel(true, 3), "Hide the 3");
    EXPECT_EQ(ClearReviewText::groupTitleLine(ClearGroup::quiet, 1), "1 merged or empty folder");
}

TEST(ClearReviewText, GroupsListTheLargestFirstThenById) {
    const WorkItem big = ItemBuilder().branch("big").worktree("/w/big").merged().usedAt(daysAgo(9)).size(900);
    const WorkItem b = ItemBuilder().branch("b").worktree("/w/b").merged().usedAt(daysAgo(9)).size(100);
    const WorkItem a = ItemBuilder().branch("a").worktree("/w/a").merged().usedAt(daysAgo(9)).size(100);
    const WorkItem unmeasured = ItemBuilder().branch("u").worktree("/w/u").merged().usedAt(daysAgo(9));
    const WorkItem recent = ItemBuilder().branch("r").worktree("/w/r").merged().usedAt(daysAgo(1)).size(5000);
    const QList<WorkItem> items{unmeasured, b, recent, a, big};
    QStringList order;
    for (const WorkItem& item :
         ClearReviewText::listingOrder(ClearReviewText::groupItems(items, ClearGroup::quiet, boardNow)))
        order.append(*item.branch);
    EXPECT_EQ(order, (QStringList{"big", "a", "b", "u"}));
    EXPECT_EQ(ClearReviewText::groupTotal(ClearReviewText::groupItems(items, ClearGroup::quiet, boardNow)),
              1100);
    EXPECT_EQ(ClearReviewText::groupItems(items, ClearGroup::recent, boardNow).size(), 1);
    // The same order for rows given by their places in a list.
    const WorkRows rows(items);
    QStringList byPlace;
    QStringList listedIds;
    for (const qsizetype place : ClearReviewText::listingOrder(rows, {0, 1, 3, 4}, &listedIds))
        byPlace.append(*rows.at(place).branch);
    EXPECT_EQ(byPlace, order);
    EXPECT_EQ(listedIds, (QStringList{big.id, a.id, b.id, unmeasured.id}));
}

// Rows of every clear group, sized as a hostile or half-read folder can be too.
struct ReviewRows {
    QList<WorkItem> items{
        ItemBuilder().branch("big").worktree("/w/big").merged().usedAt(daysAgo(9)).size(900),
        ItemBuilder().branch("plain").merged().usedAt(daysAgo(9)),
        ItemBuilder().branch("recent").worktree("/w/recent").merged().usedAt(daysAgo(1)).size(5000),
        ItemBuilder().branch("gone").worktree("/w/gone").gone().merged().usedAt(daysAgo(1)),
        ItemBuilder().branch("unmeasured").worktree("/w/u").merged().usedAt(daysAgo(9)),
        ItemBuilder().branch("negative").worktree("/w/n").merged().usedAt(daysAgo(9)).size(-70),
        ItemBuilder().branch("late").worktree("/w/late").merged().usedAt(boardNow.addSecs(60)).size(30),
        ItemBuilder().branch("other").merged().usedAt(daysAgo(2)),
    };
};

// What a selection of the same rows says of them, read from the lists as the sheet once read them.
void expectAsSelection(const ClearReviewTicks& ticks, const ClearSelection& selection, const char* step) {
    SCOPED_TRACE(step);
    const WorkRows& rows = ticks.rows();
    EXPECT_EQ(ids(ticks.ticked()), ids(selection.chosenItems(rows)));
    EXPECT_EQ(ticks.tickedRows(), selection.chosenItems(rows).size());
    EXPECT_EQ(ticks.tickedBytes(), selection.bytes(rows));
    for (qsizetype place = 0; place < rows.size(); ++place)
        EXPECT_EQ(ticks.isTicked(place), selection.chosen.contains(rows.at(place).id)) << place;
    for (const ClearGroup group : allClearGroups)
        EXPECT_EQ(ticks.state(group), selection.state(ClearReviewText::groupItems(rows, group, boardNow)))
            << rawValue(group).toStdString();
}

TEST(ClearReviewTicks, OneReadGivesEachGroupItsRowsSizeAndTicksAsTheListsDo) {
    const WorkRows rows(ReviewRows().items);
    ClearSelection named;
    named.chosen = {rows.at(0).id, rows.at(2).id, rows.at(5).id, QStringLiteral("/elsewhere|branch|x")};
    struct Start {
        const char* name;
        ClearReviewTicks::Start start;
        ClearSelection selection;
    };
    const QList<Start> starts{
        {"defaults", ClearReviewTicks::Start(), ClearSelection(rows, boardNow)},
        {"named", named, named},
        {"quiet", ClearReviewTicks::Start(ClearGroup::quiet), ClearSelection()},
        {"recent", ClearReviewTicks::Start(ClearGroup::recent), ClearSelection()},
    };
    for (Start start : starts) {
        if (start.start.only)
            start.selection.set(ClearReviewText::groupItems(rows, *start.start.only, boardNow), true);
        const ClearReviewTicks ticks(rows, start.start, boardNow);
        QList<ClearGroup> groups;
        for (const ClearGroup group : allClearGroups) {
            const WorkRows listed = ClearReviewText::groupItems(rows, group, boardNow);
            if (!listed.isEmpty())
                groups.append(group);
            QStringList placed;
            for (const qsizetype place : ticks.places(group))
                placed.append(rows.at(place).id);
            EXPECT_EQ(placed, ids(listed)) << start.name;
            EXPECT_EQ(ticks.count(group), listed.size()) << start.name;
            EXPECT_EQ(ticks.total(group), ClearReviewText::groupTotal(listed)) << start.name;
        }
        EXPECT_EQ(ticks.groups(), groups) << start.name;
        expectAsSelection(ticks, start.selection, start.name);
    }
}

TEST(ClearReviewTicks, TicksChangedKeepTheCountsALookAtTheRowsWouldGive) {
    const WorkRows rows(ReviewRows().items);
    ClearReviewTicks ticks(rows, ClearReviewTicks::Start(), boardNow);
    ClearSelection selection(rows, boardNow);
    const auto tick = [&](qsizetype place, bool ticked) {
        ticks.set(place, ticked);
        selection.set(WorkRows(QList<WorkItem>{rows.at(place)}), ticked);
    };
    const auto tickGroup = [&](ClearGroup group, bool ticked) {
        ticks.setGroup(group, ticked);
        selection.set(ClearReviewText::groupItems(rows, group, boardNow), ticked);
    };
    tick(0, false);
    expectAsSelection(ticks, selection, "a row unticked");
    tick(0, false);
    expectAsSelection(ticks, selection, "unticked again: nothing counted twice");
    tick(2, true);
    expectAsSelection(ticks, selection, "a recent row ticked");
    tickGroup(ClearGroup::recent, true);
    expectAsSelection(ticks, selection, "its group ticked whole");
    tickGroup(ClearGroup::quiet, false);
    expectAsSelection(ticks, selection, "a group unticked");
    tick(5, true);
    tickGroup(ClearGroup::records, false);
    expectAsSelection(ticks, selection, "a negative size ticked, another group unticked");
    tickGroup(ClearGroup::quiet, true);
    tickGroup(ClearGroup::branches, true);
    tickGroup(ClearGroup::records, true);
    expectAsSelection(ticks, selection, "everything ticked");
    EXPECT_EQ(ticks.tickedRows(), rows.size());
}

TEST(ClearReviewText, RemovalTextJoinsWhatIsKnown) {
    const WorkItem full =
        ItemBuilder().branch("fix-login").worktree("/w/fix").merged().usedAt(daysAgo(3)).size(1200000000);
    EXPECT_EQ(
        ClearReviewText::removalText(full, boardNow),
        "fix-login \u00b7 removes the folder and the local branch \u00b7 1.2 GB \u00b7 used 3 days ago");
    WorkItem partlyRead = full;
    partlyRead.size->isPartial = true;
    EXPECT_EQ(ClearReviewText::removalText(partlyRead, boardNow),
              "fix-login \u00b7 removes the folder and the local branch \u00b7 at least 1.2 GB \u00b7 used 3 "
              "days ago");
    const WorkItem bare = ItemBuilder().noBranch().worktree("/w/detached").merged();
    EXPECT_EQ(ClearReviewText::removalText(bare, boardNow), "No branch \u00b7 removes the folder");
}

TEST(DeleteReviewText, TitlesButtonsAndRemoval) {
    EXPECT_EQ(DeleteReviewText::title(1), "Delete this?");
    EXPECT_EQ(DeleteReviewText::title(0), "Delete these 0 items?");
    EXPECT_EQ(DeleteReviewText::title(5), "Delete these 5 items?");
    EXPECT_EQ(DeleteReviewText::deleteButton(0), "Delete");
    EXPECT_EQ(DeleteReviewText::deleteButton(1), "Delete");
    EXPECT_EQ(DeleteReviewText::deleteButton(2), "Delete 2 Items");

    EXPECT_EQ(
        DeleteReviewText::removalText(ItemBuilder().branch("f").worktree("/w/f").merged().size(1200000000)),
        "Removes the folder and the local branch, freeing about 1.2 GB.");
    EXPECT_EQ(DeleteReviewText::removalText(ItemBuilder().branch("f").worktree("/w/f").merged().size(0)),
              "Removes the folder and the local branch.");
    WorkItem partlyRead = ItemBuilder().branch("f").worktree("/w/f").merged().size(1200000000);
    partlyRead.size->isPartial = true;
    EXPECT_EQ(DeleteReviewText::removalText(partlyRead),
              "Removes the folder and the local branch, freeing at least 1.2 GB.");
    EXPECT_EQ(DeleteReviewText::removalText(ItemBuilder().branch("g").worktree("/w/g").gone().merged()),
              "Removes the worktree record.");
    EXPECT_EQ(DeleteReviewText::removalText(ItemBuilder().branch("b").merged()), "Removes the local branch.");
}

TEST(DeleteReviewText, ARowWithAnyCautionStartsUnticked) {
    const WorkItem plain = ItemBuilder().branch("plain").merged().usedAt(daysAgo(9));
    const WorkItem recent = ItemBuilder().branch("recent").merged().usedAt(daysAgo(1));
    const WorkItem lost = ItemBuilder()
                              .branch("lost")
                              .worktree("/w/lost")
                              .merged()
                              .usedAt(daysAgo(9))
                              .ignored({"a", "b", "c", "d", "e", ".env"});
    EXPECT_EQ(DeleteReviewText::startTicks({plain, recent, lost}, boardNow), QSet<QString>{plain.id});
}

CleanupState running(Operation operation, int completed, int total, bool stopping = false,
                     std::optional<QString> name = std::nullopt) {
    CleanupState s;
    s.progress = BranchesStore::CleanupProgress{operation, completed, total, name, stopping};
    s.isDeleting = true;
    return s;
}

CleanupState finished(bool problem, qint64 freed, int undoable, bool deleting = false) {
    CleanupState s;
    s.result = BranchesStore::ResultMessage{};
    s.result->isProblem = problem;
    s.result->freedBytes = freed;
    s.result->undoable = QList<DeletionRecord>(undoable);
    s.isDeleting = deleting;
    return s;
}

struct SheetCase {
    const char* name;
    CleanupState state;
    const char* title;
    Body body;
    std::optional<CleanupProgressText::Button> first;
    CleanupProgressText::Button last;
};

void PrintTo(const SheetCase& c, std::ostream* os) {
    *os << c.name;
}

class CleanupSheetTest : public ::testing::TestWithParam<SheetCase> {};

TEST_P(CleanupSheetTest, FollowsTheStore) {
    const CleanupProgressText sheet{GetParam().state};
    EXPECT_EQ(sheet.title(), QString::fromUtf8(GetParam().title));
    EXPECT_EQ(sheet.body(), GetParam().body);
    EXPECT_EQ(sheet.firstButton(), GetParam().first);
    EXPECT_EQ(sheet.lastButton(), GetParam().last);
}

const CleanupProgressText::Button hide{Control::hide, "Hide", true};
const CleanupProgressText::Button done{Control::done, "Done", true};

INSTANTIATE_TEST_SUITE_P(
    States, CleanupSheetTest,
    ::testing::Values(
        SheetCase{"Clearing", running(Operation::clearing, 1, 3), "Cleanup", Body::progress,
                  CleanupProgressText::Button{Control::stop, "Stop After Current Item", true}, hide},
        SheetCase{"Stopping", running(Operation::clearing, 1, 3, true), "Cleanup", Body::progress,
                  CleanupProgressText::Button{Control::stop, "Stopping\u2026", false}, hide},
        SheetCase{"Restoring", running(Operation::restoring, 0, 2), "Restoring Items", Body::progress,
                  std::nullopt, hide},
        SheetCase{"ResultToRestore", finished(false, 10, 2), "Cleanup", Body::result,
                  CleanupProgressText::Button{Control::restore, "Restore Cleared Items", true}, done},
        SheetCase{"RestoreWaitsForARun", finished(false, 10, 2, true), "Cleanup", Body::result,
                  CleanupProgressText::Button{Control::restore, "Restore Cleared Items", false}, done},
        SheetCase{"ResultWithNothingToRestore", finished(true, 0, 0), "Cleanup", Body::result, std::nullopt,
                  done},
        SheetCase{"Neither", CleanupState(), "Cleanup", Body::idle, std::nullopt, done}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CleanupSheetText, ProgressAndResultLines) {
    const CleanupProgressText empty{running(Operation::clearing, 0, 0)};
    EXPECT_EQ(empty.barTotal(), 1);
    EXPECT_EQ(empty.countLine(), "0 of 0 items processed");
    EXPECT_EQ(empty.nameLine(), "Preparing\u2026");
    EXPECT_EQ(empty.progressLabel(), "Clearing reviewed items");
    EXPECT_EQ(empty.progressSymbol(), "sparkles");

    const CleanupProgressText stopping{running(Operation::clearing, 2, 5, true, QStringLiteral("fix-login"))};
    EXPECT_EQ(stopping.progressLabel(), "Stopping after the current item");
    EXPECT_EQ(stopping.progressSymbol(), "sparkles");
    EXPECT_EQ(stopping.nameLine(), "fix-login");
    EXPECT_EQ(stopping.barValue(), 2);
    EXPECT_EQ(stopping.barTotal(), 5);

    const CleanupProgressText restoring{running(Operation::restoring, 0, 1)};
    EXPECT_EQ(restoring.progressLabel(), "Restoring items");
    EXPECT_EQ(restoring.progressSymbol(), "arrow.uturn.backward");

    const CleanupProgressText problem{finished(true, 0, 0)};
    EXPECT_EQ(problem.resultLabel(), "Needs attention");
    EXPECT_EQ(problem.resultSymbol(), "exclamationmark.triangle");
    EXPECT_EQ(problem.freedLine(), std::nullopt);
    EXPECT_FALSE(problem.showsRestorationNote());
    const CleanupProgressText freed{finished(false, 1500000, 1)};
    EXPECT_EQ(freed.resultLabel(), "Operation complete");
    EXPECT_EQ(freed.resultSymbol(), "checkmark.circle");
    EXPECT_EQ(freed.freedLine(), "Freed about 1.5 MB");
    EXPECT_TRUE(freed.showsRestorationNote());
}

DeletionRecord deletedAgo(const QString& name, qint64 seconds) {
    DeletionRecord record;
    record.displayName = name;
    record.repositoryName = QStringLiteral("app");
    record.branch = name;
    record.branchWasDeleted = true;
    record.tip = QStringLiteral("abc");
    record.deletedAt = boardNow.addSecs(-seconds);
    return record;
}

TEST(RecentlyDeleted, ListsWhatIsRestorableForTwoWeeksAndAnUnfinishedRestoreUntilItIsDone) {
    const QList<DeletionRecord> records{deletedAgo("young", 13 * 86400 + 23 * 3600),
                                        deletedAgo("old", 14 * 86400)};
    const QList<DeletionRecord> restorable = BranchesPresentation::restorable(records, boardNow);
    ASSERT_EQ(restorable.size(), 1);
    EXPECT_EQ(restorable.first().displayName, "young");
    EXPECT_EQ(RecentlyDeletedText::label(restorable.size()), "Recently Deleted (1)");
    EXPECT_EQ(RecentlyDeletedText::label(0), "Recently Deleted");
    EXPECT_EQ(RecentlyDeletedText::caption(deletedAgo("a", 7200), boardNow), "app \u00b7 2 hours ago");
    EXPECT_EQ(RecentlyDeletedText::restoreName(deletedAgo("fix-login", 1)), "Restore fix-login");

    // A restore that could not be finished is said under its row until one finishes it, however old.
    DeletionRecord unfinished = deletedAgo("half", 30 * 86400);
    unfinished.restoring = true;
    unfinished.unfinishedBecause =
        QStringLiteral("The branch is back. Git couldn't restore the folder: fatal: x");
    EXPECT_EQ(BranchesPresentation::restorable({unfinished}, boardNow), QList<DeletionRecord>{unfinished});
    EXPECT_EQ(RecentlyDeletedText::unfinished(unfinished),
              "Its restore isn't finished. The branch is back. Git couldn't restore the folder: fatal: x");
    EXPECT_EQ(RecentlyDeletedText::unfinished(deletedAgo("a", 1)), std::nullopt);

    // What the clearing of a worktree could not keep of its own is named under its row.
    DeletionRecord partly = deletedAgo("own", 1);
    partly.worktreePath = QStringLiteral("/w/own");
    partly.worktreeFilesNotKept = {QStringLiteral("config.worktree")};
    EXPECT_EQ(RecentlyDeletedText::notBroughtBack(partly),
              "Tallix couldn't keep its config.worktree, so Restore doesn't bring it back.");
    partly.worktreeFilesNotKept.append(QStringLiteral("info/sparse-checkout"));
    EXPECT_EQ(RecentlyDeletedText::notBroughtBack(partly),
              "Tallix couldn't keep its config.worktree and "
              "info/sparse-checkout, so Restore doesn't bring them back.");
    EXPECT_EQ(RecentlyDeletedText::notBroughtBack(deletedAgo("a", 1)), std::nullopt);

    EXPECT_EQ(RecentlyDeletedText::topButton(CleanupState()), std::nullopt);
    EXPECT_EQ(RecentlyDeletedText::topButton(finished(false, 0, 0)), "View Cleanup Result\u2026");
    EXPECT_EQ(RecentlyDeletedText::topButton(running(Operation::restoring, 0, 1)),
              "Show Cleanup Progress\u2026");
}

} // namespace
} // namespace tallix
