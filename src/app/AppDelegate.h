#pragma once
// Owns the long-lived controllers of the running application, wires them
// together at launch and stops them at quit.
#include <memory>

#include <QObject>

#include "platform/LaunchOptions.h"

class QSettings;

namespace tallix {

class CompositingMonitor;
class HUDPanel;
class HUDSettings;
class LaunchAtLoginController;
class MagnetController;
class PanelScreenState;
class QuitKeyFilter;
class UnixSignalWatcher;
struct ScreenInfo;

class AppDelegate : public QObject {
    Q_OBJECT
  public:
    explicit AppDelegate(LaunchOptions options, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    // Stops what runs and leaves the event loop with status 0. Later calls do nothing.
    void quit();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void positionPanel();
    void panelDidMove();
    void displaysDidChange();
    void watchScreens();
    bool canRedock(const ScreenInfo& screen) const;

    LaunchOptions m_options;
    std::shared_ptr<QSettings> m_defaults;
    std::unique_ptr<PanelScreenState> m_screenState;
    std::unique_ptr<HUDSettings> m_settings;
    std::unique_ptr<MagnetController> m_magnet;
    std::unique_ptr<LaunchAtLoginController> m_launchAtLogin;
    std::unique_ptr<HUDPanel> m_panel;
    std::unique_ptr<CompositingMonitor> m_compositing;
    std::unique_ptr<UnixSignalWatcher> m_signalWatcher;
    std::unique_ptr<QuitKeyFilter> m_quitKeys;
    bool m_isTerminationPending = false;
};

} // namespace tallix
