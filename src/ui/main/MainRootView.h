#pragma once
// The whole content of the main window: a sidebar of the page's sections (Overview,
// Resources, Branches & Worktrees) with the update reminder and Settings at its foot, beside
// either the scrolling page or the settings pane. It also opens the cleanup progress sheet
// when a clearing starts outside a review, or when the window opens on a running cleanup or
// a standing result.
#include "ui/main/MainPageDestination.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QStackedWidget;

namespace tallix {

class BranchesPaperweightPresentation;
class BranchesRootView;
class BranchesStore;
class CleanupProgressView;
class Clock;
class CodexAgentStore;
class HUDSettings;
class LiveWorkMonitor;
class MainUsageOverview;
class SidebarUpdateReminderView;
class UpdateController;
class UsageStore;

class MainRootView : public QWidget {
    Q_OBJECT
  public:
    static constexpr int sidebarMinimumWidth = 180;
    static constexpr int sidebarIdealWidth = 200;
    static constexpr int sidebarMaximumWidth = 260;
    static constexpr int settingsRowHeight = 48;
    // A sidebar row's, at the default font.
    static constexpr int rowHeight = 30;

    struct Context {
        BranchesStore* store = nullptr;
        LiveWorkMonitor* liveWork = nullptr;
        CodexAgentStore* agentStore = nullptr;
        UsageStore* usageStore = nullptr;
        HUDSettings* settings = nullptr;
        BranchesPaperweightPresentation* presentation = nullptr;
        // The settings pane; none: Settings only scrolls. Shown here, not owned.
        QWidget* settingsContent = nullptr;
        UpdateController* updateController = nullptr;
        std::function<void()> openSettings;
        // None: the live one.
        std::shared_ptr<Clock> clock;
    };

    explicit MainRootView(Context context, QWidget* parent = nullptr);
    ~MainRootView() override;

    // What choosing a section in the sidebar does.
    void choose(OverviewSection section);
    // "Overview", or "Settings" while the settings pane shows.
    QString navigationTitle() const;
    bool showsSettings() const;

    BranchesRootView* page() const { return m_page; }
    MainUsageOverview* usageOverview() const { return m_overview; }
    QSplitter* splitter() const { return m_splitter; }
    QWidget* sidebar() const { return m_sidebar; }
    QListWidget* sectionList() const { return m_sections; }
    QListWidget* settingsList() const { return m_settingsList; }
    SidebarUpdateReminderView* updateReminder() const { return m_reminder; }
    CleanupProgressView* progressSheet() const;
    QLabel* titleLabel() const { return m_title; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab from the sidebar or the toolbar enters the page at its first stop, Shift+Tab at its
    // last, as the window's own order finds its cards in the order they were made.
    bool focusNextPrevChild(bool next) override;

  private:
    QListWidget* makeList();
    QListWidgetItem* addItem(QListWidget* list, const QString& title, const QString& symbol,
                             OverviewSection section);
    // Gives each row the height its title needs and returns the width the widest needs.
    static int fitRows(QListWidget* list);
    // The page no narrower than its content's widest row and the scroll bar beside it.
    void fitPageWidth();
    void showSelection();
    void showDetail();
    void progressSheetChanged();
    void isDeletingChanged();

    Context m_context;
    QPointer<BranchesStore> m_store;
    QPointer<BranchesPaperweightPresentation> m_presentation;
    QPointer<QWidget> m_settingsContent;
    QSplitter* m_splitter = nullptr;
    QWidget* m_sidebar = nullptr;
    QListWidget* m_sections = nullptr;
    QListWidget* m_settingsList = nullptr;
    SidebarUpdateReminderView* m_reminder = nullptr;
    QLabel* m_title = nullptr;
    QStackedWidget* m_detail = nullptr;
    BranchesRootView* m_page = nullptr;
    QWidget* m_pageViewport = nullptr;
    MainUsageOverview* m_overview = nullptr;
    QPointer<CleanupProgressView> m_progressSheet;
    bool m_wasDeleting = false;
    bool m_hasAppeared = false;
};

} // namespace tallix
