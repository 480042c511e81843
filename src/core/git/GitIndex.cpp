#include "core/git/GitIndex.h"

#include "core/files/FileStamp.h"
#include "core/files/OutsideFile.h"
#include "core/git/GitParsing.h"

namespace tallix::GitIndex {

namespace {

constexpr qint64 maximumIndexBytes = qint64(512) * 1024 * 1024;

} // namespace

std::optional<QByteArrayList> submoduleEntries(const QString& gitFolder) {
    const QString path = gitFolder + QStringLiteral("/index");
    if (!FileStamp::of(path, true).exists)
        return QByteArrayList();
    const std::optional<QByteArray> index =
        OutsideFile::read(path, maximumIndexBytes, OutsideFile::Links::follow);
    if (!index)
        return std::nullopt;
    QByteArrayList paths;
    bool read = false;
    for (const int nameSize : {20, 32}) {
        const std::optional<GitParsing::IndexLinks> links = GitParsing::indexLinks(*index, nameSize);
        if (!links)
            continue;
        if (links->pathless)
            return std::nullopt;
        read = true;
        paths += links->paths;
        if (links->sharedIndex) {
            const std::optional<QByteArray> shared = OutsideFile::read(
                gitFolder + QStringLiteral("/sharedindex.") + QString::fromLatin1(*links->sharedIndex),
                maximumIndexBytes, OutsideFile::Links::follow);
            const std::optional<GitParsing::IndexLinks> base =
                shared ? GitParsing::indexLinks(*shared, nameSize) : std::nullopt;
            if (!base || base->pathless || base->sharedIndex)
                return std::nullopt;
            paths += base->paths;
        }
    }
    if (!read)
        return std::nullopt;
    return paths;
}

} // namespace tallix::GitIndex
