#pragma once
// The worktree folders clearing could free, each once, with the totals of their sizes, of
// their build caches and of the AI tools' own storage.
#include "core/branches/BranchesBoard.h"
#include "core/branches/WorkRows.h"
#include "core/git/ToolStorageEntry.h"
#include "core/git/WorkItem.h"

#include <QList>

#include <optional>

namespace tallix {

struct BranchesStorageSummary {
    WorkRows folders; // Needs a look rows, then the safe folders; never running work
    qint64 folderBytes = 0;
    qint64 cacheBytes = 0;
    qint64 toolBytes = 0;
    // The folders as the storage paperweight's layers take them: each folder's build cache
    // (at most its size) and the rest, and whether some size may still come, is partial or is
    // from an earlier measurement.
    qint64 layerCacheBytes = 0;
    qint64 layerWorktreeBytes = 0;
    bool sizesMayCome = false;
    bool sizesPartial = false;
    bool sizesEarlier = false;

    BranchesStorageSummary() = default;
    // A folder is a candidate with a worktree that exists, is not the main copy and that
    // nothing runs in or used lately; the first row of a folder wins. Unmeasured and
    // negative sizes add nothing.
    BranchesStorageSummary(const BranchesBoard& board, const QList<ToolStorageEntry>& toolStorage);

    // The summary of a board that BranchesBoard::withRowsChanged made from the board before
    // (whose summary is before) for the rows at the places changed of was, now those of now:
    // before itself when no changed row is, or was, a folder it can count, which holds for most
    // changes and reads only the changed rows; nothing otherwise: make it anew.
    static std::optional<BranchesStorageSummary> withRowsChanged(const BranchesStorageSummary& before,
                                                                 const WorkRows& was, const WorkRows& now,
                                                                 const QList<qsizetype>& changed,
                                                                 const QList<ToolStorageEntry>& toolStorage);
    // How many rows summaries made since the process began have read.
    static quint64 rowsConsidered();

    // The folders with a measured cache of 1 byte or more, largest cache first, then by id.
    WorkRows cacheFolders() const;

    friend bool operator==(const BranchesStorageSummary&, const BranchesStorageSummary&) = default;
};

} // namespace tallix
