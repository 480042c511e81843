#pragma once
// What a clearing's batch reads again right before its rows go, shared by the clearing
// (BranchesClearing.cpp) and each row's re-check (BranchesRowRecheck.cpp).
#include "core/branches/BranchesScannerState.h"
#include "core/branches/TipCheck.h"
#include "core/git/ChangeSinceReview.h"
#include "core/git/reading/FilterAnswers.h"

#include <QHash>
#include <QUuid>

#include <optional>

namespace tallix {

// The main-branch index and first-parent line of one base commit are read once per run, and
// only where a tip's merge evidence is not known yet: every row of a repository is re-checked
// against the same base. So is what the repositories' own configs say about filters.
struct BranchesScanner::State::Recheck {
    struct Base {
        bool read = false; // index and line asked for
        std::optional<MainBranchIndex> index;
        std::optional<TipCheck::FirstParentLine> line;
        QHash<QString, TipFacts> tips; // found in this run against this base, by tip
    };
    QHash<QString, Base> bases; // by repository and base commit
    FilterAnswers filters;
    // The run's own, which every record it writes carries (DeletionRecord::clearing).
    QUuid clearing;
    // One batch's read of a repository its rows are in, and what follows from it for them.
    struct Fresh {
        std::optional<ChangeSinceReview::Kind> gone;
        std::optional<QString> unread; // why it could not be read
        RepositorySnapshot snapshot;
        QList<WorkItem> rows;
        QHash<QString, qsizetype> byID;
        QString base;
        Links links;
        QHash<QString, TipFacts> tips; // the batch's tips against the base
        std::optional<QHash<QString, qint64>> branchesAtRisk;
        std::optional<QHash<QString, qint64>> detachedAtRisk;
    };
    QHash<QString, Fresh> fresh; // by repository, for the batch under way
    std::optional<QList<WorkProcess>> processes;
};

// A worktree whose folder goes takes its branch with it: that branch read at the row's turn, as the
// batch's read may be older than a commit made in the worktree since; why the row stays, if it does.
QCoro::Task<std::optional<QString>> branchAtItsTurn(GitClient git, WorkItem reviewed, CancelToken token);

// A batch's read: what Recheck::fresh and Recheck::processes hold while its rows are cleared.
struct BranchesScanner::State::BatchRead {
    QHash<QString, Recheck::Fresh> fresh;
    std::optional<QList<WorkProcess>> processes;
    // Its first row's re-check against it (refusalReason), where the read was begun ahead.
    struct First {
        QString rowID;
        std::optional<QString> refusal;
    };
    std::optional<First> first;
};

} // namespace tallix
