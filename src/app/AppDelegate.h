#pragma once
// Owns the long-lived controllers of the running application, wires them
// together at launch and stops them at quit.
#include <memory>

#include <QObject>

#include "platform/LaunchOptions.h"

class QSettings;

namespace tallix {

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

    LaunchOptions options_;
    std::shared_ptr<QSettings> defaults_;
    std::unique_ptr<PanelScreenState> screenState_;
    std::unique_ptr<HUDSettings> settings_;
    std::unique_ptr<MagnetController> magnet_;
    std::unique_ptr<LaunchAtLoginController> launchAtLogin_;
    std::unique_ptr<HUDPanel> panel_;
    std::unique_ptr<UnixSignalWatcher> signalWatcher_;
    std::unique_ptr<QuitKeyFilter> quitKeys_;
    bool isTerminationPending_ = false;
};

} // namespace tallix
