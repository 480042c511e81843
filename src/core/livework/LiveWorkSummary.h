#pragma once
// Everything one live-work reading found: the sessions and the AI tools' application processes.
#include "core/livework/LiveSessionWork.h"

#include <QList>

#include <map>

namespace tallix {

struct LiveWorkSummary {
    // In display order: most urgent phase first.
    QList<LiveSessionWork> sessions;
    // Processes whose program lies inside a running application of the tool; a tool is here
    // only with at least one process.
    std::map<AIToolID, QList<WorkProcess>> appProcesses;

    friend bool operator==(const LiveWorkSummary&, const LiveWorkSummary&) = default;

    // All sessions' processes, then all application processes, each process id once.
    quint64 memoryBytes() const;
    // The tool's sessions' processes, then its application processes, each id once.
    quint64 memoryBytes(const AIToolID& tool) const;
    QList<LiveSessionWork> sessionsFor(const AIToolID& tool) const;
    // Distinct session folders, a session without a folder counting as a place of its own.
    int placeCount() const;

    // The memory of a list of processes, each process id counted at its first occurrence.
    static quint64 total(const QList<WorkProcess>& processes);
};

} // namespace tallix
