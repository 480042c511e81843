#pragma once
// What the branches views show and may ask for, in one place: the store's snapshot (and the
// board built from it with the page's search and project), evidence, clearing flag and
// tool storage; the page's unfolded keys, status filter and front paperweight; and the
// actions that reach the store, the page and the desktop. Views read it and redraw on its
// signals; they change the store and the page only through its actions.
//
// BranchesViewBinding.h feeds it from a store and a page state. Main thread.
#include "core/appearance/AppearanceSource.h"
#include "core/branches/BranchesBoard.h"
#include "core/branches/BranchesSnapshot.h"
#include "core/branches/BranchesStorageSummary.h"
#include "core/branches/ClearGroup.h"
#include "core/branches/WorkEvidence.h"
#include "core/branches/WorkRows.h"
#include "core/branches/WorkStatusFilter.h"
#include "core/git/ToolStorageEntry.h"
#include "core/git/WorkItem.h"
#include "core/paperweights/PaperweightID.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tallix {

class BranchesViewModel : public QObject {
    Q_OBJECT
  public:
    struct Actions {
        // The store's.
        std::function<void(const WorkItem& item)> loadEvidence;
        // Why the added folder could not be saved, if it could not.
        std::function<std::optional<QString>(const QString& folder)> addFolder;
        // The page state's.
        std::function<void(const QSet<QString>& expanded)> setExpanded;
        std::function<void(WorkStatusFilter filter)> setWorkStatus;
        // The page's reviews: a clear review of the rows (of one group when given) opened at
        // now, and the delete review of one row.
        std::function<void(const WorkRows& items, const QDateTime& now, std::optional<ClearGroup> only)>
            startReview;
        std::function<void(const WorkItem& item)> requestDelete;
        // The desktop's, the live ones by default: Show in Files, the same for a folder left
        // aside for deletion (opened itself where no file manager answers), and Open in
        // Terminal. couldNotOpen is called, at once or once the desktop has answered, when
        // nothing could open the folder.
        using FolderAction = std::function<void(const QString& path, std::function<void()> couldNotOpen)>;
        FolderAction reveal;
        FolderAction revealLeftAside;
        FolderAction openInTerminal;
        // The clock the board and the cards read ages against.
        std::function<QDateTime()> now;
    };

    explicit BranchesViewModel(AppearanceSource* appearance = nullptr, QObject* parent = nullptr);

    Actions& actions() { return m_actions; }
    AppearanceSource* appearance() const { return m_appearance; }

    // The store's side. Each signals only when the value differs.
    void setSnapshot(const BranchesSnapshot& snapshot);
    // For a page that builds the board itself (from the snapshot with its search and
    // project, at now): from then on the model takes the board and its snapshot from here only.
    // summary: the board's storage summary where the page keeps one.
    void useBoard(const BranchesSnapshot& snapshot, const BranchesBoard& board, const QDateTime& now,
                  std::optional<BranchesStorageSummary> summary = std::nullopt);
    void setEvidence(const QHash<QString, WorkEvidence>& evidence);
    void setDeleting(bool deleting);
    void setToolStorage(const QList<ToolStorageEntry>& entries, bool isMeasuring);
    // The page's side.
    void setQuery(const QString& query);
    void setProjectID(const std::optional<QString>& projectID);
    void setExpanded(const QSet<QString>& expanded);
    void setWorkStatus(WorkStatusFilter filter);
    void setFront(PaperweightID front);
    // Whether the page was given a live-work monitor (memory readings exist).
    void setHasLiveWork(bool hasLiveWork);

    const BranchesSnapshot& snapshot() const { return m_snapshot; }
    // Built once per change of the snapshot, the query or the project.
    const BranchesBoard& board() const { return m_board; }
    // The storage summary of board, when the page gave it.
    const std::optional<BranchesStorageSummary>& storageSummary() const { return m_storageSummary; }
    // When the board was last built.
    const QDateTime& now() const { return m_now; }
    const QHash<QString, WorkEvidence>& evidence() const { return m_evidence; }
    // The evidence under the row's key, or null.
    const WorkEvidence* evidenceFor(const WorkItem& item) const;
    bool isDeleting() const { return m_isDeleting; }
    const QList<ToolStorageEntry>& toolStorage() const { return m_toolStorage; }
    bool isMeasuringToolStorage() const { return m_isMeasuringToolStorage; }
    const QString& query() const { return m_query; }
    const std::optional<QString>& projectID() const { return m_projectID; }
    const QSet<QString>& expanded() const { return m_expanded; }
    bool isExpanded(const QString& key) const { return m_expanded.contains(key); }
    WorkStatusFilter workStatus() const { return m_workStatus; }
    PaperweightID front() const { return m_front; }
    bool hasLiveWork() const { return m_hasLiveWork; }

    // Asks the page to fold or unfold the card with that key.
    void toggle(const QString& key);
    void chooseWorkStatus(WorkStatusFilter filter);
    void loadEvidence(const WorkItem& item);
    // Why the added folder could not be saved, if it could not (it stays added for the run).
    [[nodiscard]] std::optional<QString> addFolder(const QString& folder);
    void startReview(const WorkRows& items, std::optional<ClearGroup> only);
    void requestDelete(const WorkItem& item);
    void reveal(const QString& path, std::function<void()> couldNotOpen);
    void revealLeftAside(const QString& path, std::function<void()> couldNotOpen);
    void openInTerminal(const QString& path, std::function<void()> couldNotOpen);

  signals:
    void boardChanged();
    void evidenceChanged();
    void deletingChanged();
    void toolStorageChanged();
    void expandedChanged();
    void workStatusChanged();
    void frontChanged();
    void hasLiveWorkChanged();

  private:
    void rebuild();

    AppearanceSource* m_appearance;
    Actions m_actions;
    BranchesSnapshot m_snapshot;
    BranchesBoard m_board;
    std::optional<BranchesStorageSummary> m_storageSummary;
    QDateTime m_now;
    QHash<QString, WorkEvidence> m_evidence;
    bool m_isDeleting = false;
    QList<ToolStorageEntry> m_toolStorage;
    bool m_isMeasuringToolStorage = false;
    QString m_query;
    std::optional<QString> m_projectID;
    QSet<QString> m_expanded;
    WorkStatusFilter m_workStatus = WorkStatusFilter::all;
    PaperweightID m_front = PaperweightID::storage;
    bool m_hasLiveWork = false;
    bool m_boardIsGiven = false;
};

} // namespace tallix
