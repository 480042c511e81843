#pragma once
// The worktree folders clearing could free, each once, with the totals of their sizes, of
// their build caches and of the AI tools' own storage.
#include "core/branches/BranchesBoard.h"
#include "core/branches/WorkRows.h"
#include "core/git/ToolStorageEntry.h"
#include "core/git/WorkItem.h"

#include <QList>

namespace tallix {

struct BranchesStorageSummary {
    WorkRows folders; // Needs a look rows, then the safe folders; never running work
    qint64 folderBytes = 0;
    qint64 cacheBytes = 0;
    qint64 toolBytes = 0;

    BranchesStorageSummary() = default;
    // A folder is a candidate with a worktree that exists, is not the main copy and that
    // nothing runs in or used lately; the first row of a folder wins. Unmeasured and
    // negative sizes add nothing.
    BranchesStorageSummary(const BranchesBoard& board, const QList<ToolStorageEntry>& toolStorage);

    // The folders with a measured cache of 1 byte or more, largest cache first, then by id.
    WorkRows cacheFolders() const;

    friend bool operator==(const BranchesStorageSummary&, const BranchesStorageSummary&) = default;
};

} // namespace tallix
