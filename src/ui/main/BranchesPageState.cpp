#include "ui/main/BranchesPageState.h"

namespace tallix {

BranchesPageState::BranchesPageState(PaperweightID front, std::optional<QString> selectedLayerID,
                                     QObject* parent)
    : QObject(parent), m_front(front) {
    if (selectedLayerID)
        m_selectedLayerID = *selectedLayerID;
    else if (front == PaperweightID::storage)
        m_selectedLayerID = QStringLiteral("wt");
}

void BranchesPageState::setFront(PaperweightID front) {
    if (front == m_front)
        return;
    m_front = front;
    emit frontChanged();
}

void BranchesPageState::setSelectedLayerID(const QString& id) {
    if (id == m_selectedLayerID)
        return;
    m_selectedLayerID = id;
    emit selectedLayerIDChanged();
}

void BranchesPageState::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
}

void BranchesPageState::setProjectID(const std::optional<QString>& id) {
    if (id == m_projectID)
        return;
    m_projectID = id;
    emit projectIDChanged();
}

void BranchesPageState::setExpanded(const QSet<QString>& expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    emit expandedChanged();
}

void BranchesPageState::setCruisePaused(bool paused) {
    if (paused == m_cruisePaused)
        return;
    m_cruisePaused = paused;
    emit cruisePausedChanged();
}

void BranchesPageState::setWorkStatus(WorkStatusFilter filter) {
    if (filter == m_workStatus)
        return;
    m_workStatus = filter;
    emit workStatusChanged();
}

} // namespace tallix
