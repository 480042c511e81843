#include "core/livework/LiveWorkPlace.h"

#include <QHash>
#include <QSet>

namespace tallix {

QList<LiveWorkPlace> LiveWorkPlace::places(const QList<LiveSessionWork>& sessions) {
    QList<LiveWorkPlace> places;
    QHash<QString, qsizetype> indexByKey;
    for (const LiveSessionWork& session : sessions) {
        const QString key = session.folder.value_or(session.id);
        const auto found = indexByKey.constFind(key);
        if (found != indexByKey.constEnd()) {
            places[*found].sessions.append(session);
            continue;
        }
        indexByKey.insert(key, places.size());
        places.append(LiveWorkPlace{key, {session}});
    }
    return places;
}

QList<WorkProcess> LiveWorkPlace::processes() const {
    QList<WorkProcess> result;
    QSet<qint32> seen;
    for (const LiveSessionWork& session : sessions) {
        for (const WorkProcess& process : session.processes) {
            if (seen.contains(process.id))
                continue;
            seen.insert(process.id);
            result.append(process);
        }
    }
    return result;
}

} // namespace tallix
