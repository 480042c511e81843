#include "core/git/WorkSessionSummary.h"

#include <algorithm>

namespace tallix {

WorkSessionSummary WorkSessionSummary::from(const QList<SessionLogEntry>& entries,
                                            const std::optional<QString>& branch) {
    WorkSessionSummary summary;
    summary.count = entries.size();
    const SessionLogEntry* titled = nullptr;
    for (const SessionLogEntry& entry : entries) {
        if (!summary.tools.contains(entry.tool))
            summary.tools.append(entry.tool);
        if (!summary.lastActiveAt || entry.modifiedAt > *summary.lastActiveAt)
            summary.lastActiveAt = entry.modifiedAt;
        const bool branchFits = !entry.branch || !branch || *entry.branch == *branch;
        if (entry.title && branchFits && (!titled || entry.modifiedAt > titled->modifiedAt))
            titled = &entry;
    }
    std::sort(summary.tools.begin(), summary.tools.end());
    if (titled)
        summary.title = titled->title;
    return summary;
}

} // namespace tallix
