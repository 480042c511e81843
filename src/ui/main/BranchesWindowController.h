#pragma once
// The main window's controller: it owns the window, the window's store and its navigation
// model, turns every request for the window into requests of the model, attaches the
// window's content once per opening and removes it when the window closes. Becoming the
// active window scans when a repository read is pending after a restore, when nothing was
// scanned yet, or when the last scan started two minutes ago or more; the store relinks
// only while the window can be seen.
#include "core/paperweights/PaperweightID.h"
#include "ui/main/MainPageDestination.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QMainWindow;
class QMenuBar;
class QWidget;

namespace tallix {

class BranchesPaperweightPresentation;
class BranchesStore;
class Clock;
class CodexAgentStore;
class HUDSettings;
class LiveWorkMonitor;
class MainRootView;
class UpdateController;
class UsageStore;
class WindowFrameAutosave;

class BranchesWindowController : public QObject {
    Q_OBJECT
  public:
    static inline const QString windowIdentifier = QStringLiteral("Tallix.branches");
    static inline const QString frameAutosaveName = QStringLiteral("BranchesWindow");
    // A focus scan waits this long after the last scan started.
    static constexpr std::chrono::seconds focusScanInterval{120};

    // The page area's own size, whatever bars the window adds around it.
    static constexpr QSize contentSize{1180, 780};
    static constexpr QSize minimumContentSize{1000, 600};

    struct Dependencies {
        // None: a store over the standard defaults and the live scanner.
        std::unique_ptr<BranchesStore> store;
        // None: a new one, on the overview.
        std::unique_ptr<BranchesPaperweightPresentation> presentation;
        LiveWorkMonitor* liveWork = nullptr;
        CodexAgentStore* agentStore = nullptr;
        UsageStore* usageStore = nullptr;
        HUDSettings* settings = nullptr;
        UpdateController* updateController = nullptr;
        // The Settings pane; the controller takes it over and keeps it across openings.
        QWidget* settingsContent = nullptr;
        std::function<void()> openSettings;
        // None: the live one.
        std::shared_ptr<Clock> clock;
        // Called when the window closes with no clearing running and no result standing,
        // while it handles the close: release the controller with deleteLater.
        std::function<void()> onClose;
    };

    explicit BranchesWindowController(Dependencies dependencies, QObject* parent = nullptr);
    ~BranchesWindowController() override;

    QMainWindow* window() const { return m_window.get(); }
    BranchesStore* store() const { return m_dependencies.store.get(); }
    BranchesPaperweightPresentation* presentation() const { return m_dependencies.presentation.get(); }
    // The window's content; none while it is closed.
    MainRootView* content() const;
    WindowFrameAutosave* frame() const { return m_frame; }

    // Goes to the destination and brings the paperweight forward when given, attaches the
    // content, and shows the window in front where it was left (centred the first time).
    void present(std::optional<MainPageDestination> destination, std::optional<PaperweightID> paperweight);
    void attachContentIfNeeded();
    // Puts the menu bar above the content, the window growing by its height.
    void setMenuBar(QMenuBar* menuBar);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applyMinimumSize();
    void windowDidBecomeKey();
    void visibilityMayHaveChanged();
    void windowWillClose();
    void watchWindowHandle();

    Dependencies m_dependencies;
    std::unique_ptr<QMainWindow> m_window;
    std::unique_ptr<QWidget> m_settingsContent;
    QPointer<MainRootView> m_content;
    WindowFrameAutosave* m_frame = nullptr;
    bool m_watchesHandle = false;
};

} // namespace tallix
