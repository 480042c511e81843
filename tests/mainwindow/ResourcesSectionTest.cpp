// The resources section on the main window's page over a store the test drives: the
// paperweight buttons and what they select, the ocean layer row, the clearing preview,
// the memory headline without live work, the weather shared through the defaults, the
// ship of the front paperweight, Recently Deleted opening the cleanup sheet and unfolding under its
// button, the folders
// cleanups could not delete in the recovery row, and the cleanup panel of a page without the
// usage overview.
#include "PageFixture.h"

#include "core/weather/CruiseWeatherSetting.h"
#include "ui/branches/BranchesViewModel.h"
#include "ui/branches/CardColumn.h"
#include "ui/cleanup/BorderedButton.h"
#include "ui/cleanup/CleanupProgressView.h"
#include "ui/cleanup/MemoryHeadline.h"
#include "ui/cleanup/OceanLayerRow.h"
#include "ui/cleanup/ResourcesOverview.h"
#include "ui/cleanup/StorageActionsView.h"
#include "ui/cleanup/StorageRecoveryView.h"
#include "ui/cleanup/WeatherControls.h"
#include "ui/drawing/PlainButton.h"
#include "ui/paperweights/PaperweightShipPicker.h"

#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace tallix {
namespace {

using namespace test;
using namespace std::chrono_literals;

WorkItem measuredSafe(const QString& name, qint64 bytes) {
    WorkItem item =
        ItemBuilder().branch(name).worktree("/w/" + name).merged().usedAt(daysAgo(30)).size(bytes);
    item.tip = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    return item;
}

TEST_F(PageFixture, PaperweightButtonsBringTheirOceanForwardWithItsLayer) {
    show();
    BranchesPageState* state = presentation.resourcePage();
    ResourcesOverview* overview = page().resourcesOverview();
    EXPECT_EQ(overview->resourceName(), "Storage");
    EXPECT_EQ(page().oceanLayerRow()->layerIDs(), (QStringList{"other", "tool", "cache", "wt", "free"}));

    state->setSelectedLayerID(QStringLiteral("cache"));
    overview->paperweightButton(PaperweightID::storage)->click();
    EXPECT_EQ(state->selectedLayerID(), "cache") << "the one in front keeps its layer";

    overview->paperweightButton(PaperweightID::memory)->click();
    EXPECT_EQ(state->front(), PaperweightID::memory);
    EXPECT_EQ(state->selectedLayerID(), "mfree") << "no memory layers without live work";
    EXPECT_EQ(overview->value(), "Unavailable");
    EXPECT_EQ(page().memoryHeadline()->headline(), "Memory isn't available");
    EXPECT_EQ(page().memoryHeadline()->sentence(), "No memory reading is available.");
    EXPECT_TRUE(page().memoryHeadline()->isVisible());
    EXPECT_FALSE(page().recoveryView()->isVisible());
    EXPECT_EQ(page().weatherControls()->caption(), "Memory pressure unavailable");

    overview->paperweightButton(PaperweightID::storage)->click();
    EXPECT_EQ(state->selectedLayerID(), "wt");
    page().oceanLayerRow()->button(QStringLiteral("free"))->click();
    EXPECT_EQ(state->selectedLayerID(), "free");
    EXPECT_TRUE(page().oceanLayerRow()->button(QStringLiteral("free"))->isSelected());
}

TEST_F(PageFixture, ThePreviewShowsTheDiskAfterClearingTheDefaultPicks) {
    show();
    EXPECT_FALSE(page().previewButton()->isEnabled()) << "picks worth nothing";
    publish(snapshot({}, {measuredSafe("a", 50000000)}));
    ASSERT_TRUE(page().previewButton()->isEnabled());
    EXPECT_EQ(page().previewButton()->text(), "Preview clearing");
    const qint64 freeToday = *page().derived().storage.freeBytes;

    page().previewButton()->click();
    EXPECT_TRUE(page().preview());
    EXPECT_EQ(page().previewButton()->text(), "Show today");
    EXPECT_EQ(*page().derived().storage.freeBytes, freeToday + 50000000);
    EXPECT_EQ(page().resourcesOverview()->note(), "Preview after clearing the default selection.");
    ASSERT_TRUE(page().sceneCommand());
    EXPECT_EQ(page().sceneCommand()->kind, PaperweightSceneCommand::Kind::preview);

    // A clearing switches the toggle off.
    store->startDelete({measuredSafe("a", 50000000)});
    EXPECT_FALSE(page().previewButton()->isEnabled());
}

TEST_F(PageFixture, TheWeatherIsTheOneTheHUDReadsAndTheShipBelongsToTheFrontPaperweight) {
    show();
    QComboBox* weather = page().weatherControls()->picker();
    weather->activated(weather->findText(QStringLiteral("Storm")));
    EXPECT_EQ(defaults->value("tallyrig.cruise.weather.v1").toString(), "storm");
    EXPECT_EQ(page().chosenWeather(), CruiseWeather::storm);
    EXPECT_EQ(page().weatherControls()->caption(), "Manual weather \u00b7 Storm");
    // The HUD's menu over the same defaults.
    CruiseWeatherSetting::of(defaults)->setWeather(CruiseWeather::automatic);
    EXPECT_EQ(weather->currentText(), "Automatic");
    EXPECT_EQ(page().weatherControls()->caption(), page().weatherStatus().text);

    PaperweightShipPicker* ships = page().shipPicker();
    ships->action(PaperweightShipKind::sailboat)->trigger();
    EXPECT_EQ(store->ship(PaperweightID::storage), PaperweightShipKind::sailboat);
    EXPECT_EQ(store->ship(PaperweightID::memory), PaperweightShipKind::sailboat) << "its own default";
    EXPECT_EQ(defaults->value("tallyrig.branches.storageShip.v1").toString(), "sailboat");
    EXPECT_FALSE(defaults->contains("tallyrig.branches.memoryShip.v1"));
    ASSERT_TRUE(page().sceneCommand());
    EXPECT_EQ(page().sceneCommand()->kind, PaperweightSceneCommand::Kind::shipDrop);
    // Choosing it again still drops it in.
    const int id = page().sceneCommand()->id;
    ships->action(PaperweightShipKind::sailboat)->trigger();
    EXPECT_EQ(page().sceneCommand()->id, id + 1);
}

TEST_F(PageFixture, RestoringFromRecentlyDeletedOpensTheSheetWhichFollowsTheRestore) {
    BranchesSnapshot initial = snapshot({}, {});
    DeletionRecord record = FakeScanner::recordOf(measuredSafe("gone", 10));
    record.repositoryName = QStringLiteral("app");
    // The page reads the wall clock.
    record.deletedAt = QDateTime::currentDateTimeUtc().addSecs(-7200);
    initial.deletions = {record};
    store = makeStore(initial);
    MainRootView& view = show();
    StorageRecoveryView* recovery = page().recoveryView();
    ASSERT_NE(recovery, nullptr);
    EXPECT_EQ(page().storageActions(), nullptr) << "the page has the usage overview";
    EXPECT_EQ(recovery->label(), "Recently Deleted (1)");
    recovery->setUnfolded(true);
    ASSERT_EQ(recovery->restoreButtons().size(), 1);
    recovery->restoreButtons().first()->click();
    EXPECT_TRUE(store->isDeleting());
    EXPECT_TRUE(presentation.showsCleanupProgress());
    ASSERT_NE(view.progressSheet(), nullptr);
    EXPECT_EQ(view.progressSheet()->title(), "Restoring Items");
    EXPECT_FALSE(recovery->restoreButtons().first()->isEnabled());
    EXPECT_EQ(recovery->topButton()->text(), "Show Cleanup Progress\u2026");

    clock->advance(2s);
    ASSERT_TRUE(spinUntil([&] { return !store->isDeleting(); }));
    EXPECT_EQ(view.progressSheet()->title(), "Cleanup");
    EXPECT_EQ(recovery->label(), "Recently Deleted") << "the restored record is off the list";
    EXPECT_EQ(recovery->topButton()->text(), "View Cleanup Result\u2026");
    view.progressSheet()->lastButton()->click();
    EXPECT_TRUE(recovery->topButton()->isHidden());
}

// Unfolding Recently Deleted of thousands leaves its button where it was pressed, with the newest
// rows under it, though the page held the card read below (as every scan's publication has it):
// that hold kept the page below in place, and the list opened at its end, 90,000 pixels down.
TEST_F(PageFixture, RecentlyDeletedUnfoldsUnderItsButtonWithTheNewestFirst) {
    constexpr int count = 2377;
    QList<WorkItem> rows;
    for (int i = 0; i < 40; ++i)
        rows.append(measuredSafe(QStringLiteral("kept-") + QString::number(i), 1000 * (i + 1)));
    BranchesSnapshot board = snapshot({}, rows);
    // The page reads the wall clock; the newest at the list's top.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        DeletionRecord record =
            FakeScanner::recordOf(measuredSafe(QStringLiteral("gone-") + QString::number(i), 10));
        record.repositoryName = QStringLiteral("app");
        record.deletedAt = now.addSecs(-3600 - 300 * i);
        board.deletions.append(record);
    }
    store = makeStore(board);
    show();
    StorageRecoveryView* recovery = page().recoveryView();
    ASSERT_NE(recovery, nullptr);
    QWidget* fold = recovery->foldButton();
    QWidget* viewport = page().scrollArea()->viewport();
    const auto shownAt = [&](const QWidget* widget) { return widget->mapTo(viewport, QPoint(0, 0)).y(); };
    // The button a third of the way down the view, the page's cards below it.
    QScrollBar* bar = page().scrollArea()->verticalScrollBar();
    bar->setValue(bar->value() + shownAt(fold) - viewport->height() / 3);
    settle();
    // A rescan that finds one row more.
    BranchesSnapshot rescanned = board;
    rescanned.items.append(measuredSafe(QStringLiteral("kept-new"), 5));
    publish(rescanned);
    settle();
    ASSERT_TRUE(page().scrollArea()->property(CardColumn::heldProperty).toBool())
        << "the page holds what is read";
    const int pressedAt = shownAt(fold);
    ASSERT_GT(pressedAt, 0);
    ASSERT_LT(pressedAt, viewport->height() / 2);

    QTest::mouseClick(fold, Qt::LeftButton);
    settle();
    ASSERT_TRUE(recovery->isUnfolded());
    EXPECT_EQ(recovery->label(), "Recently Deleted (2377)");
    EXPECT_EQ(shownAt(fold), pressedAt);
    CardColumn* records = recovery->recordRows();
    ASSERT_EQ(records->keys().size(), count);
    QWidget* newest = records->card(records->keys().first());
    ASSERT_TRUE(newest);
    EXPECT_EQ(recovery->listed().first().displayName, "gone-0");
    EXPECT_GT(shownAt(newest), pressedAt);
    EXPECT_LT(shownAt(newest) + newest->height(), viewport->height()) << "in view, under the button";
}

TEST_F(PageFixture, FoldersNotDeletedWholeShowInTheRecoveryRowWithShowInFiles) {
    show();
    QStringList revealed;
    page().branchesModel()->actions().revealLeftAside =
        [&](const QString& path, const std::function<void()>&) { revealed.append(path); };
    StorageRecoveryView* recovery = page().recoveryView();
    ASSERT_NE(recovery, nullptr);
    EXPECT_TRUE(recovery->leftovers().isEmpty());

    BranchesSnapshot stuck = snapshot({}, {});
    stuck.stuckRemovals = {QStringLiteral("/w/.tallix-removing-A")};
    publish(stuck);
    EXPECT_TRUE(recovery->isVisibleTo(&page()));
    EXPECT_EQ(
        recovery->leftoverLines(),
        QStringList{
            "Some files of an earlier cleanup couldn't be deleted. They are in /w/.tallix-removing-A."});
    ASSERT_EQ(recovery->showLeftoverButtons().size(), 1);
    recovery->showLeftoverButtons().first()->click();
    EXPECT_EQ(revealed, QStringList{"/w/.tallix-removing-A"});

    publish(snapshot({}, {}));
    EXPECT_TRUE(recovery->leftovers().isEmpty());
}

TEST_F(PageFixture, AWorktreeKeptAsideBecauseItsPlaceIsTakenSaysSoWithShowInFiles) {
    show();
    QStringList revealed;
    page().branchesModel()->actions().revealLeftAside =
        [&](const QString& path, const std::function<void()>&) { revealed.append(path); };
    StorageRecoveryView* recovery = page().recoveryView();
    ASSERT_NE(recovery, nullptr);

    BranchesSnapshot kept = snapshot({}, {});
    kept.stuckRemovals = {QStringLiteral("/w/.tallix-removing-A"), QStringLiteral("/w/.tallix-removing-B")};
    kept.placesTaken = {{QStringLiteral("/w/.tallix-removing-B"), QStringLiteral("/w/feature")}};
    publish(kept);
    EXPECT_EQ(recovery->leftoverLines(),
              (QStringList{
                  "Some files of an earlier cleanup couldn't be deleted. They are in /w/.tallix-removing-A.",
                  "The worktree at /w/feature was kept aside because something is at its place now. Its "
                  "files are in /w/.tallix-removing-B."}));
    ASSERT_EQ(recovery->showLeftoverButtons().size(), 2);
    recovery->showLeftoverButtons().last()->click();
    EXPECT_EQ(revealed, QStringList{"/w/.tallix-removing-B"});
}

TEST_F(PageFixture, APageWithoutTheUsageOverviewHasTheCleanupPanel) {
    store = makeStore(snapshot({}, {measuredSafe("a", 2000)}));
    BranchesRootView::Context context;
    context.store = store.get();
    context.presentation = &presentation;
    context.page = presentation.resourcePage();
    BranchesRootView alone(std::move(context));
    alone.resize(900, 700);
    alone.show();
    settle();
    ASSERT_NE(alone.storageActions(), nullptr);
    EXPECT_EQ(alone.recoveryView(), nullptr);
    EXPECT_EQ(alone.storageActions()->headline(), "You can free about 2 KB");
    ASSERT_EQ(alone.storageActions()->buttons().size(), 1);
    alone.storageActions()->buttons().first()->click();
    ASSERT_TRUE(alone.clearReview());
    EXPECT_EQ(alone.storageActions()->headline(), "You can free about 2 KB") << "the review is open";
    EXPECT_TRUE(alone.storageActions()->buttons().isEmpty());
}

} // namespace
} // namespace tallix
