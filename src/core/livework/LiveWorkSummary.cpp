#include "core/livework/LiveWorkSummary.h"

#include <QSet>

namespace tallix {

quint64 LiveWorkSummary::total(const QList<WorkProcess>& processes) {
    QSet<qint32> seen;
    quint64 bytes = 0;
    for (const WorkProcess& process : processes) {
        if (seen.contains(process.id))
            continue;
        seen.insert(process.id);
        bytes += process.memoryBytes;
    }
    return bytes;
}

quint64 LiveWorkSummary::memoryBytes() const {
    QList<WorkProcess> all;
    for (const LiveSessionWork& session : sessions)
        all += session.processes;
    for (const auto& [tool, processes] : appProcesses)
        all += processes;
    return total(all);
}

quint64 LiveWorkSummary::memoryBytes(const AIToolID& tool) const {
    QList<WorkProcess> all;
    for (const LiveSessionWork& session : sessions) {
        if (session.toolID == tool)
            all += session.processes;
    }
    if (const auto found = appProcesses.find(tool); found != appProcesses.end())
        all += found->second;
    return total(all);
}

QList<LiveSessionWork> LiveWorkSummary::sessionsFor(const AIToolID& tool) const {
    QList<LiveSessionWork> result;
    for (const LiveSessionWork& session : sessions) {
        if (session.toolID == tool)
            result.append(session);
    }
    return result;
}

int LiveWorkSummary::placeCount() const {
    QSet<QString> keys;
    for (const LiveSessionWork& session : sessions)
        keys.insert(session.folder.value_or(session.id));
    return int(keys.size());
}

} // namespace tallix
