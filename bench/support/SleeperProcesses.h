#pragma once
// Programs that sit in given folders for a load of real processes: started through a shell
// that exits at once, so they are nobody's children here; the caller kills them by id.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>

namespace tallix::bench {

// One `sleep 900` per folder, working in it; returns their ids.
inline QList<qint32> startSleepersIn(const QStringList& folders) {
    QProcess shell;
    shell.start(
        QStringLiteral("/bin/sh"),
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("for d in \"$@\"; do (cd \"$d\" && exec sleep 900 </dev/null >/dev/null "
                                   "2>&1) & echo $!; done"),
                    QStringLiteral("sh")} +
            folders);
    shell.waitForFinished(60000);
    QList<qint32> ids;
    for (const QByteArray& line : shell.readAllStandardOutput().split('\n'))
        if (const int id = line.trimmed().toInt(); id > 0)
            ids.append(id);
    return ids;
}

} // namespace tallix::bench
