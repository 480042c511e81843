// The main window's page under the wheel and the keyboard: the wheel scrolls the page over its
// choosers and changes nothing.
#include "PageFixture.h"

#include "core/weather/CruiseWeatherSetting.h"
#include "ui/cleanup/WeatherControls.h"
#include "ui/paperweights/PaperweightShipPicker.h"

#include "support/WheelOver.h"

#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace tallix {
namespace {

using namespace test;

// Cards in every lane and a deletion to restore: the page as it is used, its buttons included.
BranchesSnapshot keyboardBoard() {
    BranchesSnapshot board =
        snapshot({}, {ItemBuilder().branch("a").merged().usedAt(daysAgo(30)),
                      ItemBuilder().branch("b").merged().usedAt(daysAgo(30)),
                      ItemBuilder().worktree("/w/x").branch("x").localWork(3).usedAt(daysAgo(1)),
                      ItemBuilder().worktree("/w/y").branch("y").pushed().usedAt(daysAgo(2))});
    WorkItem gone = ItemBuilder().branch("gone").worktree("/w/gone").merged();
    gone.tip = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    DeletionRecord record = FakeScanner::recordOf(gone);
    // The page reads the wall clock.
    record.deletedAt = QDateTime::currentDateTimeUtc().addSecs(-7200);
    board.deletions = {record};
    return board;
}

int scrollValue(BranchesRootView& page) {
    return page.scrollArea()->verticalScrollBar()->value();
}

TEST_F(PageFixture, TheWheelOverTheChoosersScrollsThePageAndChangesNothing) {
    store = makeStore(keyboardBoard());
    show();
    // A layer other than the worktrees shows the layer panel and its menu.
    presentation.resourcePage()->setSelectedLayerID(QStringLiteral("cache"));
    settle();
    CruiseWeatherSetting* weather = page().weatherSetting();
    const QString storedWeather = weather->rawValue();
    const PaperweightShipKind ship = store->ship(presentation.resourcePage()->front());

    QWidget* choosers[] = {page().weatherControls()->picker(), page().shipPicker()->menuButton(),
                           page().layerMenu()};
    for (QWidget* chooser : choosers) {
        SCOPED_TRACE(chooser->objectName().toStdString());
        ASSERT_TRUE(chooser->isVisible());
        page().scrollArea()->ensureWidgetVisible(chooser);
        settle();
        const int before = scrollValue(page());
        wheelOver(chooser, 1);
        settle();
        EXPECT_GT(scrollValue(page()), before) << "the page scrolls";
        EXPECT_FALSE(chooser->hasFocus()) << "the wheel gives no focus";
        EXPECT_EQ(weather->rawValue(), storedWeather);
        EXPECT_EQ(presentation.resourcePage()->selectedLayerID(), "cache");
        EXPECT_EQ(store->ship(presentation.resourcePage()->front()), ship);
        page().scrollArea()->ensureWidgetVisible(chooser);
        wheelOver(chooser, -1);
        settle();
        EXPECT_EQ(weather->rawValue(), storedWeather);
        EXPECT_EQ(presentation.resourcePage()->selectedLayerID(), "cache");
    }

    // With the focus on it, the picker takes the wheel as before, and the choice is saved.
    QComboBox* picker = page().weatherControls()->picker();
    page().scrollArea()->ensureWidgetVisible(picker);
    picker->setFocus(Qt::TabFocusReason);
    const int before = scrollValue(page());
    wheelOver(picker, 1);
    settle();
    EXPECT_NE(weather->rawValue(), storedWeather);
    EXPECT_EQ(CruiseWeatherSetting::of(defaults)->rawValue(), weather->rawValue());
    EXPECT_EQ(scrollValue(page()), before);
}

} // namespace
} // namespace tallix
