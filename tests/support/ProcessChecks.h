#pragma once
// What tests ask of processes through /proc: alive or gone, their children, the signals they
// catch, and the process ids a test's children write to files.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>

namespace tallix::test {

// The state letter of /proc/<pid>/stat ('R', 'S', 'Z', ...), or 0 when there is no such process.
inline char processState(qint64 pid) {
    if (pid <= 0)
        return 0;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // pid (name) state ppid ...: the name may hold any character, ')' too.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.size() > close + 2 ? text.at(close + 2) : 0;
}

// Running, and not a zombie waiting for its parent.
inline bool isAlive(qint64 pid) {
    const char state = processState(pid);
    return state != 0 && state != 'Z';
}

// Gone, or dead and only waiting for a parent to reap it (an orphan's new parent may not).
inline bool processGone(qint64 pid) {
    return !isAlive(pid);
}

// The fields after the parenthesised name in the stat of process pid (state, parent, group,
// session, ...); none when there is no such process.
inline QList<QByteArray> statFields(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

// The parent of process pid, 0 when there is no such process.
inline qint64 parentOf(qint64 pid) {
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

// The processes whose fields after the parenthesised name in their stat match.
inline QList<qint64> processesWhose(const std::function<bool(const QList<QByteArray>&)>& matches) {
    QList<qint64> found;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QList<QByteArray> fields = statFields(pid);
        if (!fields.isEmpty() && matches(fields))
            found.append(pid);
    }
    return found;
}

// The children of parent, running or not yet reaped.
inline QList<qint64> childrenOf(qint64 parent) {
    const QByteArray wanted = QByteArray::number(parent);
    return processesWhose(
        [&](const QList<QByteArray>& fields) { return fields.size() > 1 && fields[1] == wanted; });
}

// The live processes of a session (a zombie holds nothing, and an orphan's new parent may never
// reap it): what a program that led it left running.
inline QList<qint64> sessionMembers(qint64 session) {
    const QByteArray wanted = QByteArray::number(session);
    return processesWhose([&](const QList<QByteArray>& fields) {
        return fields.size() > 3 && fields[3] == wanted && fields[0] != "Z";
    });
}

// The folder openers this process started that Qt has not seen end yet: its setsid children,
// an ended one included until Qt waits for it, which is when it delivers the end.
inline int openersRunning() {
    int running = 0;
    for (const qint64 child : childrenOf(QCoreApplication::applicationPid())) {
        QFile name(QStringLiteral("/proc/%1/comm").arg(child));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "setsid")
            ++running;
    }
    return running;
}

// Whether the mask on the line of /proc/<pid>/status that starts with `field` holds every one of
// the signal numbers.
inline bool statusSignalsHold(qint64 pid, const char* field, std::initializer_list<int> numbers) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    quint64 wanted = 0;
    for (const int number : numbers)
        wanted |= 1ULL << (number - 1);
    const QByteArray start(field);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith(start))
            continue;
        bool ok = false;
        const quint64 mask = line.mid(start.size()).trimmed().toULongLong(&ok, 16);
        return ok && (mask & wanted) == wanted;
    }
    return false;
}

// True once pid has installed handlers for every one of the signal numbers, so one sent now is
// handled rather than ending the process by default.
inline bool catchesSignals(qint64 pid, std::initializer_list<int> numbers) {
    return statusSignalsHold(pid, "SigCgt:", numbers);
}

// True once pid ignores every one of the signal numbers (a shell's `trap ''`, kept across exec),
// so one sent now changes nothing.
inline bool ignoresSignals(qint64 pid, std::initializer_list<int> numbers) {
    return statusSignalsHold(pid, "SigIgn:", numbers);
}

// The process ids written one a line to the file at path; none while it is missing.
inline QList<qint64> pidsInFile(const QString& path) {
    QFile file(path);
    QList<qint64> pids;
    if (!file.open(QIODevice::ReadOnly))
        return pids;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            pids << line.toLongLong();
    }
    return pids;
}

// The one process id written to the file at path, or 0 while there is none.
inline qint64 pidInFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

} // namespace tallix::test
