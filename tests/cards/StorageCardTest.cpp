#include "ui/cards/StorageCard.h"
#include "ui/cards/CardLabel.h"
#include "ui/cards/CardLinkButton.h"

#include "CardFixtures.h"

#include <gtest/gtest.h>

using namespace tallix;
using test::cardNow;

namespace {

constexpr qint64 GB = 1'000'000'000;

StorageBreakdown breakdown(qint64 worktrees, qint64 cache, qint64 tools, qint64 freeable,
                           int minutesAgo = 5) {
    return StorageBreakdown{worktrees, cache, tools, freeable, cardNow.addSecs(-60 * minutesAgo)};
}

struct RowsCase {
    const char* name;
    std::optional<DiskSpace> disk;
    std::optional<StorageBreakdown> breakdown;
    QList<std::pair<const char*, qint64>> rows; // id and bytes
};

void PrintTo(const RowsCase& c, std::ostream* os) {
    *os << c.name;
}

class StorageCardRows : public ::testing::TestWithParam<RowsCase> {};

} // namespace

TEST_P(StorageCardRows, IdsAndBytes) {
    const RowsCase& c = GetParam();
    QList<std::pair<const char*, qint64>> actual;
    const QList<StorageCard::Row> rows = StorageCard::rows(c.disk, c.breakdown);
    QList<std::pair<QString, qint64>> got;
    for (const StorageCard::Row& row : rows)
        got.append({row.id, row.bytes});
    QList<std::pair<QString, qint64>> expected;
    for (const auto& [id, bytes] : c.rows)
        expected.append({QString::fromLatin1(id), bytes});
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StorageCardRows,
    ::testing::Values(
        RowsCase{"NoDiskNoRows", std::nullopt, breakdown(1, 2, 3, 4), {}},
        RowsCase{"DiskWithoutBreakdown",
                 DiskSpace{500 * GB, 120 * GB},
                 std::nullopt,
                 {{"used", 380 * GB}, {"free", 120 * GB}}},
        RowsCase{
            "DiskWithBreakdown",
            DiskSpace{500 * GB, 120 * GB},
            breakdown(40 * GB, 9 * GB, 3 * GB, 2 * GB),
            {{"wt", 40 * GB}, {"cache", 9 * GB}, {"tool", 3 * GB}, {"other", 328 * GB}, {"free", 120 * GB}}},
        // The measured parts exceed the used space: nothing is left for the rest.
        RowsCase{"PartsExceedTheUsedSpace",
                 DiskSpace{100 * GB, 60 * GB},
                 breakdown(30 * GB, 20 * GB, 5 * GB, 0),
                 {{"wt", 30 * GB}, {"cache", 20 * GB}, {"tool", 5 * GB}, {"other", 0}, {"free", 60 * GB}}},
        // More available than the total: nothing used, everything available is free.
        RowsCase{"InconsistentReading", DiskSpace{100, 150}, std::nullopt, {{"used", 0}, {"free", 150}}},
        RowsCase{"NegativeAvailable", DiskSpace{100, -5}, std::nullopt, {{"used", 105}, {"free", 0}}}));

TEST(StorageCard, RowTitlesAndColours) {
    const QList<StorageCard::Row> rows =
        StorageCard::rows(DiskSpace{100 * GB, 50 * GB}, breakdown(GB, GB, GB, 0));
    QStringList titles;
    for (const auto& row : rows)
        titles.append(row.title);
    EXPECT_EQ(titles, (QStringList{"Worktrees", "Build cache", "Tool storage", "System and apps", "Free"}));
    EXPECT_EQ(rows[0].color, QColor(0xE2, 0x72, 0x9A));
    EXPECT_EQ(rows[1].color, QColor(0x3D, 0xB5, 0x8C));
    EXPECT_EQ(rows[2].color, QColor(0xF4, 0xB1, 0x4A));
    EXPECT_EQ(rows[3].color, QColor(0x5E, 0x9F, 0xE3));
    EXPECT_EQ(rows[4].color, QColor(0xB4, 0xB2, 0xA9));
    // Without a breakdown the used row takes the fullness colour: half full is healthy.
    EXPECT_EQ(StorageCard::rows(DiskSpace{100, 50}, std::nullopt)[0].color, QColor(0x56, 0xA7, 0xC7));
}

TEST(StorageCard, BlockWidthsAreSharesWithATwoPointLeast) {
    const QList<StorageCard::Row> rows = StorageCard::rows(DiskSpace{1000, 500}, breakdown(250, 1, 0, 0));
    // wt 250, cache 1, tool 0, other 249, free 500, in a 250-point bar.
    EXPECT_EQ(StorageCard::blockWidths(rows, 1000, 250), (QList<double>{62.5, 2, 0, 62.25, 125}));
    // "Other" reduced to 0 bytes gets no block.
    const QList<StorageCard::Row> full = StorageCard::rows(DiskSpace{100, 60}, breakdown(30, 20, 5, 0));
    EXPECT_EQ(StorageCard::blockWidths(full, 100, 100)[3], 0);
    // A volume of total 0 divides by 1.
    EXPECT_EQ(StorageCard::blockWidths(StorageCard::rows(DiskSpace{0, 0}, std::nullopt), 0, 100),
              (QList<double>{0, 0}));
}

TEST(StorageCard, Texts) {
    EXPECT_EQ(StorageCard::headerValue(std::nullopt), "Not read");
    EXPECT_EQ(StorageCard::headerValue(DiskSpace{0, 0}), "0% used");
    EXPECT_EQ(StorageCard::headerValue(DiskSpace{1000, 125}), "88% used");
    EXPECT_EQ(StorageCard::measuredText(std::nullopt, cardNow),
              "Open Branches to see what's using the space.");
    EXPECT_EQ(StorageCard::measuredText(breakdown(1, 1, 1, 1, 5), cardNow),
              "Measured 5 minutes ago in Branches.");
    EXPECT_EQ(StorageCard::measuredText(breakdown(1, 1, 1, 1, 180), cardNow),
              "Measured 3 hours ago in Branches.");
    EXPECT_EQ(StorageCard::freeableText(breakdown(1, 1, 1, 0)), std::nullopt);
    EXPECT_EQ(StorageCard::freeableText(std::nullopt), std::nullopt);
    EXPECT_EQ(StorageCard::freeableText(breakdown(1, 1, 1, 2'400'000'000)), "You can free about 2.4 GB.");
}

TEST(StorageCard, WithoutADiskReadingHasNeitherBarNorLegend) {
    StorageCard card(std::nullopt, std::nullopt, cardNow, ArrowEdge::leading, 0, {});
    EXPECT_EQ(card.headerValueLabel()->text(), "Not read");
    EXPECT_EQ(card.bar(), nullptr);
    EXPECT_TRUE(card.legendTexts().isEmpty());
    EXPECT_EQ(card.freeableLabel(), nullptr);
    EXPECT_EQ(card.linkButton(), nullptr);
    EXPECT_EQ(card.cardSize().width(), 300);
}

TEST(StorageCard, WithAReadingAndABreakdown) {
    bool opened = false;
    StorageCard card(DiskSpace{500 * GB, 120 * GB}, breakdown(40 * GB, 9 * GB, 3 * GB, 0), cardNow,
                     ArrowEdge::trailing, 12, [&] { opened = true; });
    ASSERT_NE(card.bar(), nullptr);
    EXPECT_EQ(card.bar()->height(), StorageCard::barHeight);
    EXPECT_EQ(card.legendTexts().size(), 5);
    EXPECT_EQ(card.legendTexts()[0], (QStringList{"Worktrees", "40 GB"}));
    EXPECT_EQ(card.legendTexts()[4], (QStringList{"Free", "120 GB"}));
    EXPECT_EQ(card.freeableLabel(), nullptr) << "nothing to free";
    ASSERT_NE(card.linkButton(), nullptr);
    EXPECT_EQ(card.linkButton()->text(), QStringLiteral("Open Storage in Branches\u2026"));
    card.linkButton()->click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(card.arrowEdge(), ArrowEdge::trailing);
    EXPECT_EQ(card.arrowOffset(), 12);
}
