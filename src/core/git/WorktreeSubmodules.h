#pragma once
// Whether a linked worktree holds submodules as git's own removal asks, which removes no such
// worktree unforced: a "modules" folder in the worktree's git folder, or a submodule entry of
// its index whose folder has a .git (one checked out). Read from git's files; git lists the
// index's entries only where that file does not read whole. The scan, the clearing's re-check
// and the clearing (WorkDeleter) each ask this, so what one offers the others let go.
#include "core/async/CancelToken.h"
#include "core/git/CommandOutput.h"
#include "core/git/GitClient.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace tallix::WorktreeSubmodules {

struct Finding {
    bool holds = false;
    std::optional<CommandOutput> failed; // git's listing, when it could not tell
};

// gitFolder: the worktree's own, as WorktreeIdentity found it (git runs in path only past it).
QCoro::Task<Finding> check(GitClient git, QString path, QString gitFolder, std::chrono::milliseconds timeout,
                           CancelToken token = {});

} // namespace tallix::WorktreeSubmodules
