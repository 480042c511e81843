#include "core/async/VirtualClock.h"
#include "core/livework/LiveWorkMonitor.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/cards/RailResourcePaperweight.h"
#include "ui/hudview/LiveWorkTile.h"
#include "ui/hudview/StorageTile.h"

#include "support/AwaitTask.h"

#include <QEnterEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

using namespace tallix;

namespace {

const QDateTime base(QDate(2025, 5, 1), QTime(12, 0), Qt::UTC);

// What the monitor's passes read; set on the main thread between passes.
struct Readings {
    std::mutex mutex;
    QList<CodexAgentTask> tasks;
    std::optional<DiskSpace> disk;

    LiveWorkMonitor::Readers readers() {
        LiveWorkMonitor::Readers r;
        r.runningApplications = [] { return LiveWorkReader::Applications(); };
        r.locator = [] { return RepositoryLocator(QStringLiteral("/home/me"), {}, {}); };
        r.scan = [](bool, const ProcessScanner::Filter&) {
            return std::optional<QList<WorkProcess>>(QList<WorkProcess>());
        };
        r.readDiskSpace = [this] {
            const std::lock_guard lock(mutex);
            return disk;
        };
        r.readMemoryPressure = [] { return SystemMemoryPressure::normal; };
        return r;
    }
};

class ResourceTileWidgetTest : public ::testing::Test {
  protected:
    ResourceTileWidgetTest()
        : monitor([this] { return readings.tasks; }, readings.readers(),
                  std::make_shared<VirtualClock>(base)) {}

    Readings readings;
    LiveWorkMonitor monitor;
};

CodexAgentTask task(const char* id) {
    CodexAgentTask t;
    t.id = QString::fromUtf8(id);
    t.toolID = AIToolID::claude();
    t.phase = CodexAgentPhase::thinking;
    t.updatedAt = base;
    return t;
}

} // namespace

TEST_F(ResourceTileWidgetTest, StorageTileFollowsTheDiskReading) {
    StorageTile tile(&monitor, {});
    EXPECT_EQ(tile.label()->content().value, QStringLiteral("\u2013"));
    EXPECT_EQ(tile.accessibleName(), "Storage");
    EXPECT_EQ(CardAccessibility::value(&tile), "Disk space unavailable");
    EXPECT_EQ(tile.accessibleDescription(), "Opens Storage in branches and worktrees");

    readings.disk = DiskSpace{500'000'000'000, 120'400'000'000};
    test::await(monitor.refresh());
    EXPECT_EQ(tile.label()->content().value, "76%");
    EXPECT_EQ(tile.label()->content().detail, "120 GB");
    EXPECT_EQ(CardAccessibility::value(&tile), "76% full, 120.4 GB free");
    EXPECT_TRUE(tile.toolTip().isEmpty()) << "the storage tile has no help text";
    EXPECT_EQ(tile.label()->content().ship, "galleon");
}

TEST_F(ResourceTileWidgetTest, MemoryTileFollowsTheSummaryAndTheHover) {
    LiveWorkTile tile(&monitor, {});
    EXPECT_EQ(tile.label()->content().detail, "Idle");
    EXPECT_EQ(tile.accessibleName(), "No AI session is active");

    readings.tasks = {task("a"), task("b")};
    test::await(monitor.refresh());
    EXPECT_EQ(tile.label()->content().detail, "2") << "two sessions, each a place of its own";
    EXPECT_EQ(tile.accessibleName(), "2 AI sessions in 2 places");
    EXPECT_TRUE(tile.toolTip().contains("AI tools are using")) << tile.toolTip().toStdString();

    // The stored ship, and the picture moving while hovered.
    QTemporaryDir folder;
    auto defaults = std::make_shared<QSettings>(folder.filePath("defaults.ini"), QSettings::IniFormat);
    defaults->setValue(LiveWorkTile::shipDefaultsKey, QStringLiteral("thousandSunny"));
    tile.setShipDefaults(defaults);
    EXPECT_EQ(tile.label()->content().ship, "thousandSunny");
    EXPECT_FALSE(tile.label()->content().isMoving);
    tile.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&tile, &enter);
    EXPECT_TRUE(tile.isHovered());
    EXPECT_TRUE(tile.label()->content().isMoving);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tile, &leave);
    EXPECT_FALSE(tile.label()->content().isMoving);
    tile.setPreviewsHover(true);
    EXPECT_TRUE(tile.label()->content().isMoving);
}
