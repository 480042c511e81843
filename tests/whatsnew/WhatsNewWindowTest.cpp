#include "TestDisplay.h"
#include "X11Probe.h"

#include "core/settings/HUDSettings.h"
#include "core/update/UpdateController.h"
#include "ui/main/WindowFrameAutosave.h"
#include "ui/update/WhatsNewView.h"
#include "ui/update/WhatsNewWindowController.h"

#include "support/AwaitTask.h"
#include "support/OwnSettingsFolder.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test::X11Probe;

namespace {

UpdateManifest manifest(const QString& version) {
    UpdateManifest m;
    m.version = version;
    m.build = 9;
    m.minimumSystemVersion = "2.0";
    m.downloadURL = QUrl("https://updates.example.com/Tallix.tar.gz");
    m.sha256 = QString(64, 'a');
    return m;
}

ReleaseNotes notes(int highlights, const QString& title = "Faster") {
    ReleaseNotes n{"Quicker refreshes", "Limits update sooner.", {}};
    for (int i = 0; i < highlights; ++i)
        n.highlights.append({title, "Less waiting between checks.", "sparkles"});
    return n;
}

// The view in a window of its own, as the tests show and key it.
class WhatsNewViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WhatsNewView::Actions actions;
        actions.close = [this] {
            ++closes;
            window.close();
        };
        actions.primary = [this] { ++presses; };
        view = new WhatsNewView(actions, &window);
        window.resize(560, 600);
        view->resize(window.size());
    }

    void showActive() {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, tallix::test::hangGuardMs));
    }

    QWidget window;
    WhatsNewView* view = nullptr;
    int closes = 0;
    int presses = 0;
};

} // namespace

TEST_F(WhatsNewViewTest, FooterFollowsTheStatus) {
    struct Case {
        UpdateStatus status;
        bool isAvailableUpdate;
        bool statusShown, primaryShown, primaryEnabled;
    };
    const UpdateManifest m = manifest("2.0");
    const QList<Case> cases{
        {UpdateStatus::available(m), true, true, true, true},
        {UpdateStatus::downloading(m), true, true, true, false},
        {UpdateStatus::preparing(m), true, true, true, false},
        {UpdateStatus::failed("The update couldn\u2019t be downloaded."), true, true, true, true},
        {UpdateStatus::checking(), true, true, true, false},
        {UpdateStatus::unavailableInDevelopment(), true, true, true, false},
        {UpdateStatus::idle(), true, true, true, true},
        {UpdateStatus::upToDate(), true, true, true, true},
        {UpdateStatus::failed("Couldn\u2019t check for updates."), false, true, false, true},
        {UpdateStatus::idle(), false, false, false, true},
        {UpdateStatus::checking(), false, false, false, false},
        {UpdateStatus::upToDate(), false, false, false, true},
        {UpdateStatus::unavailableInDevelopment(), false, false, false, false},
    };
    window.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.text().toStdString() + (c.isAvailableUpdate ? " (update)" : " (installed)"));
        view->display(WhatsNewPresentation{"2.0", 9, notes(1), c.isAvailableUpdate}, c.status);
        EXPECT_EQ(view->statusLabel()->isVisible(), c.statusShown);
        EXPECT_EQ(view->statusLabel()->text(), c.status.text());
        EXPECT_EQ(view->primaryButton()->isVisible(), c.primaryShown);
        EXPECT_EQ(view->primaryButton()->isEnabled(), c.primaryEnabled);
        EXPECT_EQ(view->primaryButton()->text(), c.status.primaryButtonTitle());
        EXPECT_TRUE(view->closeButton()->isVisible());
    }
}

TEST_F(WhatsNewViewTest, EscapeClosesAndReturnPressesTheUpdateButton) {
    view->display(WhatsNewPresentation{"2.0", 9, notes(0), true}, UpdateStatus::available(manifest("2.0")));
    showActive();
    EXPECT_EQ(view->primaryButton()->text(), "Update to 2.0");
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(presses, 1);
    QTest::keyClick(&window, Qt::Key_Enter);
    EXPECT_EQ(presses, 2);

    // Disabled while downloading, absent for the running build's notes.
    view->display(WhatsNewPresentation{"2.0", 9, notes(0), true}, UpdateStatus::downloading(manifest("2.0")));
    QTest::keyClick(&window, Qt::Key_Return);
    view->display(WhatsNewPresentation{"1.0", 5, notes(0), false}, UpdateStatus::upToDate());
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(presses, 2);

    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(settles([&] { return !window.isVisible() && !isViewable(window.winId()); }));
}

TEST_F(WhatsNewViewTest, NotesAreShownAsPlainText) {
    ReleaseNotes n = notes(0);
    n.headline = "<i>Headline</i>";
    n.summary = "<a href=\"https://example.com\">summary</a>";
    n.highlights.append({"<b>x</b>", "<img src=\"file:///etc/passwd\">", "no.such.symbol"});
    view->display(WhatsNewPresentation{"<u>2</u>", 9, n, false}, UpdateStatus::idle());
    window.show();
    const auto label = [&](const char* name) { return view->findChild<QLabel*>(name); };
    ASSERT_TRUE(label("highlightTitle"));
    EXPECT_EQ(label("highlightTitle")->text(), "<b>x</b>");
    EXPECT_EQ(label("highlightDetail")->text(), "<img src=\"file:///etc/passwd\">");
    EXPECT_EQ(label("headline")->text(), "<i>Headline</i>");
    EXPECT_EQ(label("title")->text(), "What\u2019s New in Tallix <u>2</u>");
    for (QLabel* each : view->findChildren<QLabel*>())
        EXPECT_EQ(each->textFormat(), Qt::PlainText) << each->text().toStdString();
    // Drawn as its characters, not as bold "x".
    const QFontMetrics metrics(label("highlightTitle")->font());
    EXPECT_GE(label("highlightTitle")->sizeHint().width(), metrics.horizontalAdvance("<b>x</b>"));
}

TEST_F(WhatsNewViewTest, EmptyNotesShowTheNoNotesBlockEvenForAnUpdate) {
    view->display(WhatsNewPresentation{"2.0", 9, notes(0), true}, UpdateStatus::available(manifest("2.0")));
    window.show();
    EXPECT_TRUE(view->findChild<QWidget*>("noReleaseNotes"));
    EXPECT_TRUE(view->primaryButton()->isVisible());
    view->display(WhatsNewPresentation{"2.0", 9, notes(3), true}, UpdateStatus::available(manifest("2.0")));
    EXPECT_FALSE(view->findChild<QWidget*>("noReleaseNotes"));
    EXPECT_EQ(view->findChildren<QWidget*>("highlight").size(), 3);
}

TEST_F(WhatsNewViewTest, LongNotesWrapAndScroll) {
    ReleaseNotes n = notes(0);
    n.summary = QString("A summary that goes on. ").repeated(12);
    for (int i = 0; i < 8; ++i)
        n.highlights.append(
            {QString("Highlight %1").arg(i), QString("Detail that wraps. ").repeated(15), "cpu"});
    view->display(WhatsNewPresentation{"2.0", 9, n, false}, UpdateStatus::idle());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, tallix::test::hangGuardMs));
    QLabel* summary = view->findChild<QLabel*>("summary");
    ASSERT_TRUE(summary);
    EXPECT_LE(summary->width(), view->width());
    EXPECT_GT(summary->height(), 2 * summary->fontMetrics().lineSpacing()) << "wrapped onto several lines";
    EXPECT_GT(view->scrollArea()->verticalScrollBar()->maximum(), 0);
}

namespace {

// The window as the application delegate shows it, with a controller of a development run.
class WhatsNewWindowTest : public ::testing::Test {
  protected:
    // Saved frames in a settings folder of this process's own: the same tests run at the same
    // time on another display.
    static void SetUpTestSuite() { test::useOwnSettingsFolder(); }

    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_EQ(hasWindowManager(), test::TestDisplay::current() != test::TestDisplay::WindowManager::none);
        HUDSettings::standardDefaults()->remove(QStringLiteral("windowFrames/WhatsNewWindow"));
        UpdateControllerDependencies d;
        d.bundle = ApplicationBundle{folder.filePath("build"), ApplicationBundle::builtInInfo(),
                                     folder.filePath("no-notes.json")};
        d.userDefaults = std::make_shared<QSettings>(folder.filePath("defaults.ini"), QSettings::IniFormat);
        d.manifestURLs = QList<QUrl>{};
        updates = std::make_unique<UpdateController>(d);
        screen = QGuiApplication::primaryScreen()->availableGeometry();
    }

    void show(WhatsNewWindowController& controller) {
        QWidget* window = controller.window();
        if (!window->isVisible())
            controller.frame()->restoreOrCenter();
        window->show();
        window->raise();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tallix::test::hangGuardMs));
    }

    QTemporaryDir folder;
    std::unique_ptr<UpdateController> updates;
    QRect screen;
};

} // namespace

TEST_F(WhatsNewWindowTest, FirstOpeningCentresTheWindowAtItsSize) {
    WhatsNewWindowController controller(updates.get());
    QWidget* window = controller.window();
    EXPECT_EQ(window->objectName(), "Tallix.whatsNew");
    EXPECT_EQ(window->windowTitle(), "What\u2019s New in Tallix");
    EXPECT_FALSE(window->isVisible()) << "made, not shown";
    // As tall as its notes need, between its least and its ideal height.
    const QSize opened(560, std::clamp(controller.view()->fittedHeight(560), 520, 600));
    show(controller);
    ASSERT_TRUE(settles([&] { return frame(window->winId()).size() == opened; }))
        << frame(window->winId()).width() << "x" << frame(window->winId()).height() << " want "
        << opened.width() << "x" << opened.height();
    const QRect shown = frame(window->winId());
    // Centred; a window manager may push the client area down by its title bar.
    EXPECT_NEAR(shown.center().x(), screen.center().x(), 2);
    EXPECT_NEAR(shown.center().y(), screen.center().y(), 40);

    window->resize(300, 300);
    EXPECT_TRUE(settles([&] { return frame(window->winId()).size() == QSize(520, 520); }));
}

TEST_F(WhatsNewWindowTest, ReopeningRestoresTheLastFrame) {
    QRect placed;
    {
        WhatsNewWindowController controller(updates.get());
        show(controller);
        QWidget* window = controller.window();
        window->setGeometry(QRect(screen.topLeft() + QPoint(60, 80), QSize(700, 640)));
        ASSERT_TRUE(settles([&] { return frame(window->winId()).size() == QSize(700, 640); }));
        placed = frame(window->winId());

        // Closed and shown again: the same window at the same place.
        window->close();
        ASSERT_TRUE(settles([&] { return !isViewable(window->winId()); }));
        show(controller);
        EXPECT_TRUE(settles([&] { return frame(window->winId()) == placed; }))
            << frame(window->winId()).x() << "," << frame(window->winId()).y() << " want " << placed.x()
            << "," << placed.y();
        window->close();
    }
    // The next run's window opens where this one was left.
    WhatsNewWindowController next(updates.get());
    show(next);
    EXPECT_TRUE(settles([&] { return frame(next.window()->winId()) == placed; }))
        << frame(next.window()->winId()).x() << "," << frame(next.window()->winId()).y();
}

TEST_F(WhatsNewWindowTest, ShowsTheControllersNotesAndFollowsItsStatus) {
    WhatsNewWindowController controller(updates.get());
    show(controller);
    WhatsNewView* view = controller.view();
    EXPECT_EQ(view->findChild<QLabel*>("headline")->text(), "You\u2019re up to date");
    EXPECT_TRUE(view->findChild<QWidget*>("noReleaseNotes"));
    EXPECT_FALSE(view->statusLabel()->isVisible());
    EXPECT_FALSE(view->primaryButton()->isVisible());

    updates->start();
    EXPECT_EQ(view->statusLabel()->text(), "Software updates require the packaged app");
    // With no address to ask, a check fails, and the status line says so.
    test::await(updates->checkForUpdates());
    EXPECT_TRUE(view->statusLabel()->isVisible());
    EXPECT_EQ(view->statusLabel()->text(), "Couldn\u2019t check for updates.");
}

// After an update the delegate marks the notes shown as it opens the window: they stay for this
// run, whatever the status does next, and only the next run forgets them.
TEST_F(WhatsNewWindowTest, TheInstalledUpdatesNotesStayWhileTheyAreShown) {
    UpdateManifest installed = manifest("2.0");
    installed.build = updates->currentBuild();
    installed.releaseNotes = notes(1, "Installed");
    UpdateControllerDependencies d;
    d.bundle = ApplicationBundle{folder.filePath("build"), ApplicationBundle::builtInInfo(),
                                 folder.filePath("no-notes.json")};
    d.userDefaults = std::make_shared<QSettings>(folder.filePath("relaunch.ini"), QSettings::IniFormat);
    d.userDefaults->setValue(UpdateController::pendingWhatsNewManifestKey,
                             QString::fromUtf8(installed.encode()));
    d.manifestURLs = QList<QUrl>{};
    UpdateController relaunched(d);
    ASSERT_TRUE(relaunched.shouldPresentWhatsNewAfterLaunch());

    WhatsNewWindowController controller(&relaunched);
    relaunched.markWhatsNewPresented();
    show(controller);
    WhatsNewView* view = controller.view();
    EXPECT_EQ(view->findChild<QLabel*>("headline")->text(), "Quicker refreshes");
    EXPECT_EQ(view->findChild<QLabel*>("highlightTitle")->text(), "Installed");
    test::await(relaunched.checkForUpdates());
    EXPECT_EQ(view->findChild<QLabel*>("headline")->text(), "Quicker refreshes");
    EXPECT_FALSE(relaunched.shouldPresentWhatsNewAfterLaunch());

    UpdateController next(d);
    EXPECT_FALSE(next.shouldPresentWhatsNewAfterLaunch());
    EXPECT_EQ(next.whatsNewPresentation().releaseNotes.headline, "You\u2019re up to date");
}
