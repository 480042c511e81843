#include "ui/rail/QuotaRowView.h"
#include "core/async/VirtualClock.h"
#include "support/HangGuard.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SystemColors.h"
#include "ui/rail/CountdownTag.h"
#include "ui/rail/SeverityStyle.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace tallix;
using namespace std::chrono_literals;

namespace {

const QDateTime start(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);

struct Window {
    double remaining;
    std::optional<int> resetAfterSeconds = 5 * 3600;
    int minutes = 300;
};

QuotaSnapshot snapshot(const AIToolID& tool, Window primary, std::optional<Window> secondary = std::nullopt) {
    QuotaSnapshot s;
    s.id = QStringLiteral("five_hour");
    s.toolID = tool;
    s.displayName = QStringLiteral("Session");
    s.remainingPercent = primary.remaining;
    s.usedPercent = 100 - primary.remaining;
    if (primary.resetAfterSeconds)
        s.resetAt = start.addSecs(*primary.resetAfterSeconds);
    s.windowDurationMinutes = primary.minutes;
    s.updatedAt = start;
    if (secondary) {
        QuotaWindowSnapshot w;
        w.remainingPercent = secondary->remaining;
        w.usedPercent = 100 - secondary->remaining;
        if (secondary->resetAfterSeconds)
            w.resetAt = start.addSecs(*secondary->resetAfterSeconds);
        w.windowDurationMinutes = secondary->minutes;
        s.secondaryWindow = w;
    }
    return s;
}

struct Calls {
    QList<AIToolDescriptor> openedTools;
    QStringList openedTasks;
    QList<std::pair<bool, QRect>> hovers;
};

class QuotaRow : public ::testing::Test {
  protected:
    std::unique_ptr<QuotaRowView> makeRow(QuotaRowView::Fields fields, QWidget* parent = nullptr) {
        QuotaRowView::Actions actions{
            [this](const AIToolDescriptor& d) { m_calls.openedTools.append(d); },
            [this](const QString& id) { m_calls.openedTasks.append(id); },
            [this](bool hovered, const QRect& frame) { m_calls.hovers.append({hovered, frame}); }};
        return std::make_unique<QuotaRowView>(std::move(fields), std::move(actions), &m_appearance, m_clock,
                                              parent);
    }

    QImage render(QuotaRowView& row) {
        QImage image(QuotaRowView::rowSize, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    AppearanceSource m_appearance;
    std::shared_ptr<VirtualClock> m_clock = std::make_shared<VirtualClock>(start);
    Calls m_calls;
};

// Close to the colour, ignoring the anti-aliased edge's small differences.
::testing::AssertionResult looksLike(const QColor& actual, const QColor& expected) {
    const int distance = std::abs(actual.red() - expected.red()) +
                         std::abs(actual.green() - expected.green()) +
                         std::abs(actual.blue() - expected.blue());
    if (actual.alpha() > 200 && distance < 40)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.name(QColor::HexArgb).toStdString()
                                         << " is not " << expected.name().toStdString();
}

} // namespace

TEST_F(QuotaRow, NamesTheCodexTaskOrTheToolInItsTexts) {
    auto row = makeRow({snapshot(AIToolID::chatGPT(), {42.4}, Window{77.5, 3 * 86400, 10080}), false,
                        CodexAgentPhase::thinking, QStringLiteral("task-1")});
    EXPECT_EQ(row->sessionNoun(), QStringLiteral("Codex task"));
    EXPECT_EQ(row->buttonToolTip(), QStringLiteral("Open Codex task · Thinking"));
    EXPECT_EQ(row->buttonAccessibleName(), QStringLiteral("Open Codex task"));
    EXPECT_EQ(row->ringToolTip(), QStringLiteral("ChatGPT sessions · Thinking"));
    EXPECT_EQ(row->accessibilitySummary(),
              QStringLiteral(
                  "ChatGPT, Session, 5H window, 42 percent remaining, Resets in 5H, 7D window, 78 percent "
                  "remaining, Resets in 3D, ChatGPT sessions Thinking"));
    EXPECT_EQ(row->toolButton()->accessibleName(), QStringLiteral("Open Codex task"));

    // Idle with a known task still names the task, titled "Idle"; the ring says nothing.
    row->setFields({snapshot(AIToolID::claude(), {50}), false, CodexAgentPhase::idle, QStringLiteral("t")});
    EXPECT_EQ(row->buttonToolTip(), QStringLiteral("Open Claude session · Idle"));
    EXPECT_EQ(row->ringToolTip(), QString());
    EXPECT_EQ(row->accessibilitySummary(),
              QStringLiteral("Claude, Session, 5H window, 50 percent remaining, Resets in 5H"));

    row->setFields(
        {snapshot(AIToolID::cursor(), {50, std::nullopt}), false, CodexAgentPhase::idle, std::nullopt});
    EXPECT_EQ(row->buttonToolTip(), QStringLiteral("Open Cursor"));
    EXPECT_TRUE(row->accessibilitySummary().endsWith(QStringLiteral("Reset time unavailable")));
}

TEST_F(QuotaRow, TheRingsCornersShowTheSessionsTooltip) {
    auto row = makeRow({snapshot(AIToolID::grok(), {50}), false, CodexAgentPhase::thinking, std::nullopt});
    row->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(row.get(), tallix::test::hangGuardMs));
    // Outside the icon's circle but inside the ring's 60-point frame.
    const QPoint corner = (row->ringCentre() + QPointF(-27, -27)).toPoint();
    ASSERT_EQ(row->childAt(corner), nullptr);
    QHelpEvent help(QEvent::ToolTip, corner, row->mapToGlobal(corner));
    QApplication::sendEvent(row.get(), &help);
    EXPECT_EQ(QToolTip::text(), PlainToolTip::markup(QStringLiteral("Grok Build sessions · Thinking")));
    QToolTip::hideText();

    // Idle: nothing to say there.
    row->setFields({snapshot(AIToolID::grok(), {50}), false, CodexAgentPhase::idle, std::nullopt});
    QHelpEvent again(QEvent::ToolTip, corner, row->mapToGlobal(corner));
    QApplication::sendEvent(row.get(), &again);
    EXPECT_FALSE(again.isAccepted());
    row->hide();
}

TEST_F(QuotaRow, ARemoteToolsNameIsShownAsPlainText) {
    QuotaSnapshot remote = snapshot(AIToolID(QStringLiteral("remote-1")), {50});
    remote.toolName = QStringLiteral("<b>Build box</b>");
    auto row = makeRow({remote, false, CodexAgentPhase::needsInput, std::nullopt});
    EXPECT_EQ(row->buttonToolTip(), QStringLiteral("Open <b>Build box</b>"));
    EXPECT_EQ(row->toolButton()->toolTip(), PlainToolTip::markup(QStringLiteral("Open <b>Build box</b>")));
    EXPECT_TRUE(row->toolButton()->toolTip().contains(QStringLiteral("&lt;b&gt;")));
    EXPECT_EQ(row->ringToolTip(), QStringLiteral("<b>Build box</b> sessions · Needs input"));
}

TEST_F(QuotaRow, TheIconOpensTheTaskOnlyWhileASessionIsActive) {
    auto row =
        makeRow({snapshot(AIToolID::chatGPT(), {50}), false, CodexAgentPhase::idle, QStringLiteral("t-1")});
    row->performPrimaryAction();
    ASSERT_EQ(m_calls.openedTools.size(), 1);
    EXPECT_EQ(m_calls.openedTools[0].id, AIToolID::chatGPT());
    EXPECT_TRUE(m_calls.openedTasks.isEmpty());

    row->setFields(
        {snapshot(AIToolID::chatGPT(), {50}), false, CodexAgentPhase::complete, QStringLiteral("t-1")});
    row->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(row.get(), tallix::test::hangGuardMs));
    // A click on the icon's circle; its frame's corner is outside the circle.
    QAbstractButton* button = row->toolButton();
    EXPECT_EQ(QRectF(button->geometry()).center(), row->ringCentre());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(m_calls.openedTasks, QStringList{QStringLiteral("t-1")});
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m_calls.openedTasks.size(), 1);
    EXPECT_EQ(row->childAt(button->geometry().topLeft() + QPoint(2, 2)), nullptr);

    row->setFields({snapshot(AIToolID::claude(), {50}), false, CodexAgentPhase::complete, std::nullopt});
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row.get());
    ASSERT_NE(accessible, nullptr);
    ASSERT_NE(accessible->actionInterface(), nullptr);
    EXPECT_TRUE(
        accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(m_calls.openedTools.size(), 2);
    EXPECT_EQ(m_calls.openedTools[1].name, QStringLiteral("Claude"));
    EXPECT_EQ(accessible->text(QAccessible::Name), row->accessibilitySummary());
}

TEST_F(QuotaRow, TagsFollowTheWindowsAndCreditsShowOnlyOnThePrimaryWhenAsked) {
    QuotaSnapshot one = snapshot(AIToolID::claude(), {50});
    one.availableResetCount = 3;
    auto row = makeRow({one, true, CodexAgentPhase::idle, std::nullopt});
    ASSERT_EQ(row->tags().size(), 1);
    const CountdownTag* tag = row->tags()[0];
    EXPECT_EQ(tag->height(), 20);
    EXPECT_FALSE(tag->content().isCondensed);
    EXPECT_EQ(tag->text(), QStringLiteral("5H"));
    EXPECT_EQ(tag->badgeText(), QStringLiteral("3r"));
    EXPECT_EQ(tag->spokenLabel(), QStringLiteral("Resets in 5H"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(const_cast<CountdownTag*>(tag));
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Resets in 5H"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("3 reset credits available"));
    EXPECT_EQ(tag->toolTip(), PlainToolTip::markup(QStringLiteral("Resets in 5H")));

    QuotaSnapshot single = snapshot(AIToolID::claude(), {50});
    single.availableResetCount = 1;
    auto singleRow = makeRow({single, true, CodexAgentPhase::idle, std::nullopt});
    ASSERT_EQ(singleRow->tags().size(), 1);
    EXPECT_EQ(singleRow->tags()[0]->accessibleValue(), QStringLiteral("1 reset credit available"));

    QuotaSnapshot two = snapshot(AIToolID::claude(), {50}, Window{60, std::nullopt});
    two.availableResetCount = 3;
    row->setFields({two, true, CodexAgentPhase::idle, std::nullopt});
    ASSERT_EQ(row->tags().size(), 2);
    EXPECT_EQ(row->tags()[0]->height(), 16);
    EXPECT_EQ(row->tags()[1]->height(), 16);
    EXPECT_EQ(row->tags()[0]->badgeText(), QStringLiteral("3r"));
    EXPECT_EQ(row->tags()[1]->badgeText(), QString());
    EXPECT_EQ(row->tags()[1]->text(), QStringLiteral("—"));
    EXPECT_LT(row->tags()[0]->geometry().right(), row->tags()[1]->geometry().left());

    for (auto [shows, count] :
         {std::pair{false, std::optional<int>(3)}, std::pair{true, std::optional<int>(0)},
          std::pair{true, std::optional<int>()}}) {
        one.availableResetCount = count;
        row->setFields({one, shows, CodexAgentPhase::idle, std::nullopt});
        EXPECT_EQ(row->tags()[0]->badgeText(), QString());
        EXPECT_EQ(row->tags()[0]->accessibleValue(), QString());
    }
}

TEST_F(QuotaRow, TheRingLightSurroundsTheOutermostRingOfAnActiveToolThatIsNotCritical) {
    struct Case {
        const char* name;
        QuotaSnapshot snapshot;
        CodexAgentPhase phase;
        std::optional<double> diameter;
    };
    const QList<Case> cases = {
        {"one window", snapshot(AIToolID::claude(), {50}), CodexAgentPhase::thinking, 53},
        {"two windows", snapshot(AIToolID::claude(), {50}, Window{50}), CodexAgentPhase::error, 64},
        {"idle", snapshot(AIToolID::claude(), {50}), CodexAgentPhase::idle, std::nullopt},
        {"primary at 8 %", snapshot(AIToolID::claude(), {8}), CodexAgentPhase::thinking, std::nullopt},
        {"primary at 10.5 %", snapshot(AIToolID::claude(), {10.5}), CodexAgentPhase::thinking, 53},
        {"secondary critical", snapshot(AIToolID::claude(), {50}, Window{9}), CodexAgentPhase::thinking,
         std::nullopt},
    };
    auto row = makeRow({snapshot(AIToolID::claude(), {50}), false, CodexAgentPhase::idle, std::nullopt});
    for (const Case& c : cases) {
        row->setFields({c.snapshot, false, c.phase, std::nullopt});
        EXPECT_EQ(row->ringLightDiameter(), c.diameter) << c.name;
    }
    // A critical tool with active sessions has no light, but its ring still names the phase.
    EXPECT_EQ(row->ringToolTip(), QStringLiteral("Claude sessions · Thinking"));
}

TEST_F(QuotaRow, TimersRunOnlyOnScreenAndOnlyForWhatMoves) {
    auto row = makeRow({snapshot(AIToolID::claude(), {5}), false, CodexAgentPhase::idle, std::nullopt});
    EXPECT_FALSE(row->isAnimating()) << "hidden";
    EXPECT_FALSE(row->isCountdownRunning()) << "hidden";
    EXPECT_EQ(m_clock->pendingCount(), 0);

    row->show();
    EXPECT_TRUE(row->isAnimating()) << "critical pulse";
    EXPECT_TRUE(row->isCountdownRunning());

    m_appearance.setReduceMotion(true);
    EXPECT_FALSE(row->isAnimating()) << "Reduce Motion";
    m_appearance.setReduceMotion(false);
    EXPECT_TRUE(row->isAnimating());

    row->setFields({snapshot(AIToolID::claude(), {50}), false, CodexAgentPhase::idle, std::nullopt});
    EXPECT_FALSE(row->isAnimating()) << "nothing critical, nobody working";
    EXPECT_TRUE(row->isCountdownRunning());

    row->setFields(
        {snapshot(AIToolID::claude(), {50}, Window{9}), false, CodexAgentPhase::idle, std::nullopt});
    EXPECT_TRUE(row->isAnimating()) << "critical secondary window";

    row->setFields(
        {snapshot(AIToolID::claude(), {50, std::nullopt}), false, CodexAgentPhase::needsInput, std::nullopt});
    EXPECT_TRUE(row->isAnimating()) << "ring light breathing";
    EXPECT_FALSE(row->isCountdownRunning()) << "no reset time to count down to";

    row->hide();
    EXPECT_FALSE(row->isAnimating());
    EXPECT_FALSE(row->isCountdownRunning());
    EXPECT_EQ(m_clock->pendingCount(), 0);
}

TEST_F(QuotaRow, CountdownsRedrawOnceAMinuteWhileShown) {
    auto row = makeRow(
        {snapshot(AIToolID::claude(), {50, 3 * 3600 + 1800}), false, CodexAgentPhase::idle, std::nullopt});
    row->show();
    CountdownTag* tag = row->tags()[0];
    EXPECT_EQ(tag->text(), QStringLiteral("4H"));
    m_clock->advance(29min);
    EXPECT_EQ(tag->text(), QStringLiteral("4H"));
    m_clock->advance(1min);
    EXPECT_EQ(tag->text(), QStringLiteral("3H"));

    // Hidden, nothing ticks; shown again, the text catches up at once.
    row->hide();
    m_clock->advance(3h);
    EXPECT_EQ(tag->text(), QStringLiteral("3H"));
    row->show();
    EXPECT_EQ(tag->text(), QStringLiteral("NOW"));
}

TEST_F(QuotaRow, ArcsAreDrawnInTheirSeverityColours) {
    const ColorScheme scheme = ColorScheme::light;
    auto row = makeRow({snapshot(AIToolID::claude(), {80}), false, CodexAgentPhase::idle, std::nullopt});
    const QPointF c = row->ringCentre();
    const QPoint primaryTop = (c + QPointF(0, -23)).toPoint();
    const QPoint secondaryTop = (c + QPointF(0, -29)).toPoint();
    const QPoint lightLeft = (c + QPointF(-27.5, 0)).toPoint();

    QImage image = render(*row);
    EXPECT_TRUE(looksLike(image.pixelColor(primaryTop),
                          SeverityStyle::severityColor(QuotaSeverity::abundant, scheme)));
    EXPECT_LT(image.pixelColor(secondaryTop).alpha(), 10) << "no second ring with one window";
    EXPECT_LT(image.pixelColor(lightLeft).alpha(), 10) << "no ring light while idle";

    row->setFields(
        {snapshot(AIToolID::claude(), {30}, Window{50}), false, CodexAgentPhase::idle, std::nullopt});
    const QPointF c2 = row->ringCentre();
    image = render(*row);
    EXPECT_TRUE(looksLike(image.pixelColor((c2 + QPointF(0, -23)).toPoint()),
                          SeverityStyle::severityColor(QuotaSeverity::caution, scheme)));
    EXPECT_TRUE(looksLike(image.pixelColor((c2 + QPointF(0, -29)).toPoint()),
                          SeverityStyle::severityColor(QuotaSeverity::healthy, scheme)));

    row->setFields({snapshot(AIToolID::claude(), {0}), false, CodexAgentPhase::idle, std::nullopt});
    image = render(*row);
    EXPECT_TRUE(looksLike(image.pixelColor(primaryTop), SeverityStyle::criticalRed()))
        << "used up: a full red ring";
    EXPECT_TRUE(looksLike(image.pixelColor((c + QPointF(-23, 0)).toPoint()), SeverityStyle::criticalRed()));
    EXPECT_GT(image.pixelColor((c + QPointF(0, -30)).toPoint()).alpha(), 20) << "the pulse behind the arc";

    row->setFields({snapshot(AIToolID::claude(), {80}), false, CodexAgentPhase::thinking, std::nullopt});
    image = render(*row);
    const QColor light = image.pixelColor(lightLeft);
    EXPECT_GT(light.alpha(), 20) << "ring light while thinking";
    EXPECT_GT(light.blue(), light.red());
}

TEST_F(QuotaRow, ReportsHoverWithItsFrameAndItsDisappearance) {
    QWidget window;
    window.resize(200, 300);
    auto* scroller = new QWidget(&window);
    scroller->setGeometry(0, 0, 200, 600);
    auto row =
        makeRow({snapshot(AIToolID::claude(), {50}), false, CodexAgentPhase::idle, std::nullopt}, scroller);
    row->move(4, 10);
    window.show();
    const QRect first(4, 10, 76, 84);
    EXPECT_EQ(row->rowFrame(), first);
    EXPECT_TRUE(m_calls.hovers.isEmpty()) << "frame changes are reported only while hovered";

    QEnterEvent enter(QPointF(10, 10), QPointF(14, 20), QPointF(14, 20));
    QApplication::sendEvent(row.get(), &enter);
    ASSERT_EQ(m_calls.hovers.size(), 1);
    EXPECT_EQ(m_calls.hovers[0], std::make_pair(true, first));

    // Scrolling moves the container, not the row.
    scroller->move(0, -40);
    const QRect scrolled(4, -30, 76, 84);
    ASSERT_EQ(m_calls.hovers.size(), 2);
    EXPECT_EQ(m_calls.hovers[1], std::make_pair(true, scrolled));

    row->hide();
    ASSERT_EQ(m_calls.hovers.size(), 3);
    EXPECT_EQ(m_calls.hovers[2], std::make_pair(false, scrolled));
    EXPECT_TRUE(row->isHovered());

    row->show();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row.get(), &leave);
    ASSERT_EQ(m_calls.hovers.size(), 4);
    EXPECT_EQ(m_calls.hovers[3], std::make_pair(false, scrolled));
    EXPECT_FALSE(row->isHovered());
    row->hide();
}
