#pragma once
// Whether a linked worktree holds submodules as git's own removal asks, which removes no such
// worktree unforced: a "modules" folder in the worktree's git folder, or a submodule entry of
// its index whose folder has a .git (one checked out). Read from git's files; git lists the
// index's entries only where that file does not read whole. An index that holds more than
// Tallix reads is given up on, and nobody is asked: that can't tell. The scan, the clearing's re-check
// and the clearing (WorkDeleter) each ask this, so what one offers the others let go.
#include "core/async/CancelToken.h"
#include "core/git/reading/CommandOutput.h"
#include "core/git/reading/GitClient.h"
#include "core/git/reading/GitIndex.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tallix::WorktreeSubmodules {

struct Finding {
    bool holds = false;
    // Why Tallix can't tell (the index given up on, or git's listing failed), as a sentence:
    // such a worktree is not cleared.
    std::optional<QString> unread;
};

// gitFolder: the worktree's own, as WorktreeIdentity found it (git runs in path only past it).
QCoro::Task<Finding> check(GitClient git, QString path, QString gitFolder, std::chrono::milliseconds timeout,
                           CancelToken token = {});

// What check() reads from git's files, for a caller that reads other files on the pool anyway.
struct Reading {
    bool holds = false;
    GitIndex::Entries::Kind index = GitIndex::Entries::Kind::read;
    GitParsing::IndexLinks::Limit limit = GitParsing::IndexLinks::Limit::none;
};

// Blocking.
Reading read(const QString& path, const QString& gitFolder);

// The same, given what GitIndex::submoduleEntries(gitFolder) has just read. Blocking.
Reading read(const QString& path, const QString& gitFolder, const GitIndex::Entries& index);

// Whether check() asks git about what read() found: only where the index did not read whole.
bool asksGit(const Reading& reading);

// How check() looks into the folder after git listed the index, where the caller bounds the look
// (false: no answer, and then nobody can tell); none: on the pool.
using LookAside = std::function<QCoro::Task<bool>(std::function<void()> work)>;

// check() on what read() found.
QCoro::Task<Finding> check(GitClient git, QString path, Reading reading, std::chrono::milliseconds timeout,
                           CancelToken token = {}, LookAside look = {});

} // namespace tallix::WorktreeSubmodules
