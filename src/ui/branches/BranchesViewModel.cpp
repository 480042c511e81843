#include "ui/branches/BranchesViewModel.h"
#include "core/branchesstore/BranchesStore.h"
#include "platform/FolderActions.h"

namespace tallix {

BranchesViewModel::BranchesViewModel(AppearanceSource* appearance, QObject* parent)
    : QObject(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    m_actions.reveal = [](const QString& path, std::function<void()> couldNotOpen) {
        FolderActions::reveal(path, std::move(couldNotOpen));
    };
    m_actions.revealLeftAside = [](const QString& path, std::function<void()> couldNotOpen) {
        FolderActions::revealLeftAside(path, std::move(couldNotOpen));
    };
    m_actions.openInTerminal = [](const QString& path, std::function<void()> couldNotOpen) {
        FolderActions::openInTerminal(path, std::move(couldNotOpen));
    };
    m_actions.now = [] { return QDateTime::currentDateTimeUtc(); };
    m_now = m_actions.now();
}

void BranchesViewModel::rebuild() {
    if (m_boardIsGiven)
        return;
    m_now = m_actions.now ? m_actions.now() : QDateTime::currentDateTimeUtc();
    m_board = BranchesBoard::make(m_snapshot, m_query, m_projectID, m_now);
    emit boardChanged();
}

void BranchesViewModel::setSnapshot(const BranchesSnapshot& snapshot) {
    // A page that builds the board hands the snapshot over with it.
    if (m_boardIsGiven || snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    rebuild();
}

void BranchesViewModel::useBoard(const BranchesSnapshot& snapshot, const BranchesBoard& board,
                                 const QDateTime& now, std::optional<BranchesStorageSummary> summary) {
    m_boardIsGiven = true;
    // Rows the scanner did not change are the very rows held: only the others are compared.
    if (now == m_now && snapshot == m_snapshot && board == m_board && summary == m_storageSummary)
        return;
    m_snapshot = snapshot;
    m_board = board;
    m_storageSummary = std::move(summary);
    m_now = now;
    emit boardChanged();
}

void BranchesViewModel::setEvidence(const QHash<QString, WorkEvidence>& evidence) {
    if (evidence == m_evidence)
        return;
    m_evidence = evidence;
    emit evidenceChanged();
}

const WorkEvidence* BranchesViewModel::evidenceFor(const WorkItem& item) const {
    if (m_evidence.isEmpty())
        return nullptr;
    const auto found = m_evidence.constFind(BranchesStore::evidenceKey(item));
    return found == m_evidence.constEnd() ? nullptr : &*found;
}

void BranchesViewModel::setDeleting(bool deleting) {
    if (deleting == m_isDeleting)
        return;
    m_isDeleting = deleting;
    emit deletingChanged();
}

void BranchesViewModel::setToolStorage(const QList<ToolStorageEntry>& entries, bool isMeasuring) {
    if (entries == m_toolStorage && isMeasuring == m_isMeasuringToolStorage)
        return;
    m_toolStorage = entries;
    m_isMeasuringToolStorage = isMeasuring;
    emit toolStorageChanged();
}

void BranchesViewModel::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    rebuild();
    // The tool storage rows filter by the query too.
    emit toolStorageChanged();
}

void BranchesViewModel::setProjectID(const std::optional<QString>& projectID) {
    if (projectID == m_projectID)
        return;
    m_projectID = projectID;
    rebuild();
}

void BranchesViewModel::setExpanded(const QSet<QString>& expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    emit expandedChanged();
}

void BranchesViewModel::setWorkStatus(WorkStatusFilter filter) {
    if (filter == m_workStatus)
        return;
    m_workStatus = filter;
    emit workStatusChanged();
}

void BranchesViewModel::setFront(PaperweightID front) {
    if (front == m_front)
        return;
    m_front = front;
    emit frontChanged();
}

void BranchesViewModel::setHasLiveWork(bool hasLiveWork) {
    if (hasLiveWork == m_hasLiveWork)
        return;
    m_hasLiveWork = hasLiveWork;
    emit hasLiveWorkChanged();
}

void BranchesViewModel::toggle(const QString& key) {
    QSet<QString> expanded = m_expanded;
    if (!expanded.remove(key))
        expanded.insert(key);
    if (m_actions.setExpanded)
        m_actions.setExpanded(expanded);
    else
        setExpanded(expanded);
}

void BranchesViewModel::chooseWorkStatus(WorkStatusFilter filter) {
    if (m_actions.setWorkStatus)
        m_actions.setWorkStatus(filter);
    else
        setWorkStatus(filter);
}

void BranchesViewModel::loadEvidence(const WorkItem& item) {
    if (m_actions.loadEvidence)
        m_actions.loadEvidence(item);
}

std::optional<QString> BranchesViewModel::addFolder(const QString& folder) {
    if (m_actions.addFolder)
        return m_actions.addFolder(folder);
    return std::nullopt;
}

void BranchesViewModel::startReview(const WorkRows& items, std::optional<ClearGroup> only) {
    if (m_actions.startReview)
        m_actions.startReview(items, m_now, only);
}

void BranchesViewModel::requestDelete(const WorkItem& item) {
    if (m_actions.requestDelete)
        m_actions.requestDelete(item);
}

void BranchesViewModel::reveal(const QString& path, std::function<void()> couldNotOpen) {
    if (m_actions.reveal)
        m_actions.reveal(path, std::move(couldNotOpen));
}

void BranchesViewModel::revealLeftAside(const QString& path, std::function<void()> couldNotOpen) {
    if (m_actions.revealLeftAside)
        m_actions.revealLeftAside(path, std::move(couldNotOpen));
}

void BranchesViewModel::openInTerminal(const QString& path, std::function<void()> couldNotOpen) {
    if (m_actions.openInTerminal)
        m_actions.openInTerminal(path, std::move(couldNotOpen));
}

} // namespace tallix
