#pragma once
// The scanner's state and its operations, shared by the scanner's source files. Every
// operation in flight holds the state, so it outlives the scanner that started it.
#include "core/async/CancelToken.h"
#include "core/async/SharedTask.h"
#include "core/branches/BranchesCacheFile.h"
#include "core/branches/BranchesScanner.h"
#include "core/git/RepositorySnapshot.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tallix {

struct BranchesScanner::State : std::enable_shared_from_this<BranchesScanner::State> {
    struct RowOrder {
        bool operator()(const QString& a, const QString& b) const { return itemOrder(a, b); }
    };
    using Rows = std::map<QString, WorkItem, RowOrder>;

    // Writes of one scanner land in the order they were asked for, whichever pool thread runs them.
    struct Writes {
        std::mutex lock;
        quint64 asked = 0;   // main thread
        quint64 written = 0; // under lock
    };

    explicit State(Environment environment) : environment(std::move(environment)) {}

    const Environment environment;
    BranchesCacheFile cache;
    bool cacheLoaded = false;
    SharedTask<void> loading;
    QHash<QString, RepositorySnapshot> snapshots; // by common directory
    Rows rows;                                    // by row id
    QStringList notCheckedFolders;
    BranchesActivity activity = BranchesActivity::idle();
    QList<DeletionRecord> deletions;          // newest first
    std::optional<QDateTime> lastPublishedAt; // none: the distant past

    // Set when the scanner goes: nothing more is published.
    bool stopped = false;
    QList<CancelToken> running;
    std::shared_ptr<Writes> writes = std::make_shared<Writes>();

    BranchesSnapshot currentSnapshot() const;

    QCoro::Task<void> scan(bool force, Publish publish, CancelToken token);
    QCoro::Task<void> loadPersistedState();
    QCoro::Task<void> saveCache();
    QCoro::Task<void> saveAndStop();

    QCoro::Task<void> publishNow(const Publish& publish);
    QCoro::Task<void> publishIfDue(const Publish& publish);
    // Due when publishInterval has passed since the last one, or the clock went back.
    bool takePublishSlot();
    QCoro::Task<void> relinkSessionsAndProcesses();
    void applyLinks(const QList<WorkProcess>& processes);

    WorkItem seeded(WorkItem item, const WorkItem* previous, const RepositorySnapshot& snapshot) const;
    QCoro::Task<void> checkRows(QString repository, int& done, const Publish& publish, CancelToken token);
    QCoro::Task<void> measureSizes(bool force, const Publish& publish, CancelToken token);
};

} // namespace tallix
