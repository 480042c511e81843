#pragma once
// Mount tests clean up after themselves whatever the outcome.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cerrno>
#include <sys/mount.h>

namespace tallix::test {

// Detaches every mount below root, as /proc/self/mounts lists them.
inline void unmountEverythingUnder(const QString& root) {
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 1 && fields[1].startsWith(QFile::encodeName(root)))
            ::umount2(fields[1].constData(), MNT_DETACH);
    }
}

// Binds the folder source at target (mount --bind); 0, or the system's error number (EPERM
// where mounting is not allowed).
inline int bindMount(const QString& source, const QString& target) {
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr,
                MS_BIND, nullptr) != 0)
        return errno;
    return 0;
}

} // namespace tallix::test
