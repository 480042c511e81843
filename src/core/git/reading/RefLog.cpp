#include "core/git/reading/RefLog.h"

#include "core/files/FileStamp.h"
#include "core/files/OutsideFile.h"

#include <QByteArrayView>

#include <algorithm>
#include <optional>

namespace tallix::RefLog {

namespace {

// Some tens of thousands of entries: a long-lived branch's.
constexpr qint64 maximumBytes = 8LL * 1024 * 1024;

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The object name (40 or 64 hex digits) the line holds from `at`, followed by a space.
std::optional<QByteArrayView> objectName(QByteArrayView line, qsizetype at) {
    const qsizetype space = line.indexOf(' ', at);
    const qsizetype length = space - at;
    if (space < 0 || (length != 40 && length != 64))
        return std::nullopt;
    const QByteArrayView name = line.sliced(at, length);
    if (!std::all_of(name.begin(), name.end(), isHex))
        return std::nullopt;
    return name;
}

bool isNull(QByteArrayView name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c == '0'; });
}

bool same(QByteArrayView name, const QString& other) {
    return QString::fromLatin1(name).compare(other, Qt::CaseInsensitive) == 0;
}

} // namespace

Says judge(const QByteArray& bytes, const QString& recorded, const QString& current) {
    // Each entry: "<old> <new> <who> <when>\t<message>\n", oldest first. Git passes over a line it
    // can't read; here that is an entry lost.
    bool whole = true;
    bool madeFirst = false;
    std::optional<QByteArrayView> last;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', at);
        const QByteArrayView line(bytes.constData() + at, (end < 0 ? bytes.size() : end) - at);
        at = end < 0 ? bytes.size() : end + 1;
        const std::optional<QByteArrayView> old = objectName(line, 0);
        const std::optional<QByteArrayView> now = old ? objectName(line, old->size() + 1) : std::nullopt;
        if (!now || end < 0) {
            whole = false;
            continue;
        }
        if (same(*old, recorded) || same(*now, recorded))
            return Says::heldIt;
        // Each entry goes on from where the one before it left the branch.
        if (!last)
            madeFirst = isNull(*old);
        else if (*old != *last)
            whole = false;
        last = now;
    }
    return whole && madeFirst && last && same(*last, current) ? Says::madeSince : Says::cantTell;
}

Says of(const QString& commonDirectory, const QString& branch, const QString& recorded,
        const QString& current) {
    if (branch.isEmpty() || branch.startsWith(u'/') || branch.contains(QStringLiteral("..")))
        return Says::cantTell;
    // A reftable keeps logs in files of its own.
    if (FileStamp::of(commonDirectory + QStringLiteral("/reftable"), true).exists)
        return Says::cantTell;
    const std::optional<QByteArray> bytes =
        OutsideFile::read(commonDirectory + QStringLiteral("/logs/refs/heads/") + branch, maximumBytes);
    return bytes ? judge(*bytes, recorded, current) : Says::cantTell;
}

} // namespace tallix::RefLog
