#pragma once
// The AI Tools page: every local tool with its status, rail toggle and limits; the paired
// remote tools in the user's order with their status block, rows and removal; the remote
// tools known only from saved limits; "Detect" and "Connect AI Tool". Rows move within their
// section by drag, menu or accessibility action. Each time it is shown it asks the relay for
// the remote tools again.
#include "core/settingspages/AIToolsPageModel.h"
#include "ui/settings/SettingsPage.h"

#include <QHash>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tallix {

class CachedToolRow;
class LocalToolRow;
class ProgressSpinner;
class RemoteToolRow;
class RemoteToolsStatusView;
class SettingsSaveNotice;
class ToolReorderController;
class UsageTypeList;

class AIToolsPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit AIToolsPage(HUDSettingsView* view, QWidget* parent = nullptr);

    void reload() override;

    // The model the page was last drawn from.
    AIToolsPageModel model() const;

    QList<LocalToolRow*> localRows() const;
    QList<RemoteToolRow*> remoteRows() const;
    QList<CachedToolRow*> cachedRows() const;
    UsageTypeList* remoteLimits(const AIToolID& tool) const { return m_remoteLimits.value(tool); }
    RemoteToolsStatusView* statusView() const { return m_status; }
    QPushButton* detectButton() const { return m_detect; }
    QPushButton* connectButton() const { return m_connect; }
    QLabel* actionFailure() const { return m_actionFailure; }
    ToolReorderController* reorder() const { return m_reorder; }
    SettingsSaveNotice* saveNotice() const { return m_saveNotice; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void moveTool(const AIToolID& moved, const AIToolID& target);
    void setToolShown(const AIToolID& tool, bool shown);
    void setLimitShown(const QString& limitID, bool shown);
    void moveLimit(const QuotaSnapshot& limit, int offset);
    void toggleExpanded(const AIToolID& tool);

    ToolReorderController* m_reorder = nullptr;
    SettingsSaveNotice* m_saveNotice = nullptr;
    QVBoxLayout* m_localRows = nullptr;
    QHash<AIToolID, LocalToolRow*> m_local;
    QPushButton* m_detect = nullptr;
    ProgressSpinner* m_detectSpinner = nullptr;
    RemoteToolsStatusView* m_status = nullptr;
    QVBoxLayout* m_remoteRows = nullptr;
    QHash<AIToolID, RemoteToolRow*> m_remote;
    QHash<AIToolID, UsageTypeList*> m_remoteLimits;
    QHash<AIToolID, CachedToolRow*> m_cached;
    QLabel* m_actionFailure = nullptr;
    QPushButton* m_connect = nullptr;
};

} // namespace tallix
