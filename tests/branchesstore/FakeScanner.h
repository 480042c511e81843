#pragma once
// A branches scanner the store tests drive by hand on a virtual clock: scans run until the
// test ends them or the store cancels them, and every call is counted.
#include "core/async/VirtualClock.h"
#include "core/branches/BranchesScanner.h"

#include "support/AwaitTask.h"

#include <QHash>

#include <chrono>
#include <memory>

namespace tallix::test {

class FakeScanner final : public BranchesScanner {
  public:
    struct Scan {
        bool force = false;
        Publish publish;
        CancelToken token; // the store's
        CancelToken end;   // cancelled by the store or by finish()
        bool ended = false;

        // Hands the store a snapshot the way the scanner would.
        void send(BranchesSnapshot snapshot) const { await(publish(std::move(snapshot))); }
        void finish() const { end.cancel(); }
    };

    explicit FakeScanner(std::shared_ptr<VirtualClock> clock)
        : BranchesScanner(Environment()), m_clock(std::move(clock)) {}

    QList<std::shared_ptr<Scan>> scans;
    // Scans go on past the store's cancel until finish(), as a live one winds its gits down;
    // the test then finishes each.
    bool scansOutliveTheirCancel = false;
    int relinks = 0;
    QList<RowLinks> relinked; // what each relink says changed
    int toolStorages = 0;
    QList<bool> toolStorageForces;
    std::chrono::milliseconds toolStorageTime{std::chrono::seconds(10)};
    QList<ToolStorageEntry> measured;
    int evidenceLoads = 0;
    int saves = 0;
    // How each row's clearing ends, by row id; the rest are deleted.
    QHash<QString, DeletionOutcome> outcomes;
    std::optional<QString> logProblem;
    QList<QList<WorkItem>> clearings;
    // The rows a clearing's snapshots carry, less those it cleared so far, as the scanner's do.
    QList<WorkItem> rowsWhileClearing;
    // How each restore ends, by the record's name; the rest are restored.
    QHash<QString, RestoreOutcome> restores;
    QStringList restored;
    QList<bool> followed;         // each undo's word that another of its run follows
    QList<LeftBehind> leftBehind; // handed out once the clearing's removals are over

    static DeletionRecord recordOf(const WorkItem& item) {
        DeletionRecord record;
        record.id = QUuid::createUuid();
        record.displayName = item.displayName();
        record.repositoryDirectory = item.repositoryID;
        record.branch = item.branch;
        record.worktreePath = item.worktreePath;
        record.tip = item.tip;
        record.branchWasDeleted = item.branch.has_value();
        return record;
    }

    QCoro::Task<void> scan(bool force, Publish publish, CancelToken token) override {
        auto call = std::make_shared<Scan>(
            Scan{force, std::move(publish), token, scansOutliveTheirCancel ? CancelToken() : token.child()});
        scans.append(call);
        co_await m_clock->sleep(std::chrono::hours(24), call->end);
        call->ended = true;
    }
    QCoro::Task<Relinked> relink() override {
        ++relinks;
        co_return Relinked{relinked, relinked.size()};
    }
    QCoro::Task<QList<ToolStorageEntry>> toolStorage(bool force, CancelToken token) override {
        ++toolStorages;
        toolStorageForces.append(force);
        co_await m_clock->sleep(toolStorageTime, token);
        co_return QList<ToolStorageEntry>(measured);
    }
    QCoro::Task<WorkEvidence> evidence(WorkItem item, CancelToken) override {
        ++evidenceLoads;
        co_return WorkEvidence{{item.id}, 0, {}, 0};
    }
    // A row takes a second; a cancel is noticed only between rows.
    QCoro::Task<Clearing> deleteItems(QList<WorkItem> items, Publish publish, CancelToken token) override {
        clearings.append(items);
        Clearing clearing;
        const int total = int(items.size());
        BranchesSnapshot snapshot;
        snapshot.items = rowsWhileClearing;
        for (const WorkItem& item : items) {
            if (token.isCancelled())
                break;
            snapshot.activity = BranchesActivity::clearing(int(clearing.outcomes.size()), total);
            co_await publish(snapshot);
            co_await m_clock->sleep(std::chrono::seconds(1));
            const DeletionOutcome outcome = outcomes.value(item.id, DeletionOutcome::deleted(recordOf(item)));
            if (outcome.record())
                snapshot.deletions.prepend(*outcome.record());
            if (outcome.kind() == DeletionOutcome::Kind::deleted)
                snapshot.items.removeIf([&](const WorkItem& row) { return row.id == item.id; });
            clearing.outcomes.append(outcome);
        }
        snapshot.activity = BranchesActivity::idle();
        co_await publish(snapshot);
        clearing.logProblem = logProblem;
        co_return clearing;
    }
    QCoro::Task<RestoreOutcome> undo(DeletionRecord record, bool more) override {
        followed.append(more);
        co_await m_clock->sleep(std::chrono::seconds(1));
        restored.append(record.displayName);
        co_return restores.value(record.displayName, RestoreOutcome::restored());
    }
    QList<LeftBehind> takeLeftBehind() override { return std::exchange(leftBehind, {}); }
    QCoro::Task<void> saveAndStop() override {
        ++saves;
        co_return;
    }

  private:
    std::shared_ptr<VirtualClock> m_clock;
};

} // namespace tallix::test
