#include "core/git/reading/RefFiles.h"

#include "core/files/FileStamp.h"
#include "core/files/OutsideFile.h"

#include <QByteArrayView>

#include <algorithm>

#include <sys/stat.h>

namespace tallix::RefFiles {

namespace {

// Git writes a loose ref as one object name and a newline.
constexpr qint64 looseBytes = 256;
// packed-refs of a repository with hundreds of thousands of refs.
constexpr qint64 packedBytes = 256LL * 1024 * 1024;

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// An object name (40 or 64 hex digits) making up the bytes from..to, but for blanks after it.
std::optional<QString> objectNameOf(const QByteArray& bytes, qsizetype from, qsizetype to) {
    while (to > from && QByteArrayView(" \t\r\n").contains(bytes[to - 1]))
        --to;
    const qsizetype length = to - from;
    if ((length != 40 && length != 64) || !std::all_of(bytes.cbegin() + from, bytes.cbegin() + to, isHex))
        return std::nullopt;
    return QString::fromLatin1(bytes.constData() + from, length).toLower();
}

} // namespace

Value of(const QString& commonDirectory, const QString& refname) {
    if (!refname.startsWith(QStringLiteral("refs/")) || refname.contains(QStringLiteral("..")))
        return {};
    // A reftable keeps refs in files of its own.
    if (FileStamp::of(commonDirectory + QStringLiteral("/reftable"), true).exists)
        return {};
    const QString loose = commonDirectory + u'/' + refname;
    const FileStamp stamp = FileStamp::of(loose);
    if (stamp.exists) {
        if (!S_ISREG(stamp.mode))
            return {};
        const std::optional<QByteArray> bytes = OutsideFile::read(loose, looseBytes);
        if (!bytes)
            return {};
        const qsizetype end = bytes->indexOf('\n');
        const std::optional<QString> name = objectNameOf(*bytes, 0, end < 0 ? bytes->size() : end);
        if (!name)
            return {};
        return {true, name};
    }
    const QString packedPath = commonDirectory + QStringLiteral("/packed-refs");
    if (!FileStamp::of(packedPath, true).exists)
        return {true, std::nullopt};
    const std::optional<QByteArray> packed = OutsideFile::read(packedPath, packedBytes);
    if (!packed)
        return {};
    const QByteArray wanted = refname.toUtf8();
    for (qsizetype at = 0; at < packed->size();) {
        qsizetype end = packed->indexOf('\n', at);
        if (end < 0)
            end = packed->size();
        const qsizetype space = packed->indexOf(' ', at);
        const char first = packed->at(at);
        if (first != '#' && first != '^' && space > at && space < end &&
            QByteArrayView(packed->constData() + space + 1, end - space - 1) == wanted) {
            const std::optional<QString> name = objectNameOf(*packed, at, space);
            if (!name)
                return {};
            return {true, name};
        }
        at = end + 1;
    }
    return {true, std::nullopt};
}

} // namespace tallix::RefFiles
