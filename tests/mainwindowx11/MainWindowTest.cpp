// The main window as the application delegate shows it, on a display of its own and again
// under a real window manager: where it opens and reopens, the scan on activation, a close
// during a clearing, and a few pixels of what it draws.
#include "TestDisplay.h"
#include "X11Probe.h"

#include "branches/BoardFixtures.h"
#include "branchesstore/FakeScanner.h"

#include "core/async/VirtualClock.h"
#include "core/branchesstore/BranchesStore.h"
#include "core/cleanup/ResourcesText.h"
#include "core/settings/HUDSettings.h"
#include "core/usage/UsageStore.h"
#include "ui/atmosphere/ResourceOceanView.h"
#include "ui/cleanup/BorderedButton.h"
#include "ui/cleanup/CleanupProgressView.h"
#include "ui/cleanup/ClearReviewSheet.h"
#include "ui/cleanup/DiskTankView.h"
#include "ui/cleanup/OceanLayerRow.h"
#include "ui/cleanup/ResourcesOverview.h"
#include "ui/drawing/SystemColors.h"
#include "ui/main/BranchesPaperweightPresentation.h"
#include "ui/main/BranchesRootView.h"
#include "ui/main/BranchesWindowController.h"
#include "ui/main/MainRootView.h"
#include "ui/main/MainUsageOverview.h"
#include "ui/main/QuotaWindowLine.h"

#include "support/DrawnLines.h"
#include "support/IdleUsageProvider.h"
#include "support/OwnSettingsFolder.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using namespace tallix::test::X11Probe;
using namespace std::chrono_literals;

namespace {

QuotaSnapshot reading(const QString& tool, double remaining) {
    QuotaSnapshot s;
    s.id = tool + QStringLiteral("-five");
    s.toolID = AIToolID(tool);
    s.displayName = QStringLiteral("5-hour limit");
    s.remainingPercent = remaining;
    s.usedPercent = 100 - remaining;
    s.windowDurationMinutes = 300;
    return s;
}

WorkItem safeRow(const QString& name) {
    return ItemBuilder().branch(name).merged().usedAt(daysAgo(30));
}

std::optional<qint64> layerBytes(const UsageAtmosphereView& ocean, const QString& id) {
    if (!ocean.resourceConfiguration())
        return std::nullopt;
    for (const PaperweightLayer& layer : ocean.resourceConfiguration()->layers)
        if (layer.id == id)
            return layer.bytes;
    return std::nullopt;
}

bool near(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The texts the window draws whole inside the ocean layer row's place, in drawing order, with
// the page scrolled to the row as a user drags its scroll bar (which lets go of the section the
// window opened on).
QStringList drawnLayerTexts(QMainWindow* window, BranchesRootView* page) {
    QWidget* row = page->oceanLayerRow();
    QScrollArea* scroll = page->scrollArea();
    const int top = row->mapTo(scroll->widget(), QPoint(0, 0)).y();
    scroll->verticalScrollBar()->setSliderPosition(std::max(0, top - scroll->viewport()->height() / 2));
    QCoreApplication::processEvents();
    const QRect place = QRect(row->mapTo(window, QPoint(0, 0)), row->size()) & window->rect();
    QStringList texts;
    for (const DrawnLine& line : drawnLines(window))
        if (line.whole() && place.contains(line.line.center().toPoint()))
            texts.append(line.text);
    return texts;
}

// Each layer of the front paperweight, then its free layer: the title and the amount.
QStringList layerTexts(const BranchesRootView* page) {
    QStringList texts;
    for (const PaperweightLayer& layer : ResourcesText::oceanLayers(page->derived().front))
        texts << layer.title << ResourcesText::layerAmount(layer);
    return texts;
}

class MainWindowTest : public ::testing::Test {
  protected:
    // Saved frames in a settings folder of this process's own: the same tests run at the same
    // time on another display.
    static void SetUpTestSuite() { test::useOwnSettingsFolder(); }

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_EQ(hasWindowManager(), TestDisplay::current() != TestDisplay::WindowManager::none);
        HUDSettings::standardDefaults()->remove(QStringLiteral("windowFrames/BranchesWindow"));
        screen = QGuiApplication::primaryScreen()->availableGeometry();
    }

    void TearDown() override {
        controller.reset();
        for (int i = 0; i < 10; ++i) {
            clock->advance(1min);
            spinUntil([] { return false; }, 5);
        }
    }

    std::unique_ptr<BranchesWindowController> make(BranchesSnapshot initial = {}) {
        BranchesWindowController::Dependencies d;
        BranchesStore::Dependencies store;
        store.defaults = defaults;
        store.scanner = scanner;
        store.diskPath = folder.path();
        store.clock = clock;
        store.initialSnapshot = std::move(initial);
        store.readDiskSpace = [](const QString&) { return std::optional(DiskSpace{1000000000, 500000000}); };
        store.steadyNow = [this] { return steady; };
        d.store = std::make_unique<BranchesStore>(std::move(store));
        d.usageStore = &usage;
        d.settings = &settings;
        d.onClose = [this] { ++closes; };
        return std::make_unique<BranchesWindowController>(std::move(d));
    }

    void present(std::optional<MainPageDestination> destination = std::nullopt) {
        controller->present(destination, std::nullopt);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window(), tallix::test::hangGuardMs));
    }

    // Presses a sidebar row through the window, as the pointer does.
    void chooseSection(const QString& title) {
        QListWidget* sections = controller->content()->sectionList();
        const QList<QListWidgetItem*> items = sections->findItems(title, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << title.toStdString();
        const QPoint at = sections->viewport()->mapTo(controller->window(),
                                                      sections->visualItemRect(items.first()).center());
        QTest::mouseClick(controller->window()->windowHandle(), Qt::LeftButton, {}, at);
    }

    // Makes another window active, then the main window again.
    void reactivate() {
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other, tallix::test::hangGuardMs));
        controller->window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window(), tallix::test::hangGuardMs));
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(boardNow);
    std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>(clock);
    std::chrono::steady_clock::time_point steady{std::chrono::hours(1000)};
    HUDSettings settings{defaults};
    UsageStore usage{std::make_shared<test::IdleUsageProvider>(), clock, 24h};
    QWidget other;
    std::unique_ptr<BranchesWindowController> controller;
    int closes = 0;
    QRect screen;
};

TEST_F(MainWindowTest, TheFirstPresentCentresTheWindowAtItsSize) {
    controller = make();
    QMainWindow* window = controller->window();
    EXPECT_EQ(window->objectName(), "Tallix.branches");
    EXPECT_EQ(window->windowTitle(), "Tallix");
    EXPECT_FALSE(window->isVisible()) << "made, not shown";
    present();
    ASSERT_TRUE(settles([&] { return frame(window->winId()).size() == QSize(1180, 780); }))
        << frame(window->winId()).width() << "x" << frame(window->winId()).height();
    const QRect shown = frame(window->winId());
    // Centred; a window manager may push the client area down by its title bar.
    EXPECT_NEAR(shown.center().x(), screen.center().x(), 2);
    EXPECT_NEAR(shown.center().y(), screen.center().y(), 40);
    EXPECT_EQ(window->minimumSize(), QSize(1000, 600));
    EXPECT_NE(controller->content(), nullptr);
    EXPECT_TRUE(controller->store()->isVisible());
}

TEST_F(MainWindowTest, AMenuBarAddsToTheWindowAndLeavesThePageItsSize) {
    controller = make();
    auto* bar = new QMenuBar;
    bar->addMenu(QStringLiteral("File"))->addAction(QStringLiteral("Close"));
    controller->setMenuBar(bar);
    present();
    QMainWindow* window = controller->window();
    const int barHeight = bar->sizeHint().height();
    ASSERT_GT(barHeight, 0);
    EXPECT_TRUE(settles([&] { return frame(window->winId()).size() == QSize(1180, 780 + barHeight); }))
        << frame(window->winId()).width() << "x" << frame(window->winId()).height();
    EXPECT_TRUE(eventually([&] { return controller->content()->size() == QSize(1180, 780); }))
        << controller->content()->width() << "x" << controller->content()->height();
    EXPECT_EQ(window->minimumSize(), QSize(1000, 600 + barHeight));
}

TEST_F(MainWindowTest, ALargerDesktopFontWidensTheSmallestWindowToHoldItsContent) {
    const QFont font = QApplication::font();
    QFont larger = font;
    larger.setPointSizeF(14);
    QApplication::setFont(larger);
    const auto restore = qScopeGuard([&] {
        controller.reset();
        QApplication::setFont(font);
    });
    controller = make();
    present();
    QMainWindow* window = controller->window();
    EXPECT_TRUE(eventually([&] {
        return window->minimumWidth() > 1000 &&
               window->minimumWidth() >= controller->content()->minimumSizeHint().width();
    })) << window->minimumWidth()
        << " for content of " << controller->content()->minimumSizeHint().width();
    EXPECT_EQ(window->minimumHeight(), 600);
}

TEST_F(MainWindowTest, CtrlWClosesTheWindow) {
    controller = make();
    present();
    QMainWindow* window = controller->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tallix::test::hangGuardMs));
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(settles([&] { return !isViewable(window->winId()); }));
    EXPECT_EQ(closes, 1);
}

TEST_F(MainWindowTest, TheFrameIsRestoredAfterAClose) {
    controller = make();
    present();
    QMainWindow* window = controller->window();
    window->setGeometry(QRect(screen.topLeft() + QPoint(40, 60), QSize(1100, 700)));
    ASSERT_TRUE(settles([&] { return frame(window->winId()).size() == QSize(1100, 700); }));
    const QRect placed = frame(window->winId());

    window->close();
    ASSERT_TRUE(settles([&] { return !isViewable(window->winId()); }));
    EXPECT_EQ(closes, 1) << "nothing keeps the controller";
    EXPECT_EQ(controller->content(), nullptr) << "only the content goes";
    EXPECT_FALSE(controller->store()->isVisible());

    // The same controller shows its window where it was left, with new content.
    present();
    EXPECT_NE(controller->content(), nullptr);
    EXPECT_TRUE(settles([&] { return frame(window->winId()) == placed; }))
        << frame(window->winId()).x() << "," << frame(window->winId()).y();
    window->close();

    // So does the next controller's.
    controller = make();
    present();
    EXPECT_TRUE(settles([&] { return frame(controller->window()->winId()) == placed; }))
        << frame(controller->window()->winId()).x() << "," << frame(controller->window()->winId()).y();
}

TEST_F(MainWindowTest, TwoActivationsWithinTwoMinutesStartOneScan) {
    controller = make();
    present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller->window(), tallix::test::hangGuardMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(scanner->scans.size(), 1) << "the opening scans; its activation does not again";

    steady += 119s;
    reactivate();
    EXPECT_EQ(scanner->scans.size(), 1);

    // Two minutes after the last scan started, whatever the wall clock did meanwhile.
    clock->setNow(boardNow.addSecs(-3600));
    steady += 1s;
    reactivate();
    EXPECT_EQ(scanner->scans.size(), 2);
    EXPECT_FALSE(scanner->scans.last()->force);
}

TEST_F(MainWindowTest, APresentAndAnActivationInOneTurnStartOneScan) {
    controller = make();
    QEvent activate(QEvent::WindowActivate);
    // The activation first, then the opening: the scan it started runs on.
    QCoreApplication::sendEvent(controller->window(), &activate);
    controller->present(std::nullopt, std::nullopt);
    EXPECT_EQ(scanner->scans.size(), 1);
    // And after the opening.
    QCoreApplication::sendEvent(controller->window(), &activate);
    EXPECT_EQ(scanner->scans.size(), 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window(), tallix::test::hangGuardMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(scanner->scans.size(), 1);
}

TEST_F(MainWindowTest, ClosingDuringAClearingKeepsTheController) {
    controller = make(snapshot({}, {safeRow("a"), safeRow("b")}));
    present();
    controller->store()->startDelete({safeRow("a"), safeRow("b")});
    ASSERT_TRUE(controller->presentation()->showsCleanupProgress());

    controller->window()->close();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(controller->content(), nullptr);
    EXPECT_FALSE(controller->presentation()->showsCleanupProgress());
    EXPECT_TRUE(controller->store()->isDeleting()) << "the clearing goes on";

    // Reopened, it shows the same run; asking for the cleanup opens its progress.
    present(MainPageDestination::cleanup);
    ASSERT_NE(controller->content(), nullptr);
    EXPECT_TRUE(controller->presentation()->showsCleanupProgress());
    ASSERT_NE(controller->content()->progressSheet(), nullptr);
    EXPECT_TRUE(controller->content()->progressSheet()->isVisible());

    // A standing result keeps it too.
    clock->advance(3s);
    ASSERT_TRUE(spinUntil([&] { return controller->store()->resultMessage().has_value(); }));
    controller->window()->close();
    EXPECT_EQ(closes, 0);
}

TEST_F(MainWindowTest, TheClearReviewIsASheetOfTheWindowWhoseTankMovesOnlyWhileItIsActive) {
    controller = make(snapshot({}, {safeRow("a"), safeRow("b")}));
    present();
    BranchesRootView* page = controller->content()->page();
    page->resourcesOverview()->cleanupButton()->click();
    ASSERT_TRUE(spinUntil([&] {
        return page->clearReviewSheet() && page->clearReviewSheet()->isVisible() &&
               !page->clearReviewSheet()->isWaiting();
    }));
    ClearReviewSheet* sheet = page->clearReviewSheet();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, tallix::test::hangGuardMs));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->windowHandle()->transientParent(), controller->window()->windowHandle());
    EXPECT_EQ(sheet->clearButton()->text(), "Clear 2 Items");

    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, tallix::test::hangGuardMs));
    ASSERT_TRUE(spinUntil([&] { return sheet->tank()->isTicking(); }));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, tallix::test::hangGuardMs));
    EXPECT_TRUE(spinUntil([&] { return !sheet->tank()->isTicking(); })) << "still water in the background";
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet, tallix::test::hangGuardMs));
    EXPECT_TRUE(spinUntil([&] { return sheet->tank()->isTicking(); }));

    // Return clears nothing; Escape backs out and the sheet goes.
    QTest::keyClick(sheet, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(scanner->clearings.isEmpty());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return page->clearReviewSheet() == nullptr; }));
    EXPECT_TRUE(scanner->clearings.isEmpty());
    EXPECT_FALSE(controller->presentation()->isReviewingCleanup);
}

TEST_F(MainWindowTest, BarsAndTheSelectedRowAreDrawnInTheirColours) {
    controller = make();
    present(MainPageDestination::overview);
    MainUsageOverview* overview = controller->content()->usageOverview();
    ASSERT_NE(overview, nullptr);
    overview->display(UsageState::current({reading("claude", 8), reading("codex", 75)}));
    QCoreApplication::processEvents();
    const QList<QuotaWindowLine*> lines = overview->findChildren<QuotaWindowLine*>();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0]->percentLabel()->text(), "8% left");
    EXPECT_EQ(lines[1]->percentLabel()->text(), "75% left");

    QMainWindow* window = controller->window();
    QImage image;
    ASSERT_TRUE(eventually([&] {
        QCoreApplication::processEvents();
        image = window->screen()->grabWindow(window->winId()).toImage();
        const QWidget* bar = lines[1]->bar();
        const QPoint probe = bar->mapTo(window, QPoint(bar->width() / 2, bar->height() / 2));
        return near(image.pixelColor(probe), SystemColors::blue(ColorScheme::light));
    })) << "the 75 % bar is blue";
    const QWidget* low = lines[0]->bar();
    const QPoint lowProbe = low->mapTo(window, QPoint(std::max(2, low->width() / 25), low->height() / 2));
    EXPECT_TRUE(near(image.pixelColor(lowProbe), SystemColors::rgb(0.72, 0, 0.04)))
        << image.pixelColor(lowProbe).name().toStdString();
    // The rest of a short bar is the faint track, not the tint.
    const QPoint past = low->mapTo(window, QPoint(low->width() / 2, low->height() / 2));
    EXPECT_FALSE(near(image.pixelColor(past), SystemColors::rgb(0.72, 0, 0.04)));

    // The selected sidebar row is highlighted, the others are not.
    QListWidget* sections = controller->content()->sectionList();
    const QRect selected = sections->visualItemRect(sections->item(0));
    const QRect plain = sections->visualItemRect(sections->item(2));
    const QColor highlight = sections->palette().color(QPalette::Highlight);
    const QPoint inSelected =
        sections->viewport()->mapTo(window, QPoint(selected.right() - 4, selected.center().y()));
    const QPoint inPlain = sections->viewport()->mapTo(window, QPoint(plain.right() - 4, plain.center().y()));
    EXPECT_TRUE(near(image.pixelColor(inSelected), highlight))
        << image.pixelColor(inSelected).name().toStdString();
    EXPECT_FALSE(near(image.pixelColor(inPlain), highlight));
}

// The ocean's layer buttons are drawn with their titles and amounts as soon as the window
// shows, at its default size and opened again at its smallest (then with a leftover line
// below), and again once a scan brings sizes and when the other paperweight comes to the front
// (other layers, other buttons).
TEST_F(MainWindowTest, TheOceanLayerButtonsAreDrawnFromTheFirstFrameAtEitherSize) {
    scanner->measured = {ToolStorageEntry{QStringLiteral("npm"), std::nullopt, 30000000}};
    controller = make();
    for (const bool smallest : {false, true}) {
        SCOPED_TRACE(smallest ? "smallest size" : "default size");
        QMainWindow* window = controller->window();
        if (smallest) {
            // Left at its smallest, closed, and opened again there with new content.
            window->resize(window->minimumSize());
            ASSERT_TRUE(settles([&] { return frame(window->winId()).size() == window->minimumSize(); }));
            window->close();
            ASSERT_TRUE(settles([&] { return !isViewable(window->winId()); }));
        }
        present(MainPageDestination::overview);
        QCoreApplication::processEvents();
        const QSize size = smallest ? window->minimumSize() : QSize(1180, 780);
        ASSERT_TRUE(settles([&] { return frame(window->winId()).size() == size; }));
        BranchesRootView* page = controller->content()->page();
        EXPECT_EQ(drawnLayerTexts(window, page), layerTexts(page)) << "opened";

        // The tool storage is measured, and a scan brings a worktree's size and a folder left
        // aside, whose line shows below the row.
        clock->advance(10s);
        ASSERT_TRUE(spinUntil([&] { return layerTexts(page).contains(QStringLiteral("30 MB")); }));
        WorkItem wide = ItemBuilder()
                            .branch(QStringLiteral("wide"))
                            .worktree(QStringLiteral("/w/wide"))
                            .merged()
                            .usedAt(daysAgo(30))
                            .size(smallest ? 200000000 : 100000000);
        wide.tip = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
        BranchesSnapshot scanned = snapshot({}, {wide});
        scanned.stuckRemovals = {QStringLiteral("/w/.old.tallix-removing")};
        controller->store()->startScan(true);
        scanner->scans.last()->send(scanned);
        ASSERT_TRUE(spinUntil([&] {
            return layerTexts(page).contains(smallest ? QStringLiteral("200 MB") : QStringLiteral("100 MB"));
        })) << layerTexts(page).join(u',').toStdString();
        EXPECT_EQ(drawnLayerTexts(window, page), layerTexts(page)) << "sizes brought";
        const QList<DrawnLine> lines = drawnLines(window);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const DrawnLine& line) {
            return line.whole() && line.text.startsWith(QStringLiteral("Some files of an earlier cleanup"));
        })) << "the leftover line";

        for (const PaperweightID front : {PaperweightID::memory, PaperweightID::storage}) {
            page->resourcesOverview()->paperweightButton(front)->click();
            QCoreApplication::processEvents();
            EXPECT_EQ(drawnLayerTexts(window, page), layerTexts(page))
                << (front == PaperweightID::memory ? "memory" : "storage") << " in front";
        }
    }
}

// The sidebar's sections are places on one scrolling page: a row scrolls the ocean out of
// sight and the Overview row scrolls it back, where it moves again at once and shows what
// came while it was away.
TEST_F(MainWindowTest, TheOceanMovesAgainAndCatchesUpWhenTheSidebarScrollsItBack) {
    controller = make();
    present(MainPageDestination::overview);
    auto* ocean = qobject_cast<ResourceOceanView*>(controller->content()->page()->oceanView());
    ASSERT_NE(ocean, nullptr);
    ASSERT_TRUE(spinUntil([&] { return ocean->isClockRunning(); })) << "moving on the overview";
    ASSERT_EQ(layerBytes(*ocean, QStringLiteral("wt")), 0);
    QSignalSpy frames(ocean, &UsageAtmosphereView::frameInvalidated);

    chooseSection(QStringLiteral("Branches & Worktrees"));
    ASSERT_TRUE(spinUntil([&] { return !ocean->isClockRunning(); })) << "scrolled out of sight";
    chooseSection(QStringLiteral("Overview"));
    const double time = ocean->sea().time();
    frames.clear();
    EXPECT_TRUE(spinUntil([&] { return frames.count() >= 3 && ocean->sea().time() > time; }))
        << "back in sight, nothing changed: " << frames.count() << " frames";
    EXPECT_TRUE(ocean->isClockRunning());

    // A figure that comes while the ocean is away shows once it is back.
    chooseSection(QStringLiteral("Branches & Worktrees"));
    ASSERT_TRUE(spinUntil([&] { return !ocean->isClockRunning(); }));
    ASSERT_FALSE(scanner->scans.isEmpty());
    OceanLayerRow* row = controller->content()->page()->oceanLayerRow();
    const QString before = row->caption(QStringLiteral("wt"));
    scanner->scans.last()->send(snapshot(
        {},
        {ItemBuilder().branch(QStringLiteral("wide")).worktree(QStringLiteral("/w/wide")).size(100000000)}));
    ASSERT_TRUE(spinUntil([&] { return row->caption(QStringLiteral("wt")) != before; })) << "the page has it";
    chooseSection(QStringLiteral("Overview"));
    EXPECT_TRUE(spinUntil([&] { return layerBytes(*ocean, QStringLiteral("wt")) == 100000000; }))
        << layerBytes(*ocean, QStringLiteral("wt")).value_or(-1);
    EXPECT_TRUE(spinUntil([&] { return ocean->isClockRunning(); }));
}

} // namespace
