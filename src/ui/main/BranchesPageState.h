#pragma once
// The lasting state of the main window's page: which paperweight is in front and which of its
// layers is selected, the search text, the project filter, the unfolded cards, the paused
// ocean, the status filter, and the one-shot requests the page has already applied. It
// outlives the page's widgets, so opening the window again keeps all of it.
#include "core/branches/WorkStatusFilter.h"
#include "core/paperweights/PaperweightID.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace tallix {

enum class BranchesPageMode { worktrees, resources };

class BranchesPageState : public QObject {
    Q_OBJECT
  public:
    // No layer: "wt" (the worktrees layer) for storage, the empty text for memory, which the
    // page replaces when it is shown.
    explicit BranchesPageState(PaperweightID front, std::optional<QString> selectedLayerID = std::nullopt,
                               QObject* parent = nullptr);

    PaperweightID front() const { return m_front; }
    const QString& selectedLayerID() const { return m_selectedLayerID; }
    const QString& query() const { return m_query; }
    const std::optional<QString>& projectID() const { return m_projectID; }
    const QSet<QString>& expanded() const { return m_expanded; }
    bool cruisePaused() const { return m_cruisePaused; }
    WorkStatusFilter workStatus() const { return m_workStatus; }

    // Each signals when the value differs.
    void setFront(PaperweightID front);
    void setSelectedLayerID(const QString& id);
    void setQuery(const QString& query);
    void setProjectID(const std::optional<QString>& id);
    void setExpanded(const QSet<QString>& expanded);
    void setCruisePaused(bool paused);
    void setWorkStatus(WorkStatusFilter filter);

    // The ids of the last paperweight and focus requests this page applied.
    std::optional<QUuid> lastPresentationRequestID;
    std::optional<QUuid> lastOverviewFocusID;

  signals:
    void frontChanged();
    void selectedLayerIDChanged();
    void queryChanged();
    void projectIDChanged();
    void expandedChanged();
    void cruisePausedChanged();
    void workStatusChanged();

  private:
    PaperweightID m_front;
    QString m_selectedLayerID;
    QString m_query;
    std::optional<QString> m_projectID;
    QSet<QString> m_expanded;
    bool m_cruisePaused = false;
    WorkStatusFilter m_workStatus = WorkStatusFilter::all;
};

} // namespace tallix
