// Every text that says a count says one in the singular: a table of each at one and at two.
#include "core/branches/ClearGroup.h"
#include "core/branches/ClearSelection.h"
#include "core/cleanup/CleanupProgressText.h"
#include "core/cleanup/ClearReviewText.h"
#include "core/cleanup/DeleteReviewText.h"
#include "core/cleanup/StorageActions.h"
#include "core/cleanup/StorageCleanup.h"
#include "core/format/Formatting.h"

#include "branches/BoardFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace tallix {
namespace {

using namespace test;

CleanupState running(int total) {
    CleanupState state;
    state.progress = BranchesStore::CleanupProgress{BranchesStore::CleanupProgress::Operation::clearing, 0,
                                                    total, std::nullopt, false};
    state.isDeleting = true;
    return state;
}

WorkRows safeItems(int count) {
    QList<WorkItem> items;
    for (int i = 0; i < count; ++i)
        items.append(ItemBuilder()
                         .branch(QStringLiteral("b") + QString::number(i))
                         .worktree(QStringLiteral("/w/b") + QString::number(i))
                         .merged()
                         .usedAt(daysAgo(10)));
    return items;
}

struct CountCase {
    const char* name;
    std::function<QString(int)> text;
    const char* one;
    const char* two;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class CountTextTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountTextTest, OneIsSingular) {
    EXPECT_EQ(GetParam().text(1), QString::fromUtf8(GetParam().one));
    EXPECT_EQ(GetParam().text(2), QString::fromUtf8(GetParam().two));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CountTextTest,
    ::testing::Values(
        CountCase{"Counted", [](int n) { return Formatting::counted(n, "item", "items"); }, "1 item",
                  "2 items"},
        CountCase{"QuietGroupCard", [](int n) { return ClearGroupText::cardTitle(ClearGroup::quiet, n); },
                  "1 merged or empty folder", "2 merged or empty folders"},
        CountCase{"BranchesGroupCard",
                  [](int n) { return ClearGroupText::cardTitle(ClearGroup::branches, n); },
                  "1 merged branch with no folder", "2 merged branches with no folder"},
        CountCase{"RecordsGroupCard", [](int n) { return ClearGroupText::cardTitle(ClearGroup::records, n); },
                  "1 leftover record", "2 leftover records"},
        CountCase{"RecentGroupCard", [](int n) { return ClearGroupText::cardTitle(ClearGroup::recent, n); },
                  "1 merged, but used in the last 3 days", "2 merged, but used in the last 3 days"},
        CountCase{"ReviewGroupLine",
                  [](int n) { return ClearReviewText::groupTitleLine(ClearGroup::quiet, n); },
                  "1 merged or empty folder", "2 merged or empty folders"},
        CountCase{"ClearButton", [](int n) { return ClearReviewText::clearButton(n); }, "Clear 1 Item",
                  "Clear 2 Items"},
        CountCase{"ReviewHeadline", [](int n) { return ClearReviewText::headline(0, n); }, "Tidy 1 item",
                  "Tidy 2 items"},
        CountCase{"DeleteTitle", [](int n) { return DeleteReviewText::title(n); }, "Delete this?",
                  "Delete these 2 items?"},
        CountCase{"SheetProgress", [](int n) { return CleanupProgressText{running(n)}.countLine(); },
                  "0 of 1 item processed", "0 of 2 items processed"},
        CountCase{"StorageSummaryProgress",
                  [](int n) { return StorageCleanupSummary::summary(running(n), {}, ClearPicks()); },
                  "0 of 1 item processed", "0 of 2 items processed"},
        CountCase{"ReviewButtonHelp",
                  [](int n) {
                      StorageActions actions;
                      actions.safeToClear = safeItems(n);
                      actions.now = boardNow;
                      return actions.buttons().value(0).help;
                  },
                  "Review the 1 safe item", "Review all 2 safe items"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tallix
