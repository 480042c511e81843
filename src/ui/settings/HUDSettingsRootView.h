#pragma once
// Stand-in for the settings pages until the settings window is built: a titled, empty page.
#include <QWidget>

#include <functional>

namespace tallix {

class HUDSettings;
class LaunchAtLoginController;
class LocalToolStatusRegistry;
class RelaySyncController;
class SettingsNavigation;
class UpdateController;
class UsageStore;

// Hosted in a window of its own, or as the main window's Settings page.
enum class HUDSettingsLayout { window, page };

class HUDSettingsRootView : public QWidget {
    Q_OBJECT
  public:
    struct Dependencies {
        HUDSettings* settings = nullptr;
        UsageStore* store = nullptr;
        LaunchAtLoginController* launchAtLogin = nullptr;
        UpdateController* updateController = nullptr;
        RelaySyncController* relaySync = nullptr;
        LocalToolStatusRegistry* localToolStatus = nullptr;
        SettingsNavigation* navigation = nullptr;
        std::function<void()> refreshWorkspace;
        std::function<void()> addWorkspaceFolder;
        HUDSettingsLayout layout = HUDSettingsLayout::page;
    };

    explicit HUDSettingsRootView(Dependencies dependencies, QWidget* parent = nullptr);

    const Dependencies& dependencies() const { return m_dependencies; }

  private:
    Dependencies m_dependencies;
};

} // namespace tallix
