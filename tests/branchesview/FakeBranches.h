#pragma once
// A branches store and a page state with the real ones' members and signals, driven by
// hand: the views' tests publish snapshots, evidence and flags, and count what the views
// ask for.
#include "core/branches/BranchesSnapshot.h"
#include "core/branches/WorkEvidence.h"
#include "core/branches/WorkStatusFilter.h"
#include "core/branchesstore/BranchesStore.h"
#include "core/git/ToolStorageEntry.h"
#include "core/paperweights/PaperweightID.h"
#include "ui/branches/BranchesViewBinding.h"
#include "ui/branches/BranchesViewModel.h"

#include "branches/BoardFixtures.h"

#include <QObject>
#include <QSet>

#include <memory>

namespace tallix::test {

class FakeStore : public QObject {
    Q_OBJECT
  public:
    const BranchesSnapshot& snapshot() const { return m_snapshot; }
    const QHash<QString, WorkEvidence>& evidence() const { return m_evidence; }
    bool isDeleting() const { return m_isDeleting; }
    const QList<ToolStorageEntry>& toolStorage() const { return m_toolStorage; }
    bool isMeasuringToolStorage() const { return m_isMeasuring; }

    void loadEvidence(const WorkItem& item) { evidenceLoads.append(item.id); }
    AddedFolders::Appended addFolder(const QString& path) {
        addedFolders.append(path);
        return {true, folderSaveFailure};
    }

    void publish(BranchesSnapshot snapshot) {
        m_snapshot = std::move(snapshot);
        emit snapshotChanged();
    }
    void giveEvidence(const WorkItem& item, WorkEvidence evidence) {
        m_evidence.insert(BranchesStore::evidenceKey(item), std::move(evidence));
        emit evidenceChanged();
    }
    void setDeleting(bool deleting) {
        m_isDeleting = deleting;
        emit isDeletingChanged();
    }
    void setToolStorage(QList<ToolStorageEntry> entries, bool measuring) {
        m_toolStorage = std::move(entries);
        m_isMeasuring = measuring;
        emit toolStorageChanged();
        emit isMeasuringToolStorageChanged();
    }

    QStringList evidenceLoads;
    QStringList addedFolders;
    std::optional<QString> folderSaveFailure;

  signals:
    void snapshotChanged();
    void evidenceChanged();
    void isDeletingChanged();
    void toolStorageChanged();
    void isMeasuringToolStorageChanged();

  private:
    BranchesSnapshot m_snapshot;
    QHash<QString, WorkEvidence> m_evidence;
    bool m_isDeleting = false;
    QList<ToolStorageEntry> m_toolStorage;
    bool m_isMeasuring = false;
};

class FakePage : public QObject {
    Q_OBJECT
  public:
    const QString& query() const { return m_query; }
    const std::optional<QString>& projectID() const { return m_projectID; }
    const QSet<QString>& expanded() const { return m_expanded; }
    WorkStatusFilter workStatus() const { return m_workStatus; }
    PaperweightID front() const { return m_front; }

    void setQuery(const QString& query) {
        m_query = query;
        emit queryChanged();
    }
    void setProjectID(const std::optional<QString>& id) {
        m_projectID = id;
        emit projectIDChanged();
    }
    void setExpanded(const QSet<QString>& expanded) {
        m_expanded = expanded;
        emit expandedChanged();
    }
    void setWorkStatus(WorkStatusFilter filter) {
        m_workStatus = filter;
        emit workStatusChanged();
    }
    void setFront(PaperweightID front) {
        m_front = front;
        emit frontChanged();
    }

  signals:
    void queryChanged();
    void projectIDChanged();
    void expandedChanged();
    void workStatusChanged();
    void frontChanged();

  private:
    QString m_query;
    std::optional<QString> m_projectID;
    QSet<QString> m_expanded;
    WorkStatusFilter m_workStatus = WorkStatusFilter::all;
    PaperweightID m_front = PaperweightID::storage;
};

// A model fed by a fake store and page, at the board tests' time, with Reduce Motion on so
// folds happen at once, and the reviews and desktop actions it asks for counted.
struct ViewRig {
    AppearanceSource appearance;
    FakeStore store;
    FakePage page;
    std::unique_ptr<BranchesViewModel> model;

    struct Review {
        QStringList ids;
        std::optional<ClearGroup> only;
    };
    QList<Review> reviews;
    QStringList deleteRequests;
    QStringList revealed;
    QStringList terminals;
    // Nothing on the desktop opens a folder: each action says so at once.
    bool failsToOpen = false;

    ViewRig() {
        appearance.setReduceMotion(true);
        model = std::make_unique<BranchesViewModel>(&appearance);
        auto& actions = model->actions();
        actions.now = [] { return boardNow; };
        actions.startReview = [this](const WorkRows& items, const QDateTime&,
                                     std::optional<ClearGroup> only) {
            QStringList ids;
            for (const WorkItem& item : items)
                ids.append(item.id);
            reviews.append({ids, only});
        };
        actions.requestDelete = [this](const WorkItem& item) { deleteRequests.append(item.id); };
        actions.reveal = [this](const QString& path, std::function<void()> couldNotOpen) {
            revealed.append(path);
            if (failsToOpen)
                couldNotOpen();
        };
        actions.openInTerminal = [this](const QString& path, std::function<void()> couldNotOpen) {
            terminals.append(path);
            if (failsToOpen)
                couldNotOpen();
        };
        bindBranchesStore(model.get(), &store);
        bindBranchesPage(model.get(), &page);
    }
};

} // namespace tallix::test
