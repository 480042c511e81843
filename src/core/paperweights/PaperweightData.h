#pragma once
// Builds the two paperweights from live readings: memory (one layer per AI tool with running
// processes and one for the development servers of running work, in a vessel the size of
// physical memory) and storage (the rest of the disk, tool storage, build cache and
// worktrees, in a vessel the size of the disk). Pure and cheap; called on every change of
// their inputs.
#include "core/branches/BranchesBoard.h"
#include "core/branches/BranchesStorageSummary.h"
#include "core/branches/DiskSpace.h"
#include "core/branches/WorkRows.h"
#include "core/git/ToolStorageEntry.h"
#include "core/git/WorkItem.h"
#include "core/livework/LiveWorkSummary.h"
#include "core/paperweights/PaperweightConfiguration.h"

#include <QList>

namespace tallix::PaperweightData {

// Tools in the order "chatGPT", "claude", "gemini", "cursor", "grok", then others by id. A
// process is counted once, under the first tool (then the dev servers) that has it. Layers:
// "dev" at the bottom, then the tools by bytes ascending (ties by id); tools with 0 bytes
// get none. Callers without running work pass an empty list.
PaperweightConfiguration memory(const LiveWorkSummary& summary, const QList<WorkItem>& running,
                                quint64 physicalMemory);

// Four layers, always, bottom first: "other" (the rest of the used disk), "tool", "cache" and
// "wt", the folders of the board's storage summary split into their build cache and the
// rest. freeing, freeingCacheBytes: what a previewed clean-up would free and its build-cache
// part; that space leaves the cache and worktree layers and shows as free. With a disk the
// three measured layers are scaled to fit the used space when they exceed it.
PaperweightConfiguration storage(const std::optional<DiskSpace>& disk, const BranchesBoard& board,
                                 const QList<ToolStorageEntry>& toolStorage, bool isMeasuring, qint64 freeing,
                                 qint64 freeingCacheBytes);
// The same from the board's storage summary, made once for all the layers drawn from one board.
// stillChecking: the board has rows still being checked.
PaperweightConfiguration storage(const std::optional<DiskSpace>& disk, const BranchesStorageSummary& summary,
                                 bool stillChecking, bool isMeasuring, qint64 freeing,
                                 qint64 freeingCacheBytes);

// The amounts scaled down to add up to exactly the limit when their positive sum exceeds
// it (each its truncated share, the last one of at least 1 the remainder); otherwise with
// negative amounts as 0.
QList<qint64> bounded(const QList<qint64>& amounts, qint64 limit);

// The running work behind one memory layer.
struct MemoryRows {
    // Items owning some of the layer's processes, each with only those (a process counts
    // for the first item that has it), in running order.
    QList<WorkItem> measured;
    // Items with no process in any layer whose sessions' first tool with a layer, else the
    // free layer, is this one; unchanged.
    QList<WorkItem> sessionOnly;

    friend bool operator==(const MemoryRows&, const MemoryRows&) = default;
};
MemoryRows memoryRows(const PaperweightLayer& layer, const PaperweightConfiguration& configuration,
                      const WorkRows& running);

} // namespace tallix::PaperweightData
