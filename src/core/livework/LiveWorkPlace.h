#pragma once
// The live sessions that share one place: a folder, or a session without a folder alone.
#include "core/livework/LiveSessionWork.h"

#include <QList>
#include <QString>

namespace tallix {

struct LiveWorkPlace {
    QString id;                      // the sessions' folder; a folderless session's own id
    QList<LiveSessionWork> sessions; // in the order given; never empty

    friend bool operator==(const LiveWorkPlace&, const LiveWorkPlace&) = default;

    // Grouped by place, in the order each place first appears.
    static QList<LiveWorkPlace> places(const QList<LiveSessionWork>& sessions);

    // The sessions' processes in session order, each process id once.
    QList<WorkProcess> processes() const;
};

} // namespace tallix
