// The storage paperweight: the folders split into build cache and the rest, the tools, the
// rest of the used disk, a previewed clean-up, and the fitting of measured amounts to the
// used space.
#include "core/paperweights/PaperweightData.h"

#include "branches/BoardFixtures.h"

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;

namespace {

struct FitCase {
    const char* name;
    QList<qint64> amounts;
    qint64 limit;
    QList<qint64> expected;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, ScalesDownToExactlyTheLimit) {
    EXPECT_EQ(PaperweightData::bounded(GetParam().amounts, GetParam().limit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Amounts, FitTest,
    ::testing::Values(FitCase{"SharesTruncated", {5, 0, 5}, 4, {2, 0, 2}},
                      FitCase{"RemainderToTheLast", {1, 1, 1}, 2, {0, 0, 2}},
                      FitCase{"NegativeIsZero", {-1, 7}, 3, {0, 3}},
                      FitCase{"UnderTheLimitUnchanged", {3, 3}, 10, {3, 3}}, FitCase{"Empty", {}, 10, {}},
                      FitCase{"NegativeLimitIsZero", {4, 4}, -5, {0, 0}},
                      FitCase{"HugeAmounts",
                              {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()},
                              100,
                              {50, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

BranchesBoard boardOf(QList<WorkItem> items) {
    return BranchesBoard::make(snapshot({}, std::move(items)), QString(), std::nullopt, boardNow);
}

WorkItem folder(const QString& name, qint64 total, qint64 cache) {
    return ItemBuilder().branch(name).worktree("/w/" + name).merged().usedAt(daysAgo(10)).size(total, cache);
}

ToolStorageEntry tool(qint64 bytes) {
    ToolStorageEntry entry;
    entry.name = QStringLiteral("tool");
    entry.bytes = bytes;
    return entry;
}

QMap<QString, qint64> amounts(const PaperweightConfiguration& configuration) {
    QMap<QString, qint64> map;
    for (const PaperweightLayer& layer : configuration.layers)
        map.insert(layer.id, layer.bytes);
    return map;
}

QStringList order(const PaperweightConfiguration& configuration) {
    QStringList ids;
    for (const PaperweightLayer& layer : configuration.layers)
        ids.append(layer.id);
    return ids;
}

TEST(StoragePaperweight, FoldersSplitIntoCacheAndWorktreesUnderTheRestOfTheDisk) {
    const BranchesBoard board = boardOf({folder("a", 100, 30), folder("b", 50, 80)});
    const PaperweightConfiguration storage =
        PaperweightData::storage(DiskSpace{10000, 4000}, board, {tool(200)}, false, 0, 0);
    EXPECT_EQ(order(storage), (QStringList{"other", "tool", "cache", "wt"}));
    // b's cache exceeds its total: all of it is cache.
    EXPECT_EQ(
        amounts(storage),
        (QMap<QString, qint64>{{"other", 6000 - 200 - 80 - 70}, {"tool", 200}, {"cache", 80}, {"wt", 70}}));
    EXPECT_EQ(storage.capacityBytes, 10000);
    EXPECT_EQ(storage.freeBytes, 4000);
    EXPECT_EQ(storage.measuredBytes, 350);
    EXPECT_FALSE(storage.allocationIsEstimated);
    EXPECT_EQ(storage.layers[0].title, "System and apps");
    for (const PaperweightLayer& layer : storage.layers)
        EXPECT_FALSE(layer.isMeasuring) << layer.id.toStdString();
}

TEST(StoragePaperweight, WithoutADiskNothingIsFitted) {
    const PaperweightConfiguration storage =
        PaperweightData::storage(std::nullopt, boardOf({folder("a", 100, 30)}), {tool(200)}, true, 50, 10);
    EXPECT_EQ(storage.capacityBytes, 0);
    EXPECT_FALSE(storage.freeBytes);
    EXPECT_EQ(amounts(storage),
              (QMap<QString, qint64>{{"other", 0}, {"tool", 200}, {"cache", 30}, {"wt", 70}}));
    EXPECT_TRUE(storage.layers[0].isMeasuring) << "the rest of an unknown disk";
    EXPECT_TRUE(storage.layers[1].isMeasuring) << "the caller's tool measurement";
    EXPECT_FALSE(storage.allocationIsEstimated);
}

TEST(StoragePaperweight, MoreMeasuredThanUsedIsScaledToTheUsedSpace) {
    const PaperweightConfiguration storage = PaperweightData::storage(
        DiskSpace{1000, 900}, boardOf({folder("a", 100, 0)}), {tool(100)}, false, 0, 0);
    EXPECT_EQ(amounts(storage),
              (QMap<QString, qint64>{{"other", 0}, {"tool", 50}, {"cache", 0}, {"wt", 50}}));
    EXPECT_TRUE(storage.allocationIsEstimated);
    EXPECT_EQ(storage.measuredBytes, 200);
}

TEST(StoragePaperweight, APreviewedCleanUpLeavesCacheAndWorktreesAndShowsAsFree) {
    const BranchesBoard board = boardOf({folder("a", 100, 40)});
    const PaperweightConfiguration storage =
        PaperweightData::storage(DiskSpace{10000, 9000}, board, {}, false, 10, 4);
    EXPECT_EQ(amounts(storage).value("cache"), 36);
    EXPECT_EQ(amounts(storage).value("wt"), 54);
    EXPECT_EQ(storage.freeBytes, 9010);

    // Freeing more than is used is cut to the used space; never beyond the capacity.
    const PaperweightConfiguration all =
        PaperweightData::storage(DiskSpace{1000, 900}, board, {}, false, 5000, 5000);
    EXPECT_EQ(all.freeBytes, 1000);
    EXPECT_EQ(all.usedBytes(), 0);
}

TEST(StoragePaperweight, UnmeasuredFoldersAndRowsBeingCheckedMeasure) {
    const WorkItem unmeasured = ItemBuilder().branch("u").worktree("/w/u").merged().usedAt(daysAgo(10));
    const PaperweightConfiguration storage =
        PaperweightData::storage(DiskSpace{1000, 500}, boardOf({unmeasured}), {}, false, 0, 0);
    EXPECT_TRUE(storage.layers[2].isMeasuring);
    EXPECT_TRUE(storage.layers[3].isMeasuring);
    EXPECT_FALSE(storage.layers[0].isMeasuring);

    const WorkItem checking = ItemBuilder().branch("c").worktree("/w/c").checking();
    const PaperweightConfiguration still =
        PaperweightData::storage(DiskSpace{1000, 500}, boardOf({checking}), {}, false, 0, 0);
    EXPECT_TRUE(still.layers[3].isMeasuring) << "a row still being checked";
}

// The build cache and worktrees layers say what their rows say: "Measuring…" only while a size
// may still come, else a floor of what was measured, or "Size not read" when nothing was; and that
// their amount is from an earlier measurement where a folder's is.
TEST(StoragePaperweight, FolderLayersSayWhatTheirRowsSay) {
    const auto sizeUnread = [](const char* name) {
        WorkItem item =
            ItemBuilder().branch(name).worktree(QStringLiteral("/w/") + name).merged().usedAt(daysAgo(10));
        item.facts.sizeUnread = true;
        return item;
    };
    WorkItem partial = folder("p", 100, 30);
    partial.size->isPartial = true;
    const WorkItem unmeasured = ItemBuilder().branch("u").worktree("/w/u").merged().usedAt(daysAgo(10));
    const WorkItem timedOut =
        ItemBuilder().branch("t").worktree("/w/t").merged().usedAt(daysAgo(10)).gitTimedOut();
    WorkItem earlier = folder("e", 100, 10);
    earlier.facts.sizeUnread = true;
    struct Case {
        const char* name;
        QList<WorkItem> rows;
        QString cache;
        QString worktrees;
    };
    const QList<Case> cases = {
        {"all measured", {folder("a", 100, 30)}, "30 bytes", "70 bytes"},
        {"a size not read alone", {sizeUnread("n")}, "Size not read", "Size not read"},
        {"a size not read beside a measured one",
         {folder("a", 100, 30), sizeUnread("n")},
         "At least 30 bytes",
         "At least 70 bytes"},
        {"git given up on", {timedOut}, "Size not read", "Size not read"},
        {"a folder read in part", {partial}, "At least 30 bytes", "At least 70 bytes"},
        {"one still to measure beside one not read",
         {unmeasured, sizeUnread("n")},
         "Measuring…",
         "Measuring…"},
        {"a size measured earlier, as its folder could not be measured again",
         {folder("a", 100, 30), earlier},
         "Last measured 40 bytes",
         "Last measured 160 bytes"},
        {"a size measured earlier beside one not read",
         {earlier, sizeUnread("n")},
         "Last measured at least 10 bytes",
         "Last measured at least 90 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PaperweightConfiguration storage =
            PaperweightData::storage(DiskSpace{10000, 5000}, boardOf(c.rows), {}, false, 0, 0);
        ASSERT_EQ(order(storage), (QStringList{"other", "tool", "cache", "wt"}));
        EXPECT_EQ(storage.layers[2].amountText(), c.cache);
        EXPECT_EQ(storage.layers[3].amountText(), c.worktrees);
    }
}

} // namespace
