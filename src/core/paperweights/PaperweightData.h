#pragma once
// Builds the memory paperweight from live readings: one layer per AI tool with running
// processes and one for the development servers of running work, in a vessel the size of
// physical memory. Pure and cheap; called on every change of its inputs.
#include "core/branches/WorkRows.h"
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
