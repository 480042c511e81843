#include "ui/hudview/LegacyHUDView.h"
#include "RailFixture.h"
#include "core/async/Detached.h"
#include "ui/drawing/SystemColors.h"
#include "ui/hud/CompositingMonitor.h"
#include "ui/hudview/HUDRootView.h"
#include "ui/hudview/ScaledRailHost.h"

#include <QPushButton>
#include <QSignalSpy>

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
