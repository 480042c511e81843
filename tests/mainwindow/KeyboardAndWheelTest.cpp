// The main window's page under the wheel and the keyboard: the wheel scrolls the page over its
// choosers and changes nothing, every Tab stop shows its focus in both schemes, the section a
// request scrolled to keeps its header whole while the page above it changes, and what a screen
// reader reads is plain text.
#include "PageFixture.h"

#include "core/appearance/AppearanceSource.h"
#include "core/branches/LaneText.h"
#include "core/weather/CruiseWeatherSetting.h"
#include "ui/branches/WorktreeLanes.h"
#include "ui/cleanup/ClearReviewSheet.h"
#include "ui/cleanup/StorageRecoveryView.h"
#include "ui/cleanup/WeatherControls.h"
#include "ui/drawing/PlainButton.h"
#include "ui/main/BranchesWindowController.h"
#include "ui/paperweights/PaperweightShipPicker.h"

#include "support/AccessibleTexts.h"
#include "support/FocusMark.h"
#include "support/HangGuard.h"
#include "support/WheelOver.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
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

QSet<QString> everyCardUnfolded(const BranchesSnapshot& board) {
    QSet<QString> keys{LaneText::key(ClearGroup::branches)};
    for (const WorkItem& item : board.items)
        keys.insert(item.id);
    return keys;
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

TEST_F(PageFixture, ARequestedSectionKeepsItsHeaderWholeWhileThePageAboveChanges) {
    // The smallest window; the sizes a scan brings in change the height of the page above.
    BranchesSnapshot board = keyboardBoard();
    store = makeStore(board);
    show();
    root->resize(BranchesWindowController::minimumContentSize);
    settle();
    QWidget* viewport = page().scrollArea()->viewport();
    QWidget* section = page().block(OverviewSection::branches);
    const auto headerTop = [&] { return page().rescanButton()->mapTo(viewport, QPoint(0, 0)).y(); };
    const auto sectionTop = [&] { return section->mapTo(viewport, QPoint(0, 0)).y(); };

    presentation.navigate(MainPageDestination::worktrees);
    settle();
    ASSERT_EQ(sectionTop(), 0);
    const int shownAt = headerTop();
    ASSERT_GE(shownAt, 0);
    const auto measured = [](BranchesSnapshot s, qint64 bytes) {
        for (qsizetype i = 0; i < s.items.size(); ++i)
            s.items.edit(i).size = FolderSize{bytes, 1000, {}, {}, 0, boardNow, false};
        return s;
    };
    for (qint64 bytes : {5'000'000LL, 50'000'000'000LL, 1'000LL}) {
        publish(measured(board, bytes));
        settle();
        EXPECT_EQ(sectionTop(), 0) << bytes;
        EXPECT_EQ(headerTop(), shownAt) << "the Rescan button is whole, where it was shown";
    }

    // Once the user scrolls, the page is theirs: what changes above moves what they see.
    wheelOver(viewport, -2);
    settle();
    const int scrolled = scrollValue(page());
    ASSERT_GT(sectionTop(), 0);
    publish(measured(board, 7'000'000));
    settle();
    EXPECT_EQ(scrollValue(page()), scrolled);
}

// A screen reader reads a widget's tooltip as its description: every name and description on the
// page, its cards open, and in the clear review with its groups open, is plain text, never the
// markup a tooltip is given in ("<p>Review exactly the 4 shown here</p>").
TEST_F(PageFixture, EveryAccessibleNameAndDescriptionIsPlainText) {
    const BranchesSnapshot board = keyboardBoard();
    store = makeStore(board);
    withUpdateController();
    MainRootView& view = show();
    presentation.resourcePage()->setExpanded(everyCardUnfolded(board));
    page().recoveryView()->setUnfolded(true);
    settle();
    EXPECT_EQ(accessibleTextsWithMarkup(&view), QStringList());

    page().branchesSection()->clearButton()->click();
    ClearReviewSheet* sheet = reviewSheet();
    ASSERT_TRUE(sheet);
    for (ClearGroup group : allClearGroups)
        if (PlainButton* fold = sheet->foldButton(group))
            fold->click();
    settle();
    EXPECT_EQ(accessibleTextsWithMarkup(sheet), QStringList());
}

class OverviewFocusTest : public PageFixture, public ::testing::WithParamInterface<ColorScheme> {
  protected:
    void SetUp() override {
        PageFixture::SetUp();
        scheme.hold(GetParam());
    }
    void TearDown() override {
        PageFixture::TearDown();
        scheme.release();
    }

    StillScheme scheme;
};

std::string stopName(const QWidget* widget) {
    return (QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName() +
            QStringLiteral(" \"") + widget->accessibleName() + u'"')
        .toStdString();
}

TEST_P(OverviewFocusTest, EveryTabStopShowsItsFocus) {
    const BranchesSnapshot board = keyboardBoard();
    store = makeStore(board);
    withUpdateController();
    MainRootView& view = show();
    presentation.resourcePage()->setExpanded(everyCardUnfolded(board));
    page().recoveryView()->setUnfolded(true);
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get(), tallix::test::hangGuardMs));
    // From the sidebar round the chain and back to it, each stop reached with Tab.
    view.sectionList()->setFocus();
    QStringList stops;
    for (int step = 0; step < 200 && (stops.isEmpty() || !stops.last().startsWith("QListWidget sections"));
         ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        settle();
        QWidget* stop = QApplication::focusWidget();
        ASSERT_NE(stop, nullptr);
        stops.append(QString::fromStdString(stopName(stop)));
        EXPECT_GE(focusMarkPixels(stop), focusMarkLeast) << stopName(stop) << " shows no focus";
    }
    ASSERT_EQ(QApplication::focusWidget(), view.sectionList()) << "the Tab chain comes round";
    // The walk reached the page's controls, the cards' included.
    for (const char* name :
         {"sections", "settingsItem", "weatherPicker", "shipPicker", "Restore", "rescan", "clear"})
        EXPECT_TRUE(std::any_of(stops.begin(), stops.end(),
                                [&](const QString& stop) { return stop.contains(QLatin1String(name)); }))
            << name << " in " << stops.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Schemes, OverviewFocusTest, ::testing::Values(ColorScheme::light, ColorScheme::dark),
                         [](const auto& info) {
                             return std::string(info.param == ColorScheme::dark ? "dark" : "light");
                         });

} // namespace
} // namespace tallix
