#pragma once
// What one reading of a repository with git yields.
#include "core/git/LocatedRepository.h"
#include "core/git/ProjectIdentity.h"
#include "core/git/reading/GitBranchRecord.h"
#include "core/git/reading/GitOperation.h"
#include "core/git/reading/GitWorktreeRecord.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tallix {

struct RepositorySnapshot {
    LocatedRepository located;            // its common directory is the repository's identity
    std::optional<QString> baseRef;       // what counts as the main branch, e.g. origin/main
    std::optional<QString> localBaseName; // its local name, e.g. main
    std::optional<QString> baseCommit;    // the commit baseRef pointed at
    QList<GitWorktreeRecord> worktrees;
    QList<GitBranchRecord> branches;
    QHash<QString, qint64> stashCounts; // by branch
    BranchHolds branchHolds;            // of the rebases and bisects under way in its worktrees
    std::optional<QDateTime> lastFetchedAt;
    std::optional<ProjectIdentity> project;
    std::optional<QString> failure; // the sentence shown when reading failed
    // A look of Tallix's own into its files got no answer (the failure says so).
    bool diskUnanswered = false;
    // Tallix itself refused to read it: past a bound of its own, or a worktree record git would read
    // without end (the failure says which). No git's doing.
    bool ownRefusal = false;

    friend bool operator==(const RepositorySnapshot&, const RepositorySnapshot&) = default;
};

} // namespace tallix
