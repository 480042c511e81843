#include "ui/cards/QuotaDetailPanelController.h"
#include "core/async/VirtualClock.h"
#include "ui/cards/CardLabel.h"
#include "ui/cards/CardLinkButton.h"
#include "ui/cards/DetailCardWindow.h"
#include "ui/cards/LiveSessionList.h"
#include "ui/cards/LiveWorkCard.h"
#include "ui/cards/QuotaDetailCard.h"
#include "ui/cards/StorageCard.h"

#include "CardFixtures.h"
#include "support/QtTextPrinters.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace tallix;
using namespace std::chrono_literals;
using test::liveSession;
using test::quotaSnapshot;

namespace {

const QRect rowFrame(10, 100, 76, 84); // in the rail's window

class QuotaDetailPanelControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rail.setGeometry(200, 200, 96, 600);
        controller.screens = [] {
            return QList<ScreenInfo>{
                ScreenInfo{QStringLiteral("main"), QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080)}};
        };
        controller.pointerLocation = [this] { return pointer; };
        controller.toolPicture = [](const AIToolDescriptor&) { return std::nullopt; };
        controller.physicalMemory = 16ull << 30;
        controller.onVisibilityChanged = [this](bool shown) { visibility.append(shown); };
        controller.openBranches = [this](std::optional<PaperweightID> target) { opened.append(target); };
    }

    // Moves the pointer and lets the watch see it.
    void movePointer(QPoint to) {
        pointer = to;
        clock->advance(QuotaDetailPanelController::pollInterval);
    }

    QPoint rowCentre() const { return rail.geometry().topLeft() + rowFrame.center(); }
    QPoint farAway() const { return QPoint(1500, 900); }

    std::shared_ptr<VirtualClock> clock =
        std::make_shared<VirtualClock>(QDateTime(QDate(2025, 6, 2), QTime(10, 0), Qt::UTC));
    QWidget rail;
    QuotaDetailPanelController controller{[this] { return &rail; }, clock};
    QPoint pointer{1500, 900};
    QList<bool> visibility;
    QList<std::optional<PaperweightID>> opened;
};

} // namespace

TEST_F(QuotaDetailPanelControllerTest, NothingExistsOrRunsBeforeTheFirstCard) {
    EXPECT_EQ(controller.window(), nullptr);
    EXPECT_FALSE(controller.isWatchingPointer());
    EXPECT_EQ(clock->pendingCount(), 0);
    controller.handlePointer(rowCentre());
    controller.scheduleHide(QStringLiteral("five_hour"));
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(QuotaDetailPanelControllerTest, ShowsBesideTheRailAndHidesAQuarterSecondAfterTheRowIsLeft) {
    controller.show(quotaSnapshot(42), rowFrame);
    EXPECT_EQ(controller.shownSnapshotID(), "five_hour");
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_TRUE(controller.isWatchingPointer());
    EXPECT_EQ(visibility, QList<bool>{true});
    const QRect card = controller.cardFrame();
    EXPECT_EQ(card.x(), 200 + 96 + 10);
    // Level with the row's middle, up to the rounding of the card's position.
    const double rowMiddle = 200 + 100 + 42;
    EXPECT_NEAR(QRectF(card).center().y(), rowMiddle, 0.5);
    EXPECT_DOUBLE_EQ(controller.placement().arrowOffset, rowMiddle - QRectF(card).center().y());
    EXPECT_EQ(controller.window()->card()->arrowOffset(), controller.placement().arrowOffset);
    EXPECT_EQ(controller.window()->geometry(), card.adjusted(-28, -28, 28, 28));
    EXPECT_EQ(controller.window()->inputRect(), QRect(QPoint(28, 28), card.size()));
    EXPECT_NE(dynamic_cast<QuotaDetailCard*>(controller.window()->card()), nullptr);

    // The pointer leaves the row for somewhere else.
    movePointer(farAway());
    controller.scheduleHide(QStringLiteral("five_hour"));
    clock->advance(200ms);
    EXPECT_TRUE(controller.shownSnapshotID().has_value());
    clock->advance(50ms);
    EXPECT_FALSE(controller.shownSnapshotID().has_value());
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(visibility, (QList<bool>{true, false}));
    // Hidden: no watch, no timer of any kind.
    EXPECT_FALSE(controller.isWatchingPointer());
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(QuotaDetailPanelControllerTest, TravellingOntoTheCardKeepsItOpen) {
    controller.show(quotaSnapshot(42), rowFrame);
    const QRect card = controller.cardFrame();
    controller.scheduleHide(QStringLiteral("five_hour"));
    // Through the gap between rail and card, within the card's height: on the card.
    movePointer(QPoint(200 + 96 + 4, card.center().y()));
    EXPECT_TRUE(controller.isPointerOnCard());
    EXPECT_FALSE(controller.isHidePending());
    movePointer(card.center());
    clock->advance(1s);
    EXPECT_TRUE(controller.shownSnapshotID().has_value());

    // Leaving the card starts a new delay; coming back within it cancels the hide.
    movePointer(farAway());
    EXPECT_FALSE(controller.isPointerOnCard());
    EXPECT_TRUE(controller.isHidePending());
    clock->advance(100ms);
    movePointer(card.center());
    EXPECT_FALSE(controller.isHidePending());
    clock->advance(1s);
    EXPECT_TRUE(controller.shownSnapshotID().has_value());

    movePointer(farAway());
    clock->advance(300ms);
    EXPECT_FALSE(controller.shownSnapshotID().has_value());
}

TEST_F(QuotaDetailPanelControllerTest, AHoverEndOfAnotherElementChangesNothing) {
    controller.show(quotaSnapshot(42), rowFrame);
    QuotaSnapshot weekly = quotaSnapshot(70);
    weekly.id = QStringLiteral("seven_day");
    controller.show(weekly, rowFrame.translated(0, 90));
    EXPECT_EQ(visibility, (QList<bool>{true, true}));
    // Row A's hover ends after B's card has opened: no hide is scheduled.
    controller.scheduleHide(QStringLiteral("five_hour"));
    controller.hide(QStringLiteral("five_hour"));
    EXPECT_FALSE(controller.isHidePending());
    EXPECT_EQ(controller.shownSnapshotID(), "seven_day");
}

TEST_F(QuotaDetailPanelControllerTest, AHideScheduledForOneCardSparesTheNextOne) {
    controller.show(quotaSnapshot(42), rowFrame);
    controller.scheduleHide(QStringLiteral("five_hour"));
    clock->advance(100ms);
    controller.showLiveWork(rowFrame.translated(0, 200));
    clock->advance(1s);
    EXPECT_EQ(controller.shownSnapshotID(), QuotaDetailPanelController::liveWorkID());
    EXPECT_EQ(controller.shownSnapshot(), std::nullopt);
}

TEST_F(QuotaDetailPanelControllerTest, ListUpdatesFollowTheShownLimit) {
    controller.show(quotaSnapshot(42), rowFrame);
    QuotaSnapshot moved = quotaSnapshot(12);
    controller.update(QList<QuotaSnapshot>{moved});
    EXPECT_EQ(controller.shownSnapshot(), moved);
    controller.update(QList<QuotaSnapshot>{});
    EXPECT_FALSE(controller.shownSnapshotID().has_value());
    EXPECT_EQ(visibility, (QList<bool>{true, false}));

    controller.showStorage(rowFrame, DiskSpace{100, 50}, std::nullopt);
    controller.update(QList<QuotaSnapshot>{});
    EXPECT_EQ(controller.shownSnapshotID(), QuotaDetailPanelController::storageID())
        << "a storage card stays";
}

TEST_F(QuotaDetailPanelControllerTest, LiveWorkUpdatesRebuildTheCardShown) {
    LiveWorkSummary summary;
    summary.sessions = {
        liveSession("a", AIToolID::claude(), QStringLiteral("/w/a"), {}, {test::workProcess(1, 1 << 30)}),
        liveSession("b", AIToolID::grok(), QStringLiteral("/w/b"))};
    controller.show(quotaSnapshot(42), rowFrame);
    EXPECT_EQ(controller.cardFrame().width(), 260);
    controller.update(summary);
    auto* quota = dynamic_cast<QuotaDetailCard*>(controller.window()->card());
    ASSERT_NE(quota, nullptr);
    EXPECT_EQ(controller.cardFrame().width(), 300) << "Claude's session joins the card";
    EXPECT_EQ(quota->memoryLabel()->text(), "1 GB");

    controller.showLiveWork(rowFrame);
    auto* live = dynamic_cast<LiveWorkCard*>(controller.window()->card());
    ASSERT_NE(live, nullptr);
    controller.update(LiveWorkSummary{});
    EXPECT_NE(controller.window()->card(), live);

    controller.showStorage(rowFrame, std::nullopt, std::nullopt);
    auto* storage = controller.window()->card();
    controller.update(summary);
    EXPECT_EQ(controller.window()->card(), storage) << "the storage card is left alone";
}

// The storage card's "Measured … ago" is made with the card and kept current while it shows:
// when its minute turns, not every poll; once the card has gone nothing counts on.
TEST_F(QuotaDetailPanelControllerTest, TheStorageCardsMeasuredTimeFollowsTheClockWhileItShows) {
    StorageBreakdown measured;
    measured.worktreeBytes = 10;
    measured.measuredAt = clock->now().addSecs(-76);
    const auto shownText = [&] {
        auto* card = dynamic_cast<StorageCard*>(controller.window()->card());
        return card ? card->measuredLabel()->text() : QString();
    };
    controller.showStorage(rowFrame, DiskSpace{100, 40}, measured);
    EXPECT_EQ(shownText(), "Measured 1 minute ago in Branches.");
    const DetailCardView* first = controller.window()->card();
    clock->advance(43s);
    EXPECT_EQ(controller.window()->card(), first) << "made again before its text changed";
    clock->advance(1s);
    EXPECT_EQ(shownText(), "Measured 2 minutes ago in Branches.");
    EXPECT_EQ(controller.shownSnapshotID(), QuotaDetailPanelController::storageID());

    controller.hide(QuotaDetailPanelController::storageID());
    EXPECT_EQ(clock->pendingCount(), 0) << "no card, nothing counts";
}

TEST_F(QuotaDetailPanelControllerTest, TheButtonHidesAndOpensTheResource) {
    controller.showLiveWork(rowFrame);
    auto* live = dynamic_cast<LiveWorkCard*>(controller.window()->card());
    ASSERT_NE(live, nullptr);
    live->linkButton()->click();
    EXPECT_FALSE(controller.shownSnapshotID().has_value());

    controller.showStorage(rowFrame, DiskSpace{100, 40}, std::nullopt);
    dynamic_cast<StorageCard*>(controller.window()->card())->linkButton()->click();

    controller.show(quotaSnapshot(42), rowFrame);
    controller.closeAndOpenBranches();
    EXPECT_EQ(opened, (QList<std::optional<PaperweightID>>{PaperweightID::memory, PaperweightID::storage,
                                                           std::nullopt}));
    EXPECT_EQ(visibility, (QList<bool>{true, false, true, false, true, false}));
}

TEST_F(QuotaDetailPanelControllerTest, TheCardSitsLeftOfARailAtTheDisplaysRightEdge) {
    rail.setGeometry(1920 - 96, 200, 96, 600);
    controller.showLiveWork(rowFrame);
    EXPECT_EQ(controller.placement().arrowEdge, ArrowEdge::trailing);
    EXPECT_EQ(controller.window()->card()->arrowEdge(), ArrowEdge::trailing);
    EXPECT_EQ(controller.cardFrame().right() + 1, 1920 - 96 - 10);
}

TEST_F(QuotaDetailPanelControllerTest, WithoutARailNothingIsPlaced) {
    QuotaDetailPanelController orphan([] { return nullptr; }, clock);
    orphan.showLiveWork(rowFrame);
    EXPECT_EQ(orphan.window(), nullptr);
    orphan.hide(QuotaDetailPanelController::liveWorkID());
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(QuotaDetailPanelControllerTest, AFrozenPointerThatLeftTheCardCountsAsAway) {
    controller.pointerFreezesOutsideOurWindows = true;
    controller.show(quotaSnapshot(42), rowFrame);
    const QPoint edge = controller.cardFrame().center();
    movePointer(edge);
    ASSERT_TRUE(controller.isPointerOnCard());
    // The card reports the pointer leaving; the position then stays where it was.
    emit controller.window()->pointerLeft();
    clock->advance(QuotaDetailPanelController::pollInterval);
    EXPECT_FALSE(controller.isPointerOnCard());
    clock->advance(300ms);
    EXPECT_FALSE(controller.shownSnapshotID().has_value());
}

TEST_F(QuotaDetailPanelControllerTest, ANewReadingKeepsTheSessionListWhereItWasScrolled) {
    LiveWorkSummary summary;
    for (int i = 0; i < 9; ++i) {
        const QString id = QString::number(i);
        summary.sessions.append(liveSession(id, AIToolID::claude(), QStringLiteral("/w/") + id));
    }
    controller.update(summary);
    controller.showLiveWork(rowFrame);
    auto scrollBar = [this] {
        auto* list = controller.window()->card()->findChild<LiveSessionList*>();
        return list && list->scrollArea() ? list->scrollArea()->verticalScrollBar() : nullptr;
    };
    ASSERT_NE(scrollBar(), nullptr);
    ASSERT_GT(scrollBar()->maximum(), 40);
    scrollBar()->setValue(40);

    // The monitor's next summary rebuilds the card; the list stays put.
    controller.update(summary);
    EXPECT_EQ(scrollBar()->value(), 40);

    // Another element's card, or the same one shown afresh, starts at the top.
    controller.show(quotaSnapshot(42), rowFrame);
    controller.showLiveWork(rowFrame);
    EXPECT_EQ(scrollBar()->value(), 0);
}
