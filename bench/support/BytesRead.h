#pragma once
// What this process has read from files, from /proc/self/io: benchmarks of readers that must
// skip unchanged files report the bytes one pass read.
#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

namespace tallix::bench {

// Bytes this process has read so far through read(2) and its kin.
inline qint64 bytesRead() {
    const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    char buffer[512];
    const ssize_t n = fd < 0 ? -1 : ::read(fd, buffer, sizeof buffer - 1);
    if (fd >= 0)
        ::close(fd);
    if (n <= 0)
        return 0;
    buffer[n] = '\0';
    const QByteArray text(buffer, n);
    const qsizetype at = text.indexOf("rchar: ");
    return at < 0 ? 0 : text.mid(at + 7, text.indexOf('\n', at) - at - 7).toLongLong();
}

// What reading /proc/self/io itself adds to the count.
inline qint64 measuringCost() {
    const qint64 first = bytesRead();
    return bytesRead() - first;
}

} // namespace tallix::bench
