#include "core/git/reading/GitIndex.h"

#include "core/files/FileStamp.h"
#include "core/files/OutsideFileHandle.h"

#include <atomic>

namespace tallix::GitIndex {

namespace {

using Limit = GitParsing::IndexLinks::Limit;

// The index held in file read with one name size, its budget for kept paths taken from limits.
std::optional<GitParsing::IndexLinks> linksOf(const OutsideFileHandle& file, int nameSize,
                                              GitParsing::IndexLimits& limits) {
    std::optional<GitParsing::IndexLinks> links = GitParsing::indexLinks(
        file.status().size, [&file](qint64 offset, qint64 size) { return file.read(offset, size); }, nameSize,
        limits);
    if (links) {
        limits.keptBytes -= links->keptBytes;
        limits.skippedBytes -= links->skippedBytes;
    }
    return links;
}

std::atomic<int> opens{0};

std::optional<OutsideFileHandle> openIndex(const QString& path) {
    opens.fetch_add(1, std::memory_order_relaxed);
    return OutsideFileHandle::open(path, OutsideFile::Links::follow);
}

Entries givenUp(Limit limit) {
    return {Entries::Kind::givenUp, {}, limit};
}

QString indexPath(const QString& gitFolder) {
    return gitFolder + QStringLiteral("/index");
}

Entries entriesAt(const QString& gitFolder, bool exists) {
    if (!exists)
        return {};
    const QString path = indexPath(gitFolder);
    const Entries unreadable{Entries::Kind::unreadable, {}, Limit::none};
    // One budget for everything this read keeps. The file is opened once for both name sizes.
    GitParsing::IndexLimits limits;
    Entries entries;
    bool read = false;
    const std::optional<OutsideFileHandle> file = openIndex(path);
    if (!file)
        return unreadable;
    for (const int nameSize : {20, 32}) {
        const std::optional<GitParsing::IndexLinks> links = linksOf(*file, nameSize, limits);
        if (!links)
            continue;
        if (links->givenUp != Limit::none)
            return givenUp(links->givenUp);
        if (links->pathless)
            return unreadable;
        read = true;
        entries.paths += links->paths;
        entries.skipped += links->skipped;
        entries.skippedGivenUp = entries.skippedGivenUp || links->skippedGivenUp;
        if (links->sharedIndex) {
            const std::optional<OutsideFileHandle> shared = openIndex(
                gitFolder + QStringLiteral("/sharedindex.") + QString::fromLatin1(*links->sharedIndex));
            const std::optional<GitParsing::IndexLinks> base =
                shared ? linksOf(*shared, nameSize, limits) : std::nullopt;
            if (base && base->givenUp != Limit::none)
                return givenUp(base->givenUp);
            if (!base || base->pathless || base->sharedIndex)
                return unreadable;
            entries.paths += base->paths;
            entries.skipped += base->skipped;
            entries.skippedGivenUp = entries.skippedGivenUp || base->skippedGivenUp;
        }
    }
    if (!read)
        return unreadable;
    return entries;
}

} // namespace

Entries submoduleEntries(const QString& gitFolder) {
    // Stamped first: whatever is written after it, the next stamp differs.
    const FileStamp stamp = FileStamp::of(indexPath(gitFolder), true);
    Entries entries = entriesAt(gitFolder, stamp.exists);
    entries.stamp = stamp;
    return entries;
}

int filesOpened() {
    return opens.load(std::memory_order_relaxed);
}

bool unchanged(const QString& gitFolder, const Entries& read) {
    return FileStamp::of(indexPath(gitFolder), true) == read.stamp;
}

QString givenUpReason(Limit limit) {
    switch (limit) {
    case Limit::longPath:
        return QStringLiteral("its index holds a path longer than a folder can have");
    case Limit::largeFile:
        return QStringLiteral("its index is larger than Tallix reads");
    case Limit::sparseDirectory:
        return QStringLiteral("its index lists whole folders without their files");
    case Limit::none:
    case Limit::manyLinks:
        break;
    }
    return QStringLiteral("its index names more submodules than Tallix reads");
}

} // namespace tallix::GitIndex
