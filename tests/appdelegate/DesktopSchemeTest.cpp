// Tallix's windows on a desktop whose colour-scheme preference differs from Qt's palette, as a
// user meets them: the delegate reads the preference from a portal on a bus of the test's own,
// and every text the windows show, and every control that is no text, is measured against what
// lies behind it, over an empty workspace and over one with warnings in the status colours. What
// a screen reader reads of them and of the rail is plain text.
#include "DelegateFixture.h"
#include "ShownTexts.h"

#include "branches/BoardFixtures.h"
#include "branchesstore/FakeScanner.h"
#include "core/branchesstore/BranchesStore.h"
#include "core/domain/AIToolID.h"
#include "platform/FakePortalSettings.h"
#include "platform/PrivateSessionBus.h"
#include "support/AccessibleTexts.h"
#include "ui/atmosphere/UsageAtmosphereView.h"
#include "ui/branches/BranchesViewModel.h"
#include "ui/cleanup/CleanupProgressView.h"
#include "ui/cleanup/DeleteReviewView.h"
#include "ui/drawing/SchemePalette.h"
#include "ui/hud/CompositingMonitor.h"
#include "ui/main/BranchesRootView.h"
#include "ui/main/BranchesWindowController.h"
#include "ui/main/MainRootView.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/SettingsWindowController.h"
#include "ui/update/WhatsNewWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>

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

// A workspace with something to warn about on every surface: a folder a cleanup left aside,
// rows whose cards say why in orange and red, a protected folder not checked, and a row whose
// review cautions.
const WorkItem pushedRow = ItemBuilder().branch(QStringLiteral("feature")).pushed().usedAt(daysAgo(3));
const WorkItem lossRow = ItemBuilder()
                             .branch(QStringLiteral("wip"))
                             .worktree(QStringLiteral("/w/app-wip"))
                             .localWork(3)
                             .usedAt(daysAgo(2));
const WorkItem clearedRow = ItemBuilder().branch(QStringLiteral("done")).merged().usedAt(daysAgo(30));
const WorkItem refusedRow = ItemBuilder().branch(QStringLiteral("kept")).merged().usedAt(daysAgo(30));
const QString leftAside = QStringLiteral("/w/.app-old.tallix-removing");
const QString refusal = QStringLiteral("Git refused to delete this branch.");

BranchesSnapshot warningWorkspace() {
    BranchesSnapshot shown =
        snapshot({repository(QStringLiteral("/r/.git"), QStringLiteral("r"))},
                 {clearedRow, lossRow, pushedRow, refusedRow}, {QStringLiteral("/w/elsewhere")});
    shown.stuckRemovals = {leftAside};
    return shown;
}

// The status-coloured texts the workspace puts on screen (the cards' reasons, the not checked
// folder's status, the cleanup sheet's problem line, an open card's Delete button), each to be
// among those measured.
const QStringList warningTexts{QStringLiteral("Pushed, but not on main yet"),
                               QStringLiteral("3 files not committed"),
                               QStringLiteral("Not checked: this folder is protected"),
                               QStringLiteral("Needs attention"), QStringLiteral("Delete…")};
const QStringList warningTextStarts{QStringLiteral("Some files of an earlier cleanup couldn't be deleted"),
                                    QStringLiteral("This isn't on main yet.")};

// The controls that are no text, each to be among those measured.
const QStringList controlMarks{QStringLiteral("check box Open Tallix at login"),
                               QStringLiteral("chevron of AI Tools")};

struct Reading {
    // One entry per window with texts that do not read, naming them.
    QStringList unreadable;
    QSet<QString> texts;
    // The controls whose marks were measured, by name.
    QSet<QString> marks;
    // What a screen reader would read out as markup, one a line, naming its window.
    QStringList markup;

    // What a screen reader reads of the window is plain text.
    void readAloud(const QString& name, QWidget* widget) {
        for (const QString& text : accessibleTextsWithMarkup(widget))
            markup.append(name + QStringLiteral(": ") + text);
    }

    // Every window and the rail, which stands in the panel's scene as a window of its own.
    void readAloudEveryWindow() {
        for (QWidget* window : QApplication::topLevelWidgets())
            readAloud(QString::fromLatin1(window->metaObject()->className()), window);
    }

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
        readAloud(name, widget);
    }

    // The controls that are no text: a check box left empty and the chevrons of page links, each
    // at 3:1 at least on what lies around it.
    void readMarks(const QString& name, QWidget* window) {
        QStringList failures;
        const auto measure = [&](const QString& mark, QWidget* control, const QRect& rect) {
            if (!control->isVisibleTo(window))
                return;
            marks.insert(mark);
            const double ratio =
                markContrast(window, QRect(control->mapTo(window, rect.topLeft()), rect.size()));
            if (ratio < 3)
                failures.append(QStringLiteral("%1: %2 < 3").arg(mark).arg(ratio, 0, 'f', 2));
        };
        for (QCheckBox* box : window->findChildren<QCheckBox*>()) {
            if (box->isChecked() || !box->isEnabled())
                continue;
            QStyleOptionButton option;
            option.initFrom(box);
            measure(QStringLiteral("check box ") + box->text(), box,
                    box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box));
        }
        for (PageLinkButton* link : window->findChildren<PageLinkButton*>())
            measure(QStringLiteral("chevron of ") + link->text(), link,
                    QRect(link->width() - 14, (link->height() - 12) / 2, 12, 12));
        if (!failures.isEmpty())
            unreadable.append(name + QStringLiteral(":\n") + failures.join(u'\n'));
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
        dependencies.makeWorkspaceScanner = [this](std::function<QStringList()>) {
            auto scanner = std::make_unique<FakeScanner>(clock);
            scanner->toolStorageTime = std::chrono::milliseconds(0);
            m_scanner = scanner.get();
            m_answered = 0;
            return scanner;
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

    // The main window brought up on a destination; a window opened scans first, and its scan
    // finds the workspace.
    void present(AppDelegate& d, MainPageDestination destination) {
        const bool opening = d.branchesWindowController() == nullptr;
        d.presentMainWindow(destination);
        if (opening)
            EXPECT_TRUE(spinUntil([&] { return m_scanner && m_answered < m_scanner->scans.size(); }));
        answerScans();
    }

    // Every scan started since the last answer finds the workspace and ends.
    void answerScans() {
        for (; m_scanner && m_answered < m_scanner->scans.size(); ++m_answered) {
            const std::shared_ptr<FakeScanner::Scan> scan = m_scanner->scans[m_answered];
            if (!scan->token.isCancelled())
                scan->send(m_workspace);
            scan->finish();
        }
    }

    // The main window over the warning workspace, after a clearing of two rows of which one was
    // refused, and with the review of a row that has a caution: the cleanup sheet and the review
    // are read as they show.
    void showWarnings(AppDelegate& d, Reading& reading) {
        m_workspace = warningWorkspace();
        d.compositing()->setCompositing(true);
        present(d, MainPageDestination::overview);
        BranchesStore* store = d.branchesWindowController()->store();
        store->startScan(true);
        answerScans();
        ASSERT_EQ(store->snapshot().stuckRemovals, QStringList{leftAside});

        m_scanner->outcomes.insert(refusedRow.id,
                                   DeletionOutcome::refused(refusedRow.displayName(), refusal));
        store->startDelete({clearedRow, refusedRow});
        ASSERT_TRUE(spinUntil([&] {
            clock->advance(std::chrono::seconds(1));
            return store->resultMessage().has_value();
        }));
        answerScans();
        MainRootView* content = d.branchesWindowController()->content();
        ASSERT_TRUE(spinUntil([&] { return content->progressSheet() != nullptr; }));
        reading.read(QStringLiteral("cleanup sheet"), content->progressSheet());

        BranchesRootView* branches = content->page();
        branches->requestDelete(pushedRow);
        ASSERT_TRUE(spinUntil([&] { return branches->deleteReviewSheet() != nullptr; }));
        reading.read(QStringLiteral("delete review"), branches->deleteReviewSheet());
        branches->deleteReviewSheet()->cancelButton()->click();
        ASSERT_TRUE(spinUntil([&] { return branches->deleteReviewSheet() == nullptr; }));
        // Their cards open, with their buttons.
        branches->branchesModel()->setExpanded({lossRow.id, pushedRow.id});
    }

    // Every window read again over the warning workspace: its status-coloured texts are among
    // those measured, and read.
    void expectWarningsRead(AppDelegate& d) {
        Reading reading;
        ASSERT_NO_FATAL_FAILURE(showWarnings(d, reading));
        readEveryWindow(d, reading);
        EXPECT_TRUE(reading.unreadable.isEmpty())
            << reading.unreadable.join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(reading.markup, QStringList());
        for (const QString& text : warningTexts)
            EXPECT_TRUE(reading.sawText(text)) << text.toStdString();
        for (const QString& start : warningTextStarts)
            EXPECT_TRUE(reading.sawTextStartingWith(start)) << start.toStdString();
    }

    // The main window on its overview and on its branches, its whole page, its settings pane,
    // the settings window and What's New, each opened as the menus open them.
    void readEveryWindow(AppDelegate& d, Reading& reading) {
        d.compositing()->setCompositing(true);
        present(d, MainPageDestination::overview);
        QMainWindow* main = d.branchesWindowController()->window();
        reading.read(QStringLiteral("main window, overview"), main);
        present(d, MainPageDestination::worktrees);
        reading.read(QStringLiteral("main window, branches"), main);
        reading.read(QStringLiteral("main window, whole page"), page(d));
        d.showSettings();
        reading.read(QStringLiteral("main window, settings"), main);
        reading.readMarks(QStringLiteral("main window, settings"), main);
        d.compositing()->setCompositing(false);
        d.showSettings();
        QWidget* settings = d.settingsWindowController()->window();
        reading.read(QStringLiteral("settings window"), settings);
        reading.readMarks(QStringLiteral("settings window"), settings);
        d.showWhatsNew();
        reading.read(QStringLiteral("What's New"), d.whatsNewWindowController()->window());
        reading.readAloudEveryWindow();
    }

    // The main window on its overview, the settings window and What's New.
    void openWindows(AppDelegate& d) {
        d.compositing()->setCompositing(true);
        present(d, MainPageDestination::overview);
        d.compositing()->setCompositing(false);
        d.showSettings();
        d.showWhatsNew();
    }

    // The open windows as they stand, nothing opened anew.
    static Reading readOpenWindows(AppDelegate& d) {
        Reading reading;
        reading.read(QStringLiteral("main window"), d.branchesWindowController()->window());
        reading.read(QStringLiteral("main window, whole page"), page(d));
        QWidget* settings = d.settingsWindowController()->window();
        reading.read(QStringLiteral("settings window"), settings);
        reading.readMarks(QStringLiteral("settings window"), settings);
        reading.read(QStringLiteral("What's New"), d.whatsNewWindowController()->window());
        reading.readAloudEveryWindow();
        return reading;
    }

    // The open windows after a switch: every text and mark reads, and the texts a user found
    // unreadable are among those read (a window drawn with nothing in it reads too).
    static void expectOpenWindowsRead(AppDelegate& d, const char* when) {
        const Reading reading = readOpenWindows(d);
        EXPECT_TRUE(reading.unreadable.isEmpty())
            << when << ":\n"
            << reading.unreadable.join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(reading.markup, QStringList()) << when;
        expectReportedTextsAmong(reading, when);
    }

    static void expectReportedTextsAmong(const Reading& reading, const char* when) {
        for (const QString& text : reportedTexts)
            EXPECT_TRUE(reading.sawText(text)) << when << ": " << text.toStdString();
        EXPECT_TRUE(reading.marks.contains(controlMarks.first())) << when;
    }

    static QWidget* page(AppDelegate& d) {
        return d.branchesWindowController()->content()->page()->scrollArea()->widget();
    }

    const QPalette m_original = QApplication::palette();
    QPalette m_platform;
    // The main window's scanner, and how many of its scans were answered with the workspace.
    FakeScanner* m_scanner = nullptr;
    qsizetype m_answered = 0;
    BranchesSnapshot m_workspace;
    PrivateSessionBus m_bus;
    FakePortalSettings m_portal;
};

} // namespace

// The windows over an empty workspace, then over one with warnings in the status colours.
TEST_F(DesktopScheme, ADarkPreferenceOverALightPaletteReads) {
    ASSERT_EQ(SchemePalette::schemeOf(QApplication::palette()), ColorScheme::light);
    AppDelegate& d = start(prefersDark, ColorScheme::dark);

    Reading reading;
    readEveryWindow(d, reading);
    EXPECT_TRUE(reading.unreadable.isEmpty()) << reading.unreadable.join(QStringLiteral("\n")).toStdString();
    for (const QString& text : reportedTexts)
        EXPECT_TRUE(reading.sawText(text)) << text.toStdString();
    EXPECT_TRUE(reading.sawTextStartingWith(QStringLiteral("Running work, unfinished changes")));
    EXPECT_TRUE(reading.sawTextStartingWith(QStringLiteral("No repositories yet.")));
    for (const QString& mark : controlMarks)
        EXPECT_TRUE(reading.marks.contains(mark)) << mark.toStdString();

    expectWarningsRead(d);
}

TEST_F(DesktopScheme, ALightPreferenceOverADarkPaletteReads) {
    QApplication::setPalette(darkPlatformPalette());
    AppDelegate& d = start(prefersLight, ColorScheme::light);

    Reading reading;
    readEveryWindow(d, reading);
    EXPECT_TRUE(reading.unreadable.isEmpty()) << reading.unreadable.join(QStringLiteral("\n")).toStdString();
    for (const QString& text : reportedTexts)
        EXPECT_TRUE(reading.sawText(text)) << text.toStdString();
    for (const QString& mark : controlMarks)
        EXPECT_TRUE(reading.marks.contains(mark)) << mark.toStdString();

    expectWarningsRead(d);
}

TEST_F(DesktopScheme, OpenWindowsFollowTheDesktopLive) {
    // A dark platform whose palette agrees with the desktop at first.
    QApplication::setPalette(darkPlatformPalette());
    AppDelegate& d = start(prefersDark, ColorScheme::dark);
    openWindows(d);
    expectOpenWindowsRead(d, "at the start");

    prefer(prefersLight, ColorScheme::light);
    expectOpenWindowsRead(d, "turned light");

    // Agreeing again: the platform's own palette comes back, and every text follows it.
    prefer(prefersDark, ColorScheme::dark);
    EXPECT_EQ(QApplication::palette(), m_platform);
    expectOpenWindowsRead(d, "dark again");
}

TEST_F(DesktopScheme, ALightDesktopTurningDarkTurnsTheWindowsDark) {
    AppDelegate& d = start(prefersLight, ColorScheme::light);
    openWindows(d);

    prefer(prefersDark, ColorScheme::dark);
    expectOpenWindowsRead(d, "turned dark");

    // The platform's own palette is back, its colours the platform's choice (Qt's built-in one
    // here, whose selection and disabled texts are paler than ours): the windows still show
    // every text.
    prefer(prefersLight, ColorScheme::light);
    EXPECT_EQ(QApplication::palette(), m_platform);
    expectReportedTextsAmong(readOpenWindows(d), "light again");
}
