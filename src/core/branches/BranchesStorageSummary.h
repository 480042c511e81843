#pragma once
// The worktree folders clearing could free, each once, with the totals of their sizes, of
// their build caches and of the AI tools' own storage.
#include "core/branches/BranchesBoard.h"
#include "core/branches/ByteSum.h"
#include "core/branches/WorkRows.h"
#include "core/git/ToolStorageEntry.h"
#include "core/git/WorkItem.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tallix {

struct BranchesStorageSummary {
    WorkRows folders;          // Needs a look rows, then the safe folders; never running work
    qsizetype lookFolders = 0; // how many of folders come from Needs a look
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
    // (whose summary is before) for the rows at the places changed of was, now those of now,
    // worked out from the changed rows alone: each folder's part is taken out and put in again
    // where the board's order places it. Nothing where a changed row's folder is named by another
    // row of the board, or its row comes onto or leaves the board: make it anew.
    static std::optional<BranchesStorageSummary> withRowsChanged(const BranchesStorageSummary& before,
                                                                 const WorkRows& was, const WorkRows& now,
                                                                 const QList<qsizetype>& changed,
                                                                 const QList<ToolStorageEntry>& toolStorage);
    // How many rows summaries made since the process began have read.
    static quint64 rowsConsidered();

    // The folders with a measured cache of 1 byte or more, largest cache first, then by id.
    WorkRows cacheFolders() const;

    // The folders, their totals and flags; not the bookkeeping they are kept with.
    friend bool operator==(const BranchesStorageSummary& a, const BranchesStorageSummary& b);

  private:
    // A folder's part of the totals, taken in or out.
    void count(const WorkItem& item, bool in);
    // The totals and flags from what count kept.
    void settle(const QList<ToolStorageEntry>& toolStorage);

    ByteSum::Total m_folderBytes;
    ByteSum::Total m_cacheBytes;
    ByteSum::Total m_layerCacheBytes;
    ByteSum::Total m_layerWorktreeBytes;
    qsizetype m_sizesMayCome = 0;
    qsizetype m_sizesPartial = 0;
    qsizetype m_sizesEarlier = 0;
    // The folder keys that two or more rows of the board name, in any lane: only a change to
    // a row whose folder is none of these leaves every other folder's part as it was.
    std::shared_ptr<const QSet<QString>> m_sharedFolders;
};

} // namespace tallix
