#include "platform/ChildProcessSweep.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <csignal>
#include <unistd.h>

namespace tallix::ChildProcessSweep {

namespace {

struct Stat {
    pid_t parent = 0;
    pid_t group = 0;
};

// The parent and group fields of /proc/<pid>/stat; they follow the name, which may hold
// spaces and parentheses, so the text is read from its last ")".
bool readStat(const QString& pid, Stat& stat) {
    QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.read(4096);
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 3)
        return false;
    bool parentOk = false;
    bool groupOk = false;
    stat.parent = static_cast<pid_t>(fields[1].toLong(&parentOk));
    stat.group = static_cast<pid_t>(fields[2].toLong(&groupOk));
    return parentOk && groupOk;
}

} // namespace

int killAll() {
    const pid_t self = ::getpid();
    int found = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = static_cast<pid_t>(entry.toLong(&numeric));
        Stat stat;
        if (!numeric || pid == self || !readStat(entry, stat) || stat.parent != self)
            continue;
        ++found;
        // Until the child is reaped its group id cannot belong to anyone else.
        if (stat.group == pid)
            ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    return found;
}

} // namespace tallix::ChildProcessSweep
