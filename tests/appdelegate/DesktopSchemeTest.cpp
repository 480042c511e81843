// Tallix's windows on a desktop whose colour-scheme preference differs from Qt's palette, as a
// user meets them: the delegate reads the preference from a portal on a bus of the test's own,
// and every text the windows show is measured against what lies behind it.
#include "DelegateFixture.h"
#include "ShownTexts.h"

#include "core/domain/AIToolID.h"
#include "platform/FakePortalSettings.h"
#include "platform/PrivateSessionBus.h"
#include "ui/atmosphere/UsageAtmosphereView.h"
#include "ui/drawing/SchemePalette.h"
#include "ui/hud/CompositingMonitor.h"
#include "ui/main/BranchesRootView.h"
#include "ui/main/BranchesWindowController.h"
#include "ui/main/MainRootView.h"
#include "ui/settings/SettingsWindowController.h"
#include "ui/update/WhatsNewWindowController.h"

#include <QApplication>
#include <QMainWindow>
#include <QScrollArea>
#include <QSet>

using namespace tallix;
using namespace tallix::test;

namespace {

constexpr uint prefersDark = 1;
constexpr uint prefersLight = 2;

// Codex with its five-hour and seven-day windows, as a signed-in user sees it.
class CodexReadings final : public CodexUsageProviding {
  public:
    QCoro::Task<AccountUsageResult> refresh() override {
        QuotaSnapshot snapshot;
        snapshot.id = QStringLiteral("codex");
        snapshot.toolID = AIToolID::chatGPT();
        snapshot.displayName = QStringLiteral("Codex");
        snapshot.remainingPercent = 64;
        snapshot.usedPercent = 36;
        snapshot.windowDurationMinutes = 300;
        QuotaWindowSnapshot week;
        week.remainingPercent = 81;
        week.usedPercent = 19;
        week.windowDurationMinutes = 7 * 1440;
        snapshot.secondaryWindow = week;
        co_return AccountUsageResult::authenticated({snapshot});
    }
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override {
        auto channel = AsyncChannel<QList<QuotaSnapshot>>::create();
        channel->close();
        return channel;
    }
    QCoro::Task<void> stop() override { co_return; }
};

// A dark palette of a platform that has one (a dark Qt theme), set before Tallix starts.
QPalette darkPlatformPalette() {
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, QColor(45, 45, 45));
        palette.setColor(group, QPalette::Base, QColor(30, 30, 30));
        palette.setColor(group, QPalette::AlternateBase, QColor(40, 40, 40));
        palette.setColor(group, QPalette::Button, QColor(55, 55, 55));
        palette.setColor(group, QPalette::Highlight, QColor(42, 100, 180));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, QColor(170, 170, 170));
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, disabled ? QColor(170, 170, 170) : QColor(240, 240, 240));
    }
    return palette;
}

// The texts a user found unreadable on a dark desktop, each to be among those measured.
const QStringList reportedTexts{QStringLiteral("Local workspace usage"),
                                QStringLiteral("Storage"),
                                QStringLiteral("Nothing to clear right now"),
                                QStringLiteral("Codex"),
                                QStringLiteral("5H"),
                                QStringLiteral("7D"),
                                QStringLiteral("Memory"),
                                QStringLiteral("Tallix"),
                                QStringLiteral("Check for Updates"),
                                QStringLiteral("Recently Deleted")};

struct Reading {
    // One entry per window with texts that do not read, naming them.
    QStringList unreadable;
    QSet<QString> texts;

    void read(const QString& name, QWidget* widget) {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QList<ShownText> shown = shownTexts(widget);
        // The ocean's captions are drawn over its own picture with a shadow of their own, the
        // same whatever the palette: not the palette's to mend.
        for (const UsageAtmosphereView* scene : widget->findChildren<UsageAtmosphereView*>()) {
            const QRectF area(scene->mapTo(widget, QPoint(0, 0)), QSizeF(scene->size()));
            shown.removeIf([&](const ShownText& text) { return area.contains(text.rect.center()); });
        }
        for (const ShownText& text : std::as_const(shown))
            texts.insert(text.text);
        if (const QString failures = describeUnreadable(shown); !failures.isEmpty())
            unreadable.append(name + QStringLiteral(":\n") + failures);
    }

    bool sawText(const QString& text) const { return texts.contains(text); }
    bool sawTextStartingWith(const QString& start) const {
        return std::any_of(texts.cbegin(), texts.cend(),
                           [&](const QString& t) { return t.startsWith(start); });
    }
};

class DesktopScheme : public DelegateTest {
  protected:
    void SetUp() override {
        if (!m_bus.isRunning())
            GTEST_SKIP() << "dbus-daemon could not be started";
        ASSERT_TRUE(m_portal.start(m_bus.connect(QStringLiteral("portal"))));
        // Still pictures: nothing moves between the picture and the recording.
        defaults->setValue(QString::fromLatin1(AppDelegate::reduceMotionKey), true);
    }

    void TearDown() override {
        DelegateTest::TearDown();
        QApplication::setPalette(m_original);
    }

    // Tallix started on a desktop that prefers this, over the application palette as it is.
    AppDelegate& start(uint preference, ColorScheme expected) {
        m_portal.values[FakePortalSettings::appearance] = {
            {QStringLiteral("color-scheme"), QVariant::fromValue(preference)}};
        m_platform = QApplication::palette();
        AppDelegate::Dependencies dependencies = this->dependencies();
        dependencies.appearanceBus = m_bus.connect(QStringLiteral("tallix"));
        dependencies.makeLocalToolProviders = [](LocalToolStatusRegistry*, std::shared_ptr<Clock>) {
            return QList<std::shared_ptr<CodexUsageProviding>>{std::make_shared<CodexReadings>()};
        };
        AppDelegate& d = launch({QStringLiteral("--background")}, std::move(dependencies));
        EXPECT_TRUE(spinUntil([&] { return m_portal.reads == 1; }));
        EXPECT_TRUE(spinUntil([&] { return AppearanceSource::shared()->colorScheme() == expected; }));
        EXPECT_TRUE(spinUntil([&] { return d.store()->state().kind() == UsageState::Kind::current; }));
        return d;
    }

    // The desktop's preference changes while Tallix runs.
    void prefer(uint preference, ColorScheme expected) {
        m_portal.setColorScheme(preference);
        ASSERT_TRUE(spinUntil([&] { return AppearanceSource::shared()->colorScheme() == expected; }));
    }

    // The main window on its overview and on its branches, its whole page, its settings pane,
    // the settings window and What's New, each opened as the menus open them.
    static Reading readEveryWindow(AppDelegate& d) {
        Reading reading;
        d.compositing()->setCompositing(true);
        d.presentMainWindow(MainPageDestination::overview);
        QMainWindow* main = d.branchesWindowController()->window();
        reading.read(QStringLiteral("main window, overview"), main);
        d.presentMainWindow(MainPageDestination::worktrees);
        reading.read(QStringLiteral("main window, branches"), main);
        reading.read(QStringLiteral("main window, whole page"), page(d));
        d.showSettings();
        reading.read(QStringLiteral("main window, settings"), main);
        d.compositing()->setCompositing(false);
        d.showSettings();
        reading.read(QStringLiteral("settings window"), d.settingsWindowController()->window());
        d.showWhatsNew();
        reading.read(QStringLiteral("What's New"), d.whatsNewWindowController()->window());
        return reading;
    }

    // The main window on its overview, the settings window and What's New.
    static void openWindows(AppDelegate& d) {
        d.compositing()->setCompositing(true);
        d.presentMainWindow(MainPageDestination::overview);
        d.compositing()->setCompositing(false);
        d.showSettings();
        d.showWhatsNew();
    }

    // The open windows as they stand, nothing opened anew.
    static Reading readOpenWindows(AppDelegate& d) {
        Reading reading;
        reading.read(QStringLiteral("main window"), d.branchesWindowController()->window());
        reading.read(QStringLiteral("main window, whole page"), page(d));
        reading.read(QStringLiteral("settings window"), d.settingsWindowController()->window());
        reading.read(QStringLiteral("What's New"), d.whatsNewWindowController()->window());
        return reading;
    }

    static QWidget* page(AppDelegate& d) {
        return d.branchesWindowController()->content()->page()->scrollArea()->widget();
    }

    const QPalette m_original = QApplication::palette();
    QPalette m_platform;
    PrivateSessionBus m_bus;
    FakePortalSettings m_portal;
};

} // namespace

TEST_F(DesktopScheme, ADarkPreferenceOverALightPaletteReads) {
    ASSERT_EQ(SchemePalette::schemeOf(QApplication::palette()), ColorScheme::light);
    AppDelegate& d = start(prefersDark, ColorScheme::dark);

    const Reading reading = readEveryWindow(d);
    EXPECT_TRUE(reading.unreadable.isEmpty()) << reading.unreadable.join(QStringLiteral("\n")).toStdString();
    for (const QString& text : reportedTexts)
        EXPECT_TRUE(reading.sawText(text)) << text.toStdString();
    EXPECT_TRUE(reading.sawTextStartingWith(QStringLiteral("Running work, unfinished changes")));
    EXPECT_TRUE(reading.sawTextStartingWith(QStringLiteral("No repositories yet.")));
}

TEST_F(DesktopScheme, ALightPreferenceOverADarkPaletteReads) {
    QApplication::setPalette(darkPlatformPalette());
    AppDelegate& d = start(prefersLight, ColorScheme::light);

    const Reading reading = readEveryWindow(d);
    EXPECT_TRUE(reading.unreadable.isEmpty()) << reading.unreadable.join(QStringLiteral("\n")).toStdString();
    for (const QString& text : reportedTexts)
        EXPECT_TRUE(reading.sawText(text)) << text.toStdString();
}

TEST_F(DesktopScheme, OpenWindowsFollowTheDesktopLive) {
    // A dark platform whose palette agrees with the desktop at first.
    QApplication::setPalette(darkPlatformPalette());
    AppDelegate& d = start(prefersDark, ColorScheme::dark);
    openWindows(d);
    Reading reading = readOpenWindows(d);
    EXPECT_TRUE(reading.unreadable.isEmpty()) << reading.unreadable.join(QStringLiteral("\n")).toStdString();

    prefer(prefersLight, ColorScheme::light);
    reading = readOpenWindows(d);
    EXPECT_TRUE(reading.unreadable.isEmpty()) << reading.unreadable.join(QStringLiteral("\n")).toStdString();

    // Agreeing again: the platform's own palette comes back, and every text follows it.
    prefer(prefersDark, ColorScheme::dark);
    EXPECT_EQ(QApplication::palette(), m_platform);
    reading = readOpenWindows(d);
    EXPECT_TRUE(reading.unreadable.isEmpty()) << reading.unreadable.join(QStringLiteral("\n")).toStdString();
}

TEST_F(DesktopScheme, ALightDesktopTurningDarkTurnsTheWindowsDark) {
    AppDelegate& d = start(prefersLight, ColorScheme::light);
    openWindows(d);

    prefer(prefersDark, ColorScheme::dark);
    const Reading reading = readOpenWindows(d);
    EXPECT_TRUE(reading.unreadable.isEmpty()) << reading.unreadable.join(QStringLiteral("\n")).toStdString();

    prefer(prefersLight, ColorScheme::light);
    EXPECT_EQ(QApplication::palette(), m_platform);
}
