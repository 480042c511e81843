// The cleanup panel's texts and buttons, by the store's state and the picks: a run under
// way ranks first, then a waiting result, then a missing git, then the picks or the preview.
#include "core/cleanup/StorageActions.h"

#include "branches/BoardFixtures.h"

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;
using Kind = StorageActions::Button::Kind;
using Operation = BranchesStore::CleanupProgress::Operation;

BranchesStore::CleanupProgress progress(int completed, int total, bool stopping = false,
                                        Operation operation = Operation::clearing) {
    return {operation, completed, total, std::nullopt, stopping};
}

BranchesStore::ResultMessage result(int deleted, qint64 freed, const QString& text, bool problem = false,
                                    int undoable = 0) {
    BranchesStore::ResultMessage message;
    message.text = text;
    message.isProblem = problem;
    message.freedBytes = freed;
    message.deletedCount = deleted;
    for (int i = 0; i < undoable; ++i) {
        DeletionRecord record;
        record.displayName = QStringLiteral("r%1").arg(i);
        message.undoable.append(record);
    }
    return message;
}

WorkItem storageSafeItem(const QString& name, std::optional<qint64> total = std::nullopt, qint64 cache = 0,
                         double usedDaysAgo = 10) {
    ItemBuilder builder =
        ItemBuilder().branch(name).worktree("/w/" + name).merged().usedAt(daysAgo(usedDaysAgo));
    if (total)
        builder.size(*total, cache);
    return builder;
}

struct Case {
    const char* name;
    StorageActions panel;
    QString headline;
    QString detail;
    QList<std::pair<Kind, bool>> buttons; // kind, enabled
    std::optional<QString> problems = std::nullopt;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

StorageActions panel(CleanupState store, WorkRows safeToClear = {}, qint64 pickedBytes = 0,
                     qsizetype pickedCount = 0, bool reviewing = false,
                     std::optional<DiskSpace> previewDisk = std::nullopt) {
    StorageActions p;
    p.store = std::move(store);
    p.safeToClear = std::move(safeToClear);
    p.defaultPicks = ClearPicks(p.safeToClear, boardNow);
    p.pickedBytes = pickedBytes;
    p.pickedCount = pickedCount;
    p.isReviewing = reviewing;
    p.now = boardNow;
    p.previewDisk = previewDisk;
    return p;
}

CleanupState state(std::optional<BranchesStore::CleanupProgress> running = std::nullopt,
                   std::optional<BranchesStore::ResultMessage> message = std::nullopt,
                   std::optional<DiskSpace> disk = DiskSpace{1000000000, 250000000},
                   BranchesActivity activity = BranchesActivity::idle()) {
    CleanupState s;
    s.progress = running;
    s.result = message;
    s.disk = disk;
    s.isDeleting = running.has_value();
    s.activity = activity;
    return s;
}

class StorageActionsTest : public ::testing::TestWithParam<Case> {};

TEST_P(StorageActionsTest, SaysWhatFitsTheMoment) {
    const Case& c = GetParam();
    EXPECT_EQ(c.panel.headline(), c.headline);
    EXPECT_EQ(c.panel.detail(), c.detail);
    QList<std::pair<Kind, bool>> shown;
    for (const StorageActions::Button& button : c.panel.buttons())
        shown.append({button.kind, button.enabled});
    EXPECT_EQ(shown, c.buttons);
    EXPECT_EQ(c.panel.problems(), c.problems);
}

const QString checkedAgain =
    QStringLiteral("Each one is checked again just before it goes, and left alone if anything changed.");

INSTANTIATE_TEST_SUITE_P(
    Moments, StorageActionsTest,
    ::testing::Values(
        Case{"StoppingOutranksAnOldResult",
             panel(state(progress(2, 5, true), result(3, 100, "Deleted 3 items."))),
             "Stopping after the current item\u2026", checkedAgain, {{Kind::stop, false}}},
        Case{"TheLastRowIsTheOneInHand", panel(state(progress(5, 5))), "Clearing 5 of 5\u2026", checkedAgain,
             {{Kind::stop, true}}},
        Case{"ARestoreCannotBeStopped", panel(state(progress(0, 2, false, Operation::restoring))),
             "Restoring 1 of 2\u2026", checkedAgain, {{Kind::stop, false}}},
        Case{"OneClearedNothingFreed",
             panel(state(std::nullopt, result(1, 0, "Deleted a."), std::nullopt), {storageSafeItem("rest")}),
             "Cleared 1 item", "1 item cleared.", {{Kind::reviewRest, true}, {Kind::done, true}}},
        Case{"FreedWithUndo",
             panel(state(std::nullopt, result(2, 1500000, "Deleted 2 items.", false, 2))),
             "Freed about 1.5 MB",
             "2 items cleared. 250 MB free now. Undo brings back branches and folders, not caches or ignored files.",
             {{Kind::undo, true}, {Kind::done, true}}},
        Case{"ProblemLinesAfterTheFirst",
             panel(state(std::nullopt, result(1, 0, "Deleted a.\n\nb wasn't deleted. x\nc: y", true))),
             "Cleared 1 item", "1 item cleared. 250 MB free now.", {{Kind::done, true}}, "b wasn't deleted. x\nc: y"},
        Case{"ALogThatCouldNotBeWrittenIsAProblemLine",
             panel(state(std::nullopt,
                         result(1, 0,
                                QStringLiteral("Deleted a.\n") +
                                    QStringLiteral("Tallix couldn't save its record of what it cleared, so it can be "
                                                   "restored only until Tallix quits."),
                                true, 1))),
             "Cleared 1 item",
             "1 item cleared. 250 MB free now. Undo brings back branches and folders, not caches or ignored files.",
             {{Kind::undo, true}, {Kind::done, true}},
             "Tallix couldn't save its record of what it cleared, so it can be restored only until Tallix quits."},
        Case{"AOneLineProblemShowsNoProblems",
             panel(state(std::nullopt, result(1, 0, "Tallix couldn't save its record.", true))),
             "Cleared 1 item", "1 item cleared. 250 MB free now.", {{Kind::done, true}}},
        Case{"ARestoresResultIsNotShown",
             panel(state(std::nullopt, result(0, 0, "Restored.")), {storageSafeItem("a")}), "You can tidy 1 item",
             "250 MB free now. 1 merged or empty.", {{Kind::review, true}}},
        Case{"NoResultWhileReviewing",
             panel(state(std::nullopt, result(2, 10, "Deleted 2 items.")), {storageSafeItem("a")}, 0, 0, true),
             "Nothing ticked yet", "250 MB free now. 1 merged or empty.", {}},
        Case{"GitIsMissing",
             [] {
                 CleanupState s = state();
                 s.gitIsMissing = true;
                 return panel(s);
             }(),
             "Git isn't installed", "250 MB free now. Everything here is running or holds work worth a look.", {}},
        Case{"ReviewingTicked", panel(state(), {storageSafeItem("a"), storageSafeItem("b")}, 0, 2, true), "You can tidy 2 items",
             "250 MB free now. 2 merged or empty.", {}},
        Case{"EmptyLaneWhileReadingSessions",
             panel(state(std::nullopt, std::nullopt, std::nullopt, BranchesActivity::readingSessions())),
             "Reading your repositories\u2026", "Branches that are merged or empty show up here as they're checked.",
             {}},
        Case{"UnmeasuredRowsAreCounted",
             panel(state(std::nullopt, std::nullopt, std::nullopt), {storageSafeItem("a"), storageSafeItem("b"), storageSafeItem("c"), storageSafeItem("d")}),
             "You can tidy 4 items", "4 merged or empty.", {{Kind::review, true}}},
        Case{"PicksWithCacheWhileMeasuring",
             panel(state(std::nullopt, std::nullopt, DiskSpace{1000000000, 250000000},
                         BranchesActivity::measuring(1, 3)),
                   {storageSafeItem("a", 300000000, 100000000), storageSafeItem("b", 1000, 1000, 1)}, 300000000, 1),
             "You can free about 300 MB",
             "250 MB free now, about 550 MB after. 1 merged or empty, 100 MB of it cache a build makes again. "
             "Still measuring.",
             {{Kind::review, true}}},
        Case{"APreviewOfTheDefaultChoice",
             panel(state(std::nullopt, std::nullopt, DiskSpace{1000, 250}), {storageSafeItem("a", 150)}, 150, 1, false,
                   DiskSpace{1000, 400}),
             "About 400 bytes free after clearing", "60% used after, down from 75%. Preview of the default clear choice.",
             {{Kind::review, true}}},
        Case{"APreviewWithoutADiskCountsNothingUsed",
             panel(state(std::nullopt, std::nullopt, std::nullopt), {storageSafeItem("a", 150)}, 150, 1, false,
                   DiskSpace{1000, 400}),
             "About 400 bytes free after clearing", "60% used after, down from 0%. Preview of the default clear choice.",
             {{Kind::review, true}}},
        Case{"FoldersEarlierCleanupsCouldNotDeleteAreProblemLines",
             [] {
                 CleanupState s = state(std::nullopt, result(1, 30, "Deleted a.\nSome files of a couldn't be "
                                                                    "deleted. They are in /w/.tallix-removing-A.",
                                                             true));
                 s.result->leftovers = {QStringLiteral("/w/.tallix-removing-A")};
                 s.stuckRemovals = {QStringLiteral("/w/.tallix-removing-A"), QStringLiteral("/w/.tallix-removing-B")};
                 return panel(s);
             }(),
             "Freed about 30 bytes", "1 item cleared. 250 MB free now.", {{Kind::done, true}},
             "Some files of a couldn't be deleted. They are in /w/.tallix-removing-A.\nSome files of an earlier "
             "cleanup couldn't be deleted. They are in /w/.tallix-removing-B."},
        Case{"AFolderAnEarlierCleanupCouldNotDeleteWithoutAResult",
             [] {
                 CleanupState s = state();
                 s.stuckRemovals = {QStringLiteral("/w/.tallix-removing-B")};
                 return panel(s, {storageSafeItem("a")});
             }(),
             "You can tidy 1 item", "250 MB free now. 1 merged or empty.", {{Kind::review, true}},
             "Some files of an earlier cleanup couldn't be deleted. They are in /w/.tallix-removing-B."},
        Case{"AClearingRunDisablesTheReview",
             [] {
                 CleanupState s = state();
                 s.isDeleting = true;
                 return panel(s, {storageSafeItem("a")});
             }(),
             "You can tidy 1 item", "250 MB free now. 1 merged or empty.", {{Kind::review, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StorageActions, TheReviewButtonSaysHowManyAreSafe) {
    const StorageActions p =
        panel(state(), {storageSafeItem("a"), storageSafeItem("b"), storageSafeItem("c")});
    ASSERT_EQ(p.buttons().size(), 1);
    EXPECT_EQ(p.buttons().first().title, "Review and Clear\u2026");
    EXPECT_EQ(p.buttons().first().help, "Review all 3 safe items");
    EXPECT_TRUE(p.buttons().first().prominent);
}

} // namespace
} // namespace tallix
