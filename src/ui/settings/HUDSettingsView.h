#pragma once
// The settings pages of one host: the root page while the shared route is empty, else the
// page of its last destination under a header with Back and the page's title. It keeps the
// state that outlives a page (busy marks, the expanded tools, the feedback form, the row
// being dragged) and owns the remote tool removal and its confirmation.
#include "core/relay/RelayRemoteTool.h"
#include "core/settings/SettingsNavigation.h"
#include "core/settingspages/FeedbackForm.h"
#include "core/settingspages/ToolReorder.h"
#include "ui/settings/RemoteToolsStatusView.h"
#include "ui/settings/SettingsContext.h"
#include "ui/settings/SettingsPage.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
#include <QMessageBox>
class QScrollArea;
class QToolButton;

namespace tallix {

// State of the settings view that lives as long as the view, across its pages.
struct SettingsViewState {
    std::optional<RelayRemoteTool> remoteToolToDelete;
    bool isDetectingLocalTools = false;
    bool isRetryingRemoteTools = false;
    bool isReconnectingRemoteTools = false;
    bool remotePromptCopied = false;
    FeedbackForm feedback;
    QSet<AIToolID> expandedToolIDs;
    std::optional<DraggedTool> draggedTool;
};

class HUDSettingsView : public QWidget {
    Q_OBJECT
  public:
    // The context's actions and sources must already have their defaults.
    explicit HUDSettingsView(SettingsContext context, QWidget* parent = nullptr);
    ~HUDSettingsView() override;

    const SettingsContext& context() const { return m_context; }
    const SettingsViewState& state() const { return m_state; }
    // Changes the view state and tells every page.
    template <class F> void updateState(F&& change) {
        change(m_state);
        emit stateChanged();
    }

    // The destination on show; none for the root page.
    std::optional<SettingsDestination> destination() const { return m_destination; }
    SettingsPage* page() const { return m_page; }
    QToolButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The page's own height at this width: header and form, paddings included.
    int measuredHeight(int width) const;

    // Removes the last destination; nothing on the root page.
    void goBack();
    // Opens a page on top of the one on show.
    void push(SettingsDestination destination);

    // Asks to confirm the removal of a paired remote tool.
    void askToRemove(const RelayRemoteTool& tool);
    QMessageBox* removalDialog() const { return m_removalDialog; }
    // Revokes the tool on the relay, then refreshes usage.
    void removeRemoteTool(const RelayRemoteTool& tool);
    // The same, asked from a row of its own rather than through the confirmation.
    void revokeRemoteTool(const RelayRemoteTool& tool);

    // The usage store's queued manual refresh.
    QCoro::Task<void> refreshUsage();
    // "Detect": a manual usage refresh, with the busy mark while it runs.
    void detectLocalTools();
    // "Retry" of the remote tool list: a manual usage refresh, unless one of ours runs.
    void retryRemoteTools();
    // "Reconnect": opens the Connect AI Tool page and replaces the lost channel.
    void reconnectRemoteTools();
    // The remote tool status block's buttons as the view state and the relay allow them now.
    RemoteToolsStatusView::Buttons remoteToolsButtons() const;
    // Reads the remote tool list again, as a page showing it opens; the relay's state says how
    // it went.
    void refreshRemoteTools();

  signals:
    void stateChanged();
    // A new page is on show.
    void pageChanged();
    // The page's measured height may have changed.
    void measuredHeightChanged(int height);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showRoute();
    void scheduleMeasure();
    void clearRemoval();

    SettingsContext m_context;
    SettingsViewState m_state;
    std::optional<SettingsDestination> m_destination;
    bool m_isFirstPage = true;
    QWidget* m_header = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QScrollArea* m_scroll = nullptr;
    QPointer<SettingsPage> m_page;
    QPointer<QMessageBox> m_removalDialog;
    bool m_measureScheduled = false;
};

} // namespace tallix
