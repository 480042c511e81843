// The main window at the desktop's font size (the default, 12 and 14 points), at its smallest
// size: every percentage and tag of the usage cards is drawn whole, so no first digit goes
// missing; the sidebar's titles and the update reminder's lines are drawn whole; the ocean's
// controls fit beside the sidebar, which widens to hold its titles; the ocean's layer buttons
// are as tall as their texts, and the wheel turns their row sideways; the search field shows its
// whole placeholder; and the lanes hold still while a scan's activity line comes and goes, and
// the card read while a clearing starts and ends, one card's own Delete… included.
#include "PageFixture.h"

#include "core/settings/HUDSettings.h"
#include "core/usage/UsageStore.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/GroupHeading.h"
#include "ui/branches/WorkCard.h"
#include "ui/branches/WorkCardHeader.h"
#include "ui/branches/WorktreeLanes.h"
#include "ui/cleanup/BorderedButton.h"
#include "ui/cleanup/CleanupProgressView.h"
#include "ui/cleanup/ClearReviewSheet.h"
#include "ui/cleanup/DeleteReviewView.h"
#include "ui/cleanup/OceanLayerRow.h"
#include "ui/cleanup/WeatherControls.h"
#include "ui/main/BranchesWindowController.h"
#include "ui/main/MainUsageOverview.h"
#include "ui/main/QuotaWindowLine.h"
#include "ui/settings/SidebarUpdateReminderView.h"

#include "support/DrawnLines.h"
#include "support/FocusMark.h"
#include "support/HangGuard.h"
#include "support/IdleUsageProvider.h"
#include "support/WheelOver.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <sstream>

namespace tallix {
namespace {

using namespace test;
using namespace std::chrono_literals;

QuotaWindowSnapshot desktopFontWindow(double remaining, std::optional<int> minutes) {
    QuotaWindowSnapshot w;
    w.remainingPercent = remaining;
    w.usedPercent = 100 - remaining;
    w.windowDurationMinutes = minutes;
    return w;
}

QuotaSnapshot desktopFontReading(const QString& tool, const QString& id, QuotaWindowSnapshot primary,
                                 std::optional<QuotaWindowSnapshot> secondary = std::nullopt) {
    QuotaSnapshot s;
    s.id = id;
    s.toolID = AIToolID(tool);
    s.displayName = id;
    s.remainingPercent = primary.remainingPercent;
    s.usedPercent = primary.usedPercent;
    s.windowDurationMinutes = primary.windowDurationMinutes;
    s.secondaryWindow = secondary;
    return s;
}

// The lines drawn, one a line, for a failure message.
std::string describeDrawnLines(const QList<DrawnLine>& lines) {
    std::ostringstream out;
    for (const DrawnLine& line : lines) {
        PrintTo(line, &out);
        out << '\n';
    }
    return out.str();
}

// Two rows that need a look, then `safe` merged worktrees (the Safe to clear lane's cards, in
// this order); each with a tip, so what is cleared can be restored.
QList<WorkItem> clearingRows(int safe) {
    QList<WorkItem> rows;
    for (const QString& name : {"look-one", "look-two"})
        rows << ItemBuilder().repository("/r/.git").branch(name).localWork(2).usedAt(daysAgo(3));
    for (int i = 0; i < safe; ++i)
        rows << ItemBuilder()
                    .repository("/r/.git")
                    .branch(QStringLiteral("merged-%1").arg(i))
                    .worktree(QStringLiteral("/w/merged-%1").arg(i))
                    .merged()
                    .usedAt(daysAgo(30 + i));
    for (WorkItem& row : rows)
        row.tip = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
    return rows;
}

// Where a work card's title starts and ends, below the card's top.
std::pair<int, int> titleSpan(const QWidget* card) {
    const auto* work = qobject_cast<const WorkCard*>(card);
    EXPECT_NE(work, nullptr);
    if (!work)
        return {0, 0};
    const QRectF title = work->header()->lineRect(WorkCardHeader::Line::title);
    const int top = work->header()->mapTo(card, QPoint(0, 0)).y();
    return {top + int(std::floor(title.top())), top + int(std::ceil(title.bottom()))};
}

// 0: the desktop's default font, which the test program starts with.
class DesktopFontTest : public PageFixture, public ::testing::WithParamInterface<double> {
  protected:
    void SetUp() override {
        PageFixture::SetUp();
        if (GetParam() > 0) {
            QFont font = m_font;
            font.setPointSizeF(GetParam());
            QApplication::setFont(font);
        }
        usageStore = &m_usage;
        hudSettings = &m_settings;
    }
    void TearDown() override {
        PageFixture::TearDown();
        QApplication::setFont(m_font);
    }

    // The content at the main window's smallest size, or its own when the font asks for more.
    MainRootView& showSmallest() {
        MainRootView& view = show();
        view.resize(BranchesWindowController::minimumContentSize.expandedTo(view.minimumSizeHint()));
        settle();
        return view;
    }

    // A fresh page over the rows, at its smallest, whose scanner clears them all.
    MainRootView& showForClearing(const QList<WorkItem>& rows) {
        root.reset();
        store = makeStore(snapshot({}, rows));
        scanner->rowsWhileClearing = rows;
        scanner->outcomes.clear();
        scanner->restored.clear();
        return showSmallest();
    }

  private:
    QFont m_font = QApplication::font();
    HUDSettings m_settings{defaults};
    UsageStore m_usage{std::make_shared<test::IdleUsageProvider>(), clock, 24h};
};

TEST_P(DesktopFontTest, EveryPercentageAndTagIsDrawnWhole) {
    MainRootView& view = showSmallest();
    // One, two and three digits; a limit with no window shows the widest tag.
    view.usageOverview()->display(UsageState::current({
        desktopFontReading("codex", "five", desktopFontWindow(63, 300), desktopFontWindow(100, 7 * 1440)),
        desktopFontReading("claude", "plan", desktopFontWindow(7, std::nullopt)),
        desktopFontReading("cursor", "month", desktopFontWindow(88, 45)),
    }));
    settle();
    const QList<DrawnLine> lines = drawnLines(view.usageOverview());
    for (const QString& expected :
         {"63% left", "100% left", "7% left", "88% left", "5H", "7D", "LIMIT", "45M"}) {
        const auto drawn = std::find_if(lines.begin(), lines.end(),
                                        [&](const DrawnLine& line) { return line.text == expected; });
        ASSERT_NE(drawn, lines.end()) << expected.toStdString() << " not drawn; drawn:\n"
                                      << describeDrawnLines(lines);
        EXPECT_TRUE(drawn->whole()) << ::testing::PrintToString(*drawn);
    }
}

TEST_P(DesktopFontTest, TheSidebarsTextsAreDrawnWhole) {
    withUpdateController();
    MainRootView& view = showSmallest();
    // The reminder's longest title, and its longest detail.
    const struct {
        UpdateStatus status;
        QString texts;
    } cases[] = {
        {UpdateStatus::checking(), "Checking for updates… Checking for updates…"},
        {UpdateStatus::unavailableInDevelopment(),
         "Check for Updates Software updates require the packaged app"},
    };
    for (const auto& c : cases) {
        view.updateReminder()->display(c.status, updates->currentVersionText());
        settle();
        const QList<DrawnLine> lines = drawnLines(view.sidebar());
        QStringList texts;
        for (const DrawnLine& line : lines) {
            texts << line.text;
            EXPECT_TRUE(line.whole()) << ::testing::PrintToString(line);
        }
        EXPECT_EQ(texts.join(u' ').simplified(),
                  "Tallix Overview Resources Branches & Worktrees " + c.texts + " Settings")
            << describeDrawnLines(lines);
    }
}

TEST_P(DesktopFontTest, TheOceansControlsFitBesideTheSidebar) {
    MainRootView& view = showSmallest();
    const QScrollArea* scroll = view.page()->scrollArea();
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << "the page is cut at its right";
    const QList<DrawnLine> lines = drawnLines(view.page()->weatherControls()->parentWidget());
    ASSERT_FALSE(lines.isEmpty());
    for (const DrawnLine& line : lines)
        EXPECT_TRUE(line.whole()) << ::testing::PrintToString(line);
}

TEST_P(DesktopFontTest, TheOceanLayerButtonsAreAsTallAsTheirTexts) {
    MainRootView& view = showSmallest();
    OceanLayerRow* row = view.page()->oceanLayerRow();
    const auto drawn = [&] {
        QStringList whole;
        for (const DrawnLine& line : drawnLines(row)) {
            // Cut at the row's sides at most, where it scrolls.
            if (!line.shown.isEmpty())
                EXPECT_TRUE(line.shown.top() <= line.line.top() + 0.5 &&
                            line.shown.bottom() >= line.line.bottom() - 0.5)
                    << ::testing::PrintToString(line);
            if (line.whole())
                whole << line.text;
        }
        return whole;
    };
    EXPECT_TRUE(drawn().contains(QStringLiteral("System and apps")));
    // The last is reached by the keyboard from below (Shift+Tab), and brought into view.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, tallix::test::hangGuardMs));
    row->button(QStringLiteral("free"))->setFocus(Qt::BacktabFocusReason);
    settle();
    EXPECT_TRUE(drawn().contains(QStringLiteral("Free space")));
}

// The row scrolls sideways without indicators; a user with a mouse turns it with the wheel, and
// at its ends the wheel scrolls the page again.
TEST_P(DesktopFontTest, TheWheelTurnsTheOceanLayerRowSideways) {
    MainRootView& view = showSmallest();
    OceanLayerRow* row = view.page()->oceanLayerRow();
    const QScrollBar* sideways = row->horizontalScrollBar();
    const QScrollBar* page = view.page()->scrollArea()->verticalScrollBar();
    const auto wholeInRow = [&](const QString& text) {
        for (const DrawnLine& line : drawnLines(row))
            if (line.text == text)
                return line.whole();
        return false;
    };
    // The row in view, the page still able to scroll on.
    view.page()->scrollArea()->ensureWidgetVisible(row, 0, 0);
    settle();
    const int pageAt = page->value();
    if (sideways->maximum() == 0) {
        // Nothing hidden: the wheel is the page's.
        wheelOver(row, 1);
        settle();
        if (pageAt < page->maximum())
            EXPECT_GT(page->value(), pageAt);
        return;
    }
    EXPECT_FALSE(wholeInRow(QStringLiteral("Free space")));
    for (int i = 0; i < 50 && sideways->value() < sideways->maximum(); ++i) {
        wheelOver(row, 1);
        settle();
    }
    EXPECT_EQ(sideways->value(), sideways->maximum());
    EXPECT_EQ(page->value(), pageAt) << "the page stays while the row turns";
    EXPECT_TRUE(wholeInRow(QStringLiteral("Free space")));

    // At its end the wheel goes on to the page.
    if (page->value() < page->maximum()) {
        wheelOver(row, 1);
        settle();
        EXPECT_GT(page->value(), pageAt);
    }
    for (int i = 0; i < 50 && sideways->value() > 0; ++i) {
        wheelOver(row, -1);
        settle();
    }
    EXPECT_EQ(sideways->value(), 0);
    EXPECT_TRUE(wholeInRow(QStringLiteral("System and apps")));
}

TEST_P(DesktopFontTest, TheSearchFieldsPlaceholderIsDrawnWhole) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        StillScheme still;
        still.hold(scheme);
        const auto release = qScopeGuard([&] {
            root.reset();
            still.release();
        });
        MainRootView& view = showSmallest();
        QLineEdit* search = view.page()->searchField();
        ASSERT_TRUE(search->text().isEmpty());
        const QList<DrawnLine> lines = drawnLines(search);
        ASSERT_EQ(lines.size(), 1) << describeDrawnLines(lines);
        EXPECT_EQ(lines.first().text, search->placeholderText()) << "elided";
        EXPECT_TRUE(lines.first().whole()) << ::testing::PrintToString(lines.first());
    }
}

// The activity line comes and goes above the lanes: what is under it stays where the user
// aims, so a second click during a scan lands on the card the first one did.
TEST_P(DesktopFontTest, TheLanesHoldStillThroughAScan) {
    const QList<WorkItem> rows{
        ItemBuilder().repository("/r/.git").branch("merged-one").merged().usedAt(daysAgo(30)),
        ItemBuilder().repository("/r/.git").branch("merged-two").merged().usedAt(daysAgo(40))};
    store = makeStore(snapshot({}, rows));
    MainRootView& view = showSmallest();
    const QWidget* content = view.page()->scrollArea()->widget();
    const WorktreeLanes* lanes = view.page()->branchesSection();
    // The tops of the lanes and of the first card, on the page.
    const auto tops = [&] {
        const CardColumn* column = lanes->cards(WorkLane::safeToClear);
        EXPECT_FALSE(column->keys().isEmpty());
        const QWidget* first = column->keys().isEmpty() ? nullptr : column->card(column->keys().first());
        return std::pair(lanes->mapTo(content, QPoint(0, 0)).y(),
                         first ? first->mapTo(content, QPoint(0, 0)).y() : -1);
    };
    const auto before = tops();
    const struct {
        const char* name;
        BranchesActivity activity;
    } steps[] = {
        {"reading sessions", BranchesActivity::readingSessions()},
        {"checking the first", BranchesActivity::checking(0, 2)},
        {"checking the second", BranchesActivity::checking(1, 2)},
        {"measuring", BranchesActivity::measuring(1, 2)},
        {"clearing, without words", BranchesActivity::clearing(0, 1)},
        {"done", BranchesActivity::idle()},
        {"again", BranchesActivity::checking(0, 2)},
        {"done again", BranchesActivity::idle()},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        BranchesSnapshot s = snapshot({}, rows);
        s.activity = step.activity;
        publish(s);
        settle();
        EXPECT_EQ(view.page()->progressLine()->isVisible(),
                  step.activity.kind() != BranchesActivity::Kind::idle);
        const auto now = tops();
        EXPECT_EQ(now.first, before.first) << "the lanes moved";
        EXPECT_EQ(now.second, before.second) << "the first card moved";
    }
}

// A clearing adds the way back to its progress ("Show Cleanup Progress…", then "View Cleanup
// Result…") and the Recently Deleted list above the lanes, takes its rows away one by one, and
// puts its words away at Done; the result's Restore brings the way back again: what the user
// reads (the card under the pointer, or the first card in view) stays where it shows, also when
// the rows cleared were below it at the page's foot. When the card read is the one being
// cleared, what stays above it holds (the card across the view's top, or the lane's heading)
// and the cards below rise into its room. Once the pointer leaves the page, the first card in
// view is the card read again.
TEST_P(DesktopFontTest, TheCardReadHoldsStillThroughAClearing) {
    // Enough that the first can be scrolled to the view's top at every font size.
    constexpr int safeRows = 10;
    const QList<WorkItem> rows = clearingRows(safeRows);
    // What holds: a card of the Safe to clear lane by its place, or the lane's heading.
    constexpr int heading = -1;
    // Where the page is: the first card's top 40 pixels into the view, the first card showing
    // only its lower half across the view's top, the first card's top above the view's top with
    // its title whole below it, or the page's top in a window tall enough that the lanes show
    // there.
    enum class At { firstCard, firstAcrossTop, firstTitleWhole, pageTop };
    const struct {
        const char* name;
        bool pointed; // the pointer on the held card once the progress shows, else off the window
        At at;
        QList<int> stays; // the cards whose clearing is refused; the others go
        int held;
        // A card the pointer rests on through the clearing's first step, before it leaves the
        // window; the next step clears a card between the one held and it.
        int restsOn = -1;
    } cases[] = {
        {"the first card in view", false, At::firstCard, {0, 2}, 0},
        {"the card under the pointer", true, At::firstCard, {0, 2}, 2},
        {"the first card in view, once the pointer rested on a card below it and left",
         false,
         At::firstCard,
         {0, 2},
         0,
         3},
        {"the first card in view cleared, under the card across the top",
         false,
         At::firstAcrossTop,
         {0, 2},
         0},
        {"the first card in view cleared, under the lane's heading", false, At::firstCard, {1, 2}, heading},
        {"the first card in view cleared, its title whole below the view's top, under the lane's heading",
         false,
         At::firstTitleWhole,
         {1, 2},
         heading},
        {"every card cleared, under the lane's heading", false, At::firstCard, {}, heading},
        {"the first card in view at the page's top, in a tall window", false, At::pageTop, {0, 2}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainRootView& view = showForClearing(rows);
        QScrollArea* scroll = view.page()->scrollArea();
        const WorktreeLanes* lanes = view.page()->branchesSection();
        const CardColumn* safe = lanes->cards(WorkLane::safeToClear);
        ASSERT_EQ(safe->keys().size(), safeRows);
        const QStringList keys = safe->keys();
        for (int i : c.stays)
            scanner->outcomes.insert(keys[i],
                                     DeletionOutcome::refused(keys[i], QStringLiteral("It changed.")));
        QWidget* read = c.held == heading ? static_cast<QWidget*>(lanes->heading(WorkLane::safeToClear))
                                          : safe->card(keys[c.held]);
        QWidget* first = safe->card(keys[0]);
        const auto firstOnPage = [&] { return first->mapTo(scroll->widget(), QPoint(0, 0)).y(); };
        if (c.at == At::pageTop) {
            // Twice: the ocean's height follows the window's.
            for (int fit = 0; fit < 2; ++fit) {
                view.resize(view.width(), view.height() - scroll->viewport()->height() + firstOnPage() +
                                              first->height() + 40);
                settle();
            }
            ASSERT_EQ(scroll->verticalScrollBar()->value(), 0);
        } else {
            const int into = c.at == At::firstAcrossTop    ? -first->height() / 2
                             : c.at == At::firstTitleWhole ? -titleSpan(first).first / 2
                                                           : 40;
            scroll->verticalScrollBar()->setValue(firstOnPage() - into);
            settle();
        }
        // Off the window until the progress sheet shows, then where the sheet leaves the card.
        const QPoint away = view.mapToGlobal(QPoint(view.width() + 400, view.height() + 400));
        QCursor::setPos(away);
        const auto restorePointer = qScopeGuard([&] { QCursor::setPos(away); });
        const auto at = [&] { return read->mapTo(scroll->viewport(), QPoint(0, 0)).y(); };
        const int shownAt = at();
        if (c.at == At::firstAcrossTop) {
            ASSERT_LT(shownAt, 0);
            ASSERT_GT(safe->card(keys[1])->mapTo(scroll->viewport(), QPoint(0, 0)).y(), 0)
                << "the second card is not the first in view";
        } else if (c.at == At::firstTitleWhole) {
            const int firstAt = first->mapTo(scroll->viewport(), QPoint(0, 0)).y();
            ASSERT_LT(firstAt, 0);
            ASSERT_GE(firstAt + titleSpan(first).first, 0) << "the title is cut";
        } else {
            ASSERT_GT(shownAt, 0);
        }
        ASSERT_LT(shownAt + read->height(), scroll->viewport()->height());
        const auto expectStill = [&](const std::string& when) { EXPECT_NEAR(at(), shownAt, 3) << when; };
        const auto runToItsEnd = [&](const std::string& when) {
            for (int second = 0; second < 2 * safeRows && store->isDeleting(); ++second) {
                clock->advance(1s);
                settle();
                expectStill(when + ", second " + std::to_string(second));
            }
            ASSERT_FALSE(store->isDeleting());
        };

        view.page()->branchesSection()->clearButton()->click();
        ASSERT_TRUE(reviewSheet());
        view.page()->clearReviewSheet()->clearButton()->click();
        for (int turn = 0; turn < 6; ++turn) {
            QCoreApplication::processEvents();
            expectStill("starting: the progress row comes, turn " + std::to_string(turn));
        }
        ASSERT_TRUE(view.progressSheet());
        // The pointer on a card, where the sheet leaves it.
        const auto pointAt = [&](const QWidget* card) {
            const auto onCard = [&](int x) {
                const QWidget* pointed =
                    QApplication::widgetAt(card->mapToGlobal(QPoint(x, card->height() / 2)));
                return pointed == card || card->isAncestorOf(pointed);
            };
            int x = 4;
            while (x < card->width() && !onCard(x))
                x += 8;
            ASSERT_LT(x, card->width()) << "the sheet covers the card";
            QCursor::setPos(card->mapToGlobal(QPoint(x, card->height() / 2)));
        };
        if (c.pointed)
            pointAt(read);
        if (c.restsOn >= 0) {
            const QWidget* rested = safe->card(keys[c.restsOn]);
            ASSERT_LT(rested->mapTo(scroll->viewport(), QPoint(0, rested->height())).y(),
                      scroll->viewport()->height())
                << "the card the pointer rests on is out of view";
            pointAt(rested);
            clock->advance(1s);
            settle();
            expectStill("the pointer resting on a card below");
            ASSERT_NE(safe->card(keys[c.restsOn]), nullptr);
            QCursor::setPos(away);
        }
        runToItsEnd("clearing");
        for (int i = 0; i < safeRows; ++i)
            ASSERT_EQ(safe->card(keys[i]) != nullptr, c.stays.contains(i)) << "card " << i;
        settle();
        expectStill("ended: the result row");

        // The result's Restore: its progress, then its own result.
        QPushButton* restore = view.progressSheet()->firstButton();
        ASSERT_TRUE(restore->isVisible() && restore->isEnabled());
        restore->click();
        settle();
        expectStill("restoring");
        runToItsEnd("restoring");
        ASSERT_EQ(scanner->restored.size(), safeRows - c.stays.size());
        settle();
        expectStill("restored: the result row");
        view.progressSheet()->lastButton()->click();
        for (int turn = 0; turn < 6; ++turn) {
            QCoreApplication::processEvents();
            expectStill("done: the result row goes, turn " + std::to_string(turn));
        }
        ASSERT_FALSE(store->resultMessage());

        QScrollBar* bar = scroll->verticalScrollBar();
        if (c.at == At::pageTop) {
            EXPECT_EQ(bar->value(), 0) << "the page is not back at its top";
            continue;
        }
        // The wheel gives the page back to the user; the room the cleared rows left at its foot
        // goes as they scroll up, with no jump.
        const int held = bar->value();
        wheelOver(scroll->viewport(), -1);
        settle();
        const int notch = held - bar->value();
        ASSERT_GT(notch, 0);
        wheelOver(scroll->viewport(), -1);
        settle();
        EXPECT_EQ(held - bar->value(), 2 * notch) << "the page jumped";
    }
}

// A card unfolded and deleted through its own Delete…: what the user reads holds from the click
// to the clearing's end, while the card's details turn its Delete… off and the card goes. At the
// page's foot the first card in view holds (the room the card leaves stays). A card across the
// view's top whose title reads whole is the card read: what stays above it holds and the cards
// below rise into its room. With its title cut, the card below it is the one read.
TEST_P(DesktopFontTest, TheCardReadHoldsStillThroughOneCardsOwnDelete) {
    constexpr int safeRows = 10;
    const QList<WorkItem> rows = clearingRows(safeRows);
    enum class At { pageFoot, titleWholeAtTop, titleCutAtTop };
    constexpr int firstInView = -1;
    const struct {
        const char* name;
        int deleted; // the card unfolded and deleted, by its place in the Safe to clear lane
        At at;
        int held; // by its place, or the first card whose top is in view
    } cases[] = {
        {"the last card at the page's foot", safeRows - 1, At::pageFoot, firstInView},
        {"a card across the view's top, its title whole", 3, At::titleWholeAtTop, 2},
        {"a card across the view's top, its title cut", 3, At::titleCutAtTop, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainRootView& view = showForClearing(rows);
        QScrollArea* scroll = view.page()->scrollArea();
        QScrollBar* bar = scroll->verticalScrollBar();
        const CardColumn* safe = view.page()->branchesSection()->cards(WorkLane::safeToClear);
        ASSERT_EQ(safe->keys().size(), safeRows);
        const QStringList keys = safe->keys();
        auto* deleted = safe->card<WorkCard>(keys[c.deleted]);
        ASSERT_NE(deleted, nullptr);
        view.page()->page()->setExpanded({keys[c.deleted]});
        ASSERT_TRUE(spinUntil([&] { return deleted->isExpanded() && !deleted->isFolding(); }));
        settle();
        const auto inView = [&](const QWidget* widget) {
            return widget->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        };
        const auto [titleTop, titleBottom] = titleSpan(deleted);
        if (c.at == At::pageFoot)
            bar->setValue(bar->maximum());
        else
            bar->setValue(bar->value() + inView(deleted) +
                          (c.at == At::titleWholeAtTop ? titleTop / 2 : (titleTop + titleBottom) / 2));
        settle();
        QPushButton* remove = deleted->findChild<QPushButton*>(QStringLiteral("delete"));
        ASSERT_NE(remove, nullptr);
        const int removeAt = inView(remove);
        ASSERT_TRUE(removeAt >= 0 && removeAt + remove->height() <= scroll->viewport()->height())
            << "its Delete… is out of view";
        QWidget* read = c.held == firstInView ? nullptr : safe->card(keys[c.held]);
        for (qsizetype i = 0; !read && i < keys.size(); ++i)
            if (inView(safe->card(keys[i])) >= 0)
                read = safe->card(keys[i]);
        ASSERT_NE(read, nullptr);
        ASSERT_NE(read, deleted);
        const QPoint away = view.mapToGlobal(QPoint(view.width() + 400, view.height() + 400));
        QCursor::setPos(away);
        const int shownAt = inView(read);
        const auto expectStill = [&](const std::string& when) {
            EXPECT_NEAR(inView(read), shownAt, 3) << when;
        };

        remove->click();
        settle();
        ASSERT_TRUE(view.page()->deleteReviewSheet());
        view.page()->deleteReviewSheet()->deleteButton()->click();
        for (int turn = 0; turn < 6; ++turn) {
            QCoreApplication::processEvents();
            expectStill("at the click, turn " + std::to_string(turn));
        }
        for (int second = 0; second < 4 && store->isDeleting(); ++second) {
            clock->advance(1s);
            settle();
            expectStill("clearing, second " + std::to_string(second));
        }
        ASSERT_FALSE(store->isDeleting());
        ASSERT_EQ(safe->card(keys[c.deleted]), nullptr) << "not cleared";
        settle();
        expectStill("ended");
    }
}

INSTANTIATE_TEST_SUITE_P(DefaultTwelveAndFourteenPoints, DesktopFontTest, ::testing::Values(0.0, 12.0, 14.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param > 0 ? std::to_string(int(info.param)) + "Points"
                                                   : std::string("DefaultFont");
                         });

} // namespace
} // namespace tallix
