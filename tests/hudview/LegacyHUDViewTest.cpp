#include "ui/hudview/LegacyHUDView.h"
#include "RailFixture.h"
#include "core/async/Detached.h"
#include "ui/drawing/SystemColors.h"
#include "ui/hud/CompositingMonitor.h"
#include "ui/hudview/HUDRootView.h"
#include "ui/hudview/ScaledRailHost.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>

#include <cmath>
#include <limits>

using namespace tallix;
using namespace tallix::test;

namespace {

class LegacyHUDViewTest : public RailFixture {
  protected:
    LegacyHUDView& makeLegacy() {
        legacy = std::make_unique<LegacyHUDView>(inputs());
        legacy->move(500, 400);
        return *legacy;
    }
    void reading(ScriptedUsageProvider::Answer answer) {
        provider->next = std::move(answer);
        runDetached(store->requestRefresh(), "test reading");
        settle();
    }
    void TearDown() override { legacy.reset(); }

    std::unique_ptr<LegacyHUDView> legacy;
};

struct FigureCase {
    double remaining;
    QString text;
    double fill;
    bool red;
};

TEST(LegacyRowFigures, PercentBarAndColourFromThePrimaryWindow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<FigureCase> cases{
        {10, "10%", 0.10, true}, {10.4, "10%", 0.104, false}, {10.5, "11%", 0.105, false},
        {-5, "0%", 0, true},     {150, "100%", 1, false},     {nan, "0%", 0, true},
    };
    for (const FigureCase& c : cases) {
        QuotaSnapshot s;
        s.remainingPercent = c.remaining;
        const LegacyHUDView::RowFigures f = LegacyHUDView::figures(s);
        EXPECT_EQ(f.percentText, c.text) << c.remaining;
        EXPECT_NEAR(f.fill, c.fill, 1e-9) << c.remaining;
        EXPECT_EQ(f.isCritical, c.red) << c.remaining;
    }
    // A nearly used-up secondary window leaves the bar in the accent colour.
    QuotaSnapshot s;
    s.remainingPercent = 80;
    QuotaWindowSnapshot w;
    w.remainingPercent = 2;
    s.secondaryWindow = w;
    EXPECT_FALSE(LegacyHUDView::figures(s).isCritical);
}

TEST_F(LegacyHUDViewTest, StatesWithoutRowsShowTheirStatus) {
    settings->setOpacity(0.4);
    LegacyHUDView& v = makeLegacy();
    v.show();
    EXPECT_EQ(v.statusTexts(), QStringList({QString::fromUtf8("Connecting\u2026")}));
    store->start();
    reading(ScriptedUsageProvider::Failure{});
    EXPECT_EQ(v.statusTexts(), QStringList({UsageState::signInMessage(), "Open ChatGPT"}));
    v.button("Open ChatGPT")->click();
    EXPECT_EQ(openedTools, QStringList({"chatGPT"}));
    reading(AccountUsageResult::signedOut());
    EXPECT_EQ(v.statusTexts(), QStringList({"Open ChatGPT to sign in"}));
    reading(AccountUsageResult::authenticated({}));
    EXPECT_EQ(v.statusTexts(), QStringList({"No usage limits", "Retry"}));
    const int before = provider->refreshCount;
    v.button("Retry")->click();
    settle();
    EXPECT_EQ(provider->refreshCount, before + 1);
    // Always the small rail, drawn at the opacity setting.
    EXPECT_EQ(v.desiredSize(), QSizeF(84, 120));
    EXPECT_DOUBLE_EQ(v.railOpacity(), 0.4);
}

TEST_F(LegacyHUDViewTest, RowsInOrderWithRefreshAndSettings) {
    answer({limit("a", AIToolID::chatGPT(), 50), limit("b", AIToolID::claude(), 8),
            limit("r", AIToolID(QStringLiteral("remote-1")), 30)});
    settings->setOpacity(0.5);
    LegacyHUDView& v = makeLegacy();
    v.show();
    start();
    EXPECT_EQ(v.rowOrder(), QStringList({"a", "b", "r"}));
    EXPECT_EQ(v.desiredSize(), QSizeF(84, 337));
    // No critical override and no hover here.
    EXPECT_DOUBLE_EQ(v.railOpacity(), 0.5);
    ASSERT_NE(v.button("Refresh"), nullptr);
    ASSERT_NE(v.button("Settings"), nullptr);
    const int before = provider->refreshCount;
    v.button("Refresh")->click();
    settle();
    EXPECT_EQ(provider->refreshCount, before + 1);
    v.button("Settings")->click();
    EXPECT_EQ(openedSettings, 1);

    // Every limit hidden: the background alone.
    settings->setHiddenToolIDs(
        {AIToolID::chatGPT(), AIToolID::claude(), AIToolID(QStringLiteral("remote-1"))});
    EXPECT_TRUE(v.statusTexts().isEmpty());
    EXPECT_TRUE(v.buttons().isEmpty());
    EXPECT_EQ(v.desiredSize(), QSizeF(84, 120));
}

TEST_F(LegacyHUDViewTest, RegistersNewLimitsAndResizesThePanel) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    screen->updateHeight(400);
    LegacyHUDView& v = makeLegacy();
    EXPECT_TRUE(resizes.isEmpty());
    v.show();
    start();
    EXPECT_EQ(resizes.last(), QSizeF(84, 149));
    EXPECT_EQ(settings->bucketOrder(), QStringList({"a"}));
    QSignalSpy orders(settings.get(), &HUDSettings::bucketOrderChanged);
    reading(AccountUsageResult::authenticated({limit("a", AIToolID::chatGPT(), 20)}));
    EXPECT_EQ(orders.size(), 0) << "a new percentage registers nothing";
    settings->setScale(1.5);
    reading(AccountUsageResult::authenticated({limit("a", AIToolID::chatGPT(), 20),
                                               limit("b", AIToolID(QStringLiteral("cursor")), 20),
                                               limit("c", AIToolID::claude(), 20)}));
    EXPECT_TRUE(settings->bucketOrder().contains("c"));
    // The cap (400 − 32) / 1.5 ≈ 245.3 points: 126 × 368 on screen.
    EXPECT_NEAR(resizes.last().width(), 126, 1e-9);
    EXPECT_NEAR(resizes.last().height(), 368, 1e-9);
}

// MARK: - Texts against their room

// Where a label or a button draws its text: a label in its contents, a button in the
// contents rectangle of its style.
QRect textRoom(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.features = button->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
        option.text = button->text();
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    return widget->contentsRect();
}

// Each shown text of the rail that needs more room than it gets (a title may wrap at a
// space, never inside a word), or whose room a parent cuts off at the side.
QStringList clippedTexts(QWidget* rail) {
    QStringList clipped;
    QList<QWidget*> widgets;
    for (QLabel* label : rail->findChildren<QLabel*>())
        widgets.append(label);
    for (QPushButton* button : rail->findChildren<QPushButton*>())
        widgets.append(button);
    for (QWidget* widget : widgets) {
        const auto* label = qobject_cast<QLabel*>(widget);
        const QString text = label ? label->text() : static_cast<QPushButton*>(widget)->text();
        if (text.isEmpty() || !widget->isVisibleTo(rail))
            continue;
        const QRect room = textRoom(widget);
        const int flags = Qt::AlignCenter | (!label || label->wordWrap() ? Qt::TextWordWrap : 0);
        const QRectF needed = QFontMetricsF(widget->font()).boundingRect(QRectF(room), flags, text);
        if (needed.width() > room.width() + 0.01 || needed.height() > room.height() + 0.5)
            clipped.append(QStringLiteral("\"%1\" needs %2 x %3 in %4 x %5")
                               .arg(text)
                               .arg(needed.width())
                               .arg(needed.height())
                               .arg(room.width())
                               .arg(room.height()));
        for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
            const QRect inParent(widget->mapTo(parent, room.topLeft()), room.size());
            if (inParent.left() < 0 || inParent.right() >= parent->width()) {
                clipped.append(QStringLiteral("\"%1\" cut at the side").arg(text));
                break;
            }
            if (parent == rail)
                break;
        }
    }
    return clipped;
}

// The width a row's limit name is elided to.
QString elided(const QLabel* label, const QString& name) {
    return QFontMetricsF(label->font())
        .elidedText(name, Qt::ElideRight, std::max(0, label->contentsRect().width()));
}

TEST_F(LegacyHUDViewTest, EveryTextFitsOrIsElidedAtEveryScale) {
    auto named = [](const QString& id, const AIToolID& tool, double remaining, const QString& name) {
        QuotaSnapshot s = limit(id, tool, remaining);
        s.displayName = name;
        return s;
    };
    const QList<QuotaSnapshot> rows{
        named("a", AIToolID::chatGPT(), 100, "5h limit"),
        named("b", AIToolID::claude(), 75, "Weekly limit (all models)"),
        named("c", AIToolID(QStringLiteral("cursor")), 8, "W"),
        named("d", AIToolID(QStringLiteral("remote-1")), 0, "Monthly"),
    };
    struct Case {
        const char* name;
        ScriptedUsageProvider::Answer answer;
        QStringList texts; // shown whole, besides the rows' names
    };
    const QList<Case> cases{
        {"signed out", AccountUsageResult::signedOut(), {"Open ChatGPT to sign in"}},
        {"unavailable", ScriptedUsageProvider::Failure{}, {UsageState::signInMessage(), "Open ChatGPT"}},
        {"empty", AccountUsageResult::authenticated({}), {"No usage limits", "Retry"}},
        {"rows", AccountUsageResult::authenticated(rows), {"100%", "75%", "8%", "0%", "Refresh", "Settings"}},
    };
    // A low screen: from 1 up the rows scroll, and the scroll bar takes no room from them.
    screen->updateHeight(250);
    LegacyHUDView& v = makeLegacy();
    v.show();
    settle();
    EXPECT_EQ(clippedTexts(v.rail()), QStringList()) << "connecting";
    store->start();
    for (const double scale : {0.5, 0.75, 1.0, 1.5, 2.5}) {
        settings->setScale(scale);
        for (const Case& c : cases) {
            reading(c.answer);
            const std::string where = std::string(c.name) + " at " + std::to_string(scale);
            QStringList shown;
            for (const QLabel* label : v.rail()->findChildren<QLabel*>())
                shown.append(label->text());
            for (const QPushButton* button : v.rail()->findChildren<QPushButton*>())
                shown.append(button->text());
            for (const QString& text : c.texts)
                EXPECT_TRUE(shown.contains(text)) << where << ": " << text.toStdString();
            EXPECT_EQ(clippedTexts(v.rail()), QStringList()) << where;
            if (!std::holds_alternative<AccountUsageResult>(c.answer) || v.rows().isEmpty())
                continue;
            // A limit's name is elided to the row's width, never cut.
            const QScrollArea* area = v.rail()->findChild<QScrollArea*>();
            EXPECT_EQ(area->verticalScrollBar()->isVisibleTo(v.rail()), scale >= 1.0) << where;
            const QLayout* list = area->widget()->layout();
            ASSERT_EQ(list->count(), v.rows().size()) << where;
            for (int i = 0; i < list->count(); ++i) {
                const QuotaSnapshot& row = v.rows()[i];
                const QString percent = LegacyHUDView::figures(row).percentText;
                const QLabel* name = nullptr;
                for (const QLabel* label : list->itemAt(i)->widget()->findChildren<QLabel*>()) {
                    if (label->text() != percent)
                        name = label;
                }
                ASSERT_NE(name, nullptr) << where << ": " << row.id.toStdString();
                EXPECT_EQ(name->text(), elided(name, row.displayName))
                    << where << ": " << row.id.toStdString();
                // What fits of it shows: all of it, or its start cut with an ellipsis.
                const bool whole = name->text() == row.displayName;
                EXPECT_TRUE(whole || (name->text().size() >= 2 && name->text().endsWith(QChar(0x2026)) &&
                                      row.displayName.startsWith(name->text().chopped(1))))
                    << where << ": " << row.id.toStdString() << " shows \"" << name->text().toStdString()
                    << "\"";
            }
        }
    }
}

// MARK: - Choosing between the rails

class RailChoiceTest : public RailFixture {
  protected:
    void TearDown() override { root.reset(); }
    std::unique_ptr<HUDRootView> root;
};

TEST_F(RailChoiceTest, CompositingChoosesTheFullRailAndItsAbsenceTheSimpleOne) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    CompositingMonitor compositing(false);
    int configured = 0;
    root = std::make_unique<HUDRootView>(inputs(), &compositing, [&configured](HUDView*) { ++configured; });
    root->move(500, 400);
    root->show();
    start();
    EXPECT_FALSE(root->showsFullRail());
    ASSERT_NE(root->legacyRail(), nullptr);
    EXPECT_EQ(root->legacyRail()->rowOrder(), QStringList({"a"}));
    EXPECT_EQ(configured, 0);

    resizes.clear();
    compositing.setCompositing(true);
    EXPECT_TRUE(root->showsFullRail());
    EXPECT_EQ(root->legacyRail(), nullptr);
    ASSERT_NE(root->fullRail(), nullptr);
    EXPECT_EQ(configured, 1);
    EXPECT_TRUE(root->fullRail()->isVisible());
    EXPECT_EQ(root->fullRail()->rowOrder(), QStringList({"a"}));
    // The new rail asks for its size at once.
    ASSERT_FALSE(resizes.isEmpty());
    EXPECT_EQ(resizes.last(), QSizeF(84, 149));

    compositing.setCompositing(false);
    EXPECT_FALSE(root->showsFullRail());
    EXPECT_TRUE(root->legacyRail()->isVisible());
}

TEST_F(RailChoiceTest, WithoutAMonitorTheFullRailShows) {
    root = std::make_unique<HUDRootView>(inputs(), nullptr);
    EXPECT_TRUE(root->showsFullRail());
}

} // namespace

TEST_F(LegacyHUDViewTest, TheSurfaceIsAnOpaqueSquareWithoutACompositor) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    settings->setOpacity(1);
    LegacyHUDView& v = makeLegacy();
    v.show();
    start();
    const QImage image = v.grab().toImage();
    const QColor background = SystemColors::windowBackground(appearance.colorScheme());
    // Nothing behind the window shows through: corners and middle alike.
    for (const QPoint& point : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1),
                                QPoint(image.width() / 2, image.height() - 3)})
        EXPECT_EQ(image.pixelColor(point), background) << point.x() << "," << point.y();
}
