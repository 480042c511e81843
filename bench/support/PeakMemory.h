#pragma once
// The resident size and peak of this process from /proc/self: benchmarks of work that must
// keep memory flat report how far one pass raised the peak.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tallix::bench {

// A "VmRSS:", "VmHWM:" or "RssAnon:" line of /proc/self/status, in KiB.
inline qint64 statusKiB(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The process's anonymous memory: what it allocated itself, drivers' heaps included.
inline double anonymousMegabytes() {
    return double(statusKiB("RssAnon:")) / 1024;
}

// What the process's allocations hold in glibc's heap, in bytes: unlike the anonymous memory, it
// does not move with how freed memory lies in pages. 0 elsewhere.
inline double heapInUseBytes() {
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
#else
    return 0;
#endif
}

// Starts a new resident peak at the current size.
inline void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace tallix::bench
