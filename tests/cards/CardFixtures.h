#pragma once
// Records the card tests build their cards from.
#include "core/domain/QuotaSnapshot.h"
#include "core/livework/LiveWorkSummary.h"

#include <QDateTime>

namespace tallix::test {

inline const QDateTime cardNow(QDate(2025, 6, 2), QTime(10, 0), Qt::UTC);

inline WorkProcess workProcess(qint32 id, quint64 bytes, QList<int> ports = {}) {
    WorkProcess p;
    p.id = id;
    p.name = QStringLiteral("node");
    p.memoryBytes = bytes;
    p.ports = std::move(ports);
    return p;
}

// A session in folder (none: a session of its own), on branch (none: no branch).
inline LiveSessionWork liveSession(const QString& id, const AIToolID& tool, std::optional<QString> folder,
                                   std::optional<QString> branch = std::nullopt,
                                   QList<WorkProcess> processes = {},
                                   CodexAgentPhase phase = CodexAgentPhase::thinking) {
    LiveSessionWork s;
    s.id = id;
    s.toolID = tool;
    s.title = QStringLiteral("Task ") + id;
    s.phase = phase;
    s.updatedAt = cardNow;
    s.folder = std::move(folder);
    s.branch = std::move(branch);
    s.repositoryName = QStringLiteral("shop");
    s.placement = WorkPlacement::mainCopy();
    s.processes = std::move(processes);
    return s;
}

inline QuotaSnapshot quotaSnapshot(double remaining,
                                   std::optional<double> secondaryRemaining = std::nullopt) {
    QuotaSnapshot s;
    s.id = QStringLiteral("five_hour");
    s.toolID = AIToolID::claude();
    s.displayName = QStringLiteral("Session");
    s.usedPercent = 100 - remaining;
    s.remainingPercent = remaining;
    s.resetAt = cardNow.addSecs(3600);
    s.windowDurationMinutes = 300;
    s.updatedAt = cardNow;
    if (secondaryRemaining) {
        QuotaWindowSnapshot w;
        w.usedPercent = 100 - *secondaryRemaining;
        w.remainingPercent = *secondaryRemaining;
        w.windowDurationMinutes = 10080;
        w.resetAt = cardNow.addDays(3);
        s.secondaryWindow = w;
    }
    return s;
}

} // namespace tallix::test
