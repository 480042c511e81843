#include "ui/cards/RailResourcePaperweight.h"
#include "ui/cards/ResourceTileModel.h"

#include "CardFixtures.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

constexpr quint64 kTileGiB = quint64(1) << 30;
const QString dash = QStringLiteral("\u2013");

LiveWorkSummary summaryUsing(quint64 bytes, int places) {
    LiveWorkSummary summary;
    for (int i = 0; i < places; ++i)
        summary.sessions.append(test::liveSession(
            QString::number(i), AIToolID::claude(), QStringLiteral("/work/p") + QString::number(i),
            QStringLiteral("main"), {test::workProcess(100 + i, i == 0 ? bytes : 0)}));
    if (places == 0 && bytes > 0)
        summary.appProcesses[AIToolID::chatGPT()] = {test::workProcess(7, bytes)};
    return summary;
}

} // namespace

TEST(ResourceTileModel, MemoryTile) {
    const struct {
        quint64 bytes;
        int places;
        quint64 physical;
        const char* value;
        const char* detail;
        bool chip;
    } cases[] = {
        {kTileGiB * 16 * 7 / 100, 0, 16 * kTileGiB, "7%", "Idle", true}, // idle, value of 2 characters
        {16 * kTileGiB, 0, 16 * kTileGiB, "100%", "Idle", false},        // idle, value of 4 characters
        {kTileGiB, 3, 16 * kTileGiB, "6%", "3", true},          // a place count always shows the chip
        {32 * kTileGiB, 12, 16 * kTileGiB, "100%", "12", true}, // capped at 1
        {kTileGiB, 1, 0, "0%", "1", true},                      // physical memory unknown
    };
    for (const auto& c : cases) {
        const ResourceTileModel model = ResourceTileModel::memory(summaryUsing(c.bytes, c.places), c.physical,
                                                                  QStringLiteral("sailboat"), false);
        EXPECT_EQ(model.label.value, c.value) << c.bytes << " of " << c.physical;
        EXPECT_EQ(model.label.detail, c.detail);
        EXPECT_EQ(RailResourcePaperweight::showsSymbol(model.label), c.chip) << c.value << " " << c.detail;
    }
}

TEST(ResourceTileModel, MemoryTileTexts) {
    const ResourceTileModel idle =
        ResourceTileModel::memory(LiveWorkSummary{}, 16 * kTileGiB, QStringLiteral("sailboat"), true);
    EXPECT_EQ(idle.accessibleName, "No AI session is active");
    EXPECT_EQ(idle.accessibleHint, "Opens Memory in branches and worktrees");
    EXPECT_TRUE(idle.label.isMoving);
    EXPECT_EQ(idle.label.configuration.id, PaperweightID::memory);
    EXPECT_EQ(idle.label.configuration.capacityBytes, qint64(16 * kTileGiB));

    const ResourceTileModel busy =
        ResourceTileModel::memory(summaryUsing(2 * kTileGiB, 2), 16 * kTileGiB, {}, false);
    EXPECT_EQ(busy.accessibleName, "2 AI sessions in 2 places");
    EXPECT_TRUE(busy.help.startsWith("AI tools are using 2 GB")) << busy.help.toStdString();
    EXPECT_TRUE(busy.accessibleValue.startsWith("2 GB, 13%")) << busy.accessibleValue.toStdString();
}

TEST(ResourceTileModel, StorageTile) {
    const ResourceTileModel none = ResourceTileModel::storage(std::nullopt, QStringLiteral("galleon"), false);
    EXPECT_EQ(none.label.value, dash);
    EXPECT_EQ(none.label.detail, dash);
    EXPECT_TRUE(RailResourcePaperweight::showsSymbol(none.label)) << "the drive beside the dash";
    EXPECT_EQ(none.accessibleName, "Storage");
    EXPECT_EQ(none.accessibleValue, "Disk space unavailable");
    EXPECT_EQ(none.accessibleHint, "Opens Storage in branches and worktrees");
    EXPECT_TRUE(none.help.isEmpty());

    const ResourceTileModel empty = ResourceTileModel::storage(DiskSpace{0, 0}, {}, false);
    EXPECT_EQ(empty.label.value, "0%");

    const ResourceTileModel disk =
        ResourceTileModel::storage(DiskSpace{500'000'000'000, 120'400'000'000}, {}, false);
    EXPECT_EQ(disk.label.value, "76%");
    EXPECT_EQ(disk.label.detail, "120 GB");
    EXPECT_FALSE(RailResourcePaperweight::showsSymbol(disk.label));
    EXPECT_EQ(disk.accessibleValue, "76% full, 120.4 GB free");
    EXPECT_EQ(disk.label.configuration.layers[0].bytes, 379'600'000'000);
}

TEST(RailResourcePaperweight, SymbolRuleAndValueColumn) {
    auto content = [](const char* symbol, const char* value, QString detail) {
        RailResourcePaperweight::Content c;
        c.symbol = QString::fromLatin1(symbol);
        c.value = QString::fromUtf8(value);
        c.detail = std::move(detail);
        return c;
    };
    EXPECT_TRUE(RailResourcePaperweight::showsSymbol(content("memorychip", "100%", "12")));
    EXPECT_FALSE(RailResourcePaperweight::showsSymbol(content("memorychip", "40%", "120")));
    EXPECT_FALSE(RailResourcePaperweight::showsSymbol(content("internaldrive", "40%", "12")));
    EXPECT_FALSE(RailResourcePaperweight::showsSymbol(content("cpu", "4%", "1")));
    EXPECT_EQ(RailResourcePaperweight::valueWidth(QStringLiteral("99%")), 28);
    EXPECT_EQ(RailResourcePaperweight::valueWidth(QStringLiteral("100%")), 34);

    RailResourcePaperweight label;
    EXPECT_EQ(label.size(), QSize(64, 53));
    label.setContent(content("memorychip", "7%", QStringLiteral("Idle")));
    EXPECT_EQ(label.content().detail, "Idle");
}
