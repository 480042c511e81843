#pragma once
// Stand-in for the main window's controller until the main window is built: a plain
// "Tallix" window that shows the settings page when asked for it, and nothing else.
#include "core/paperweights/PaperweightID.h"
#include "ui/main/MainPageDestination.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMainWindow;
class QStackedWidget;
class QWidget;

namespace tallix {

class BranchesPaperweightPresentation;
class BranchesStore;
class CodexAgentStore;
class HUDSettings;
class LiveWorkMonitor;
class UpdateController;
class UsageStore;
class WindowFrameAutosave;

class BranchesWindowController : public QObject {
    Q_OBJECT
  public:
    static inline const QString windowIdentifier = QStringLiteral("Tallix.branches");

    struct Dependencies {
        std::unique_ptr<BranchesStore> store;
        std::unique_ptr<BranchesPaperweightPresentation> presentation;
        LiveWorkMonitor* liveWork = nullptr;
        CodexAgentStore* agentStore = nullptr;
        UsageStore* usageStore = nullptr;
        HUDSettings* settings = nullptr;
        UpdateController* updateController = nullptr;
        // The Settings page; the window takes it over.
        QWidget* settingsContent = nullptr;
        std::function<void()> openSettings;
        // Called when the window closes, while it handles the close: release the controller
        // with deleteLater.
        std::function<void()> onClose;
    };

    explicit BranchesWindowController(Dependencies dependencies, QObject* parent = nullptr);
    ~BranchesWindowController() override;

    QMainWindow* window() const { return m_window.get(); }
    BranchesStore* store() const { return m_dependencies.store.get(); }
    BranchesPaperweightPresentation* presentation() const { return m_dependencies.presentation.get(); }

    // Goes to the destination and brings the paperweight forward when given, then shows the
    // window in front.
    void present(std::optional<MainPageDestination> destination, std::optional<PaperweightID> paperweight);
    void attachContentIfNeeded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Dependencies m_dependencies;
    std::unique_ptr<QMainWindow> m_window;
    QPointer<QStackedWidget> m_pages;
    WindowFrameAutosave* m_frame = nullptr;
};

} // namespace tallix
