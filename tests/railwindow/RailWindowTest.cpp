// The rail chosen by the real compositing check, on a display of the test's own: the simple
// rail on a bare X server, the full rail under a window manager that composites.
#include "TestDisplay.h"
#include "core/agents/CodexAgentStore.h"
#include "core/async/VirtualClock.h"
#include "core/settings/HUDSettings.h"
#include "core/usage/UsageStore.h"
#include "support/AwaitTask.h"
#include "ui/hud/CompositingMonitor.h"
#include "ui/hud/HUDPanel.h"
#include "ui/hud/PanelScreenState.h"
#include "ui/hudview/HUDRootView.h"
#include "ui/hudview/HUDView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tallix {
namespace {

using test::TestDisplay;

class NoUsage : public CodexUsageProviding {
  public:
    QCoro::Task<AccountUsageResult> refresh() override { co_return AccountUsageResult::authenticated({}); }
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override {
        auto channel = AsyncChannel<QList<QuotaSnapshot>>::create();
        channel->close();
        return channel;
    }
    QCoro::Task<void> stop() override { co_return; }
};

// The stores and settings a rail reads, with no usage to show.
struct RailInputs {
    RailInputs() {
        inputs.store = &store;
        inputs.agentStore = &agents;
        inputs.settings = &settings;
        inputs.screenState = &screen;
        inputs.defaults = defaults;
        inputs.clock = clock;
    }

    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(folder.filePath("defaults.ini"), QSettings::IniFormat);
    HUDSettings settings{defaults};
    std::shared_ptr<VirtualClock> clock =
        std::make_shared<VirtualClock>(QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC));
    UsageStore store{std::make_shared<NoUsage>(), clock};
    CodexAgentStore agents{{}, clock};
    PanelScreenState screen{900};
    HUDViewInputs inputs;
};

QMenu* shownMenu() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
            return menu;
    }
    return nullptr;
}

TEST(RailWindowTest, TheDisplaysCompositingChoosesTheRail) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    RailInputs rail;
    HUDViewInputs inputs = rail.inputs;
    QSizeF asked;
    inputs.resizePanel = [&asked](QSizeF size) { asked = size; };

    const std::unique_ptr<CompositingMonitor> compositing = CompositingMonitor::forApplication();
    auto* root = new HUDRootView(inputs, compositing.get());
    HUDPanel panel(root);
    panel.setCompositing(compositing->isCompositing());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, tallix::test::hangGuardMs));

    const bool composites = TestDisplay::current() == TestDisplay::WindowManager::metacity;
    EXPECT_TRUE(test::spinUntil([&] { return root->showsFullRail() == composites; }))
        << (composites ? "metacity composites: the full rail" : "a bare display: the simple rail");
    EXPECT_EQ(asked, QSizeF(84, 120));
}

TEST(RailWindowTest, ASecondaryClickOnThePanelOpensTheMenu) {
    RailInputs inputs;
    // The panel never takes focus, so nothing inside the rail's scene has it either.
    HUDPanel panel(new HUDView(inputs.inputs));
    panel.setGeometry(200, 200, 84, 120);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, tallix::test::hangGuardMs));
    QTest::mouseClick(panel.windowHandle(), Qt::RightButton, {}, QPoint(42, 60));
    EXPECT_TRUE(test::spinUntil([] { return shownMenu() != nullptr; }));
    if (QMenu* menu = shownMenu()) {
        EXPECT_EQ(menu->actions().value(0)->text(), "Sailing weather");
        menu->close();
    }
}

} // namespace
} // namespace tallix
