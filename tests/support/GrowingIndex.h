#pragma once
// A hostile index for the index reader's tests and benchmark.
#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>

namespace tallix::test {

// A version 4 index, as git would write it, of `entries` submodule entries at one object, each
// keeping the whole path before it and adding `added` bytes: a small file whose paths add up to
// entries² · added / 2 bytes.
inline QByteArray growingVersion4Index(int entries, int added) {
    const auto number = [](quint32 value, int bytes) {
        QByteArray out;
        for (int i = bytes - 1; i >= 0; --i)
            out += char((value >> (8 * i)) & 0xff);
        return out;
    };
    QByteArray index = "DIRC" + number(4, 4) + number(quint32(entries), 4);
    for (int i = 0; i < entries; ++i) {
        // Times, device and inode; the mode; owner, group and size.
        const QByteArray stat = QByteArray(24, '\0') + number(0160000, 4) + QByteArray(12, '\0');
        const qint64 length = qint64(i + 1) * added;
        index += stat + QByteArray(20, '\x11') + number(quint32(std::min<qint64>(length, 0xfff)), 2);
        index += '\0' + QByteArray(added, 'a') + '\0'; // drops nothing, adds `added` bytes
    }
    return index + QCryptographicHash::hash(index, QCryptographicHash::Sha1);
}

} // namespace tallix::test
