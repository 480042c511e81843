#pragma once
// Mount tests clean up after themselves whatever the outcome.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cerrno>
#include <sys/mount.h>

namespace tallix::test {

// A field of the mount tables undone from its octal escapes ("\\040" for a space).
inline QByteArray unescapedMountField(const QByteArray& field) {
    QByteArray text;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QByteArray digits = field.mid(i + 1, 3);
        bool octal = false;
        const int value = digits.size() == 3 ? digits.toInt(&octal, 8) : 0;
        if (field[i] == '\\' && octal) {
            text += char(value);
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

// Detaches every mount below root, as /proc/self/mounts lists them.
inline void unmountEverythingUnder(const QString& root) {
    QFile table(QStringLiteral("/proc/self/mounts"));
    if (!table.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        const QByteArray mountPoint = unescapedMountField(fields[1]);
        if (mountPoint.startsWith(QFile::encodeName(root)))
            ::umount2(mountPoint.constData(), MNT_DETACH);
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
