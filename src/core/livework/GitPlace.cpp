#include "core/livework/GitPlace.h"

#include "core/files/OutsideFile.h"
#include "core/git/RepositoryLocator.h"

#include <QFile>

#include <sys/stat.h>

namespace tallix {

namespace {

// HEAD holds one line.
constexpr qint64 smallFileLimit = 64 * 1024;

std::optional<QString> readText(const QString& path) {
    return OutsideFile::readText(path, smallFileLimit);
}

bool exists(const QString& path, struct stat* info = nullptr) {
    struct stat local{};
    return ::lstat(QFile::encodeName(path).constData(), info ? info : &local) == 0;
}

bool isHexadecimal(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

} // namespace

std::pair<std::optional<QString>, std::optional<QString>> GitPlace::parseHead(const QString& text) {
    const QString head = text.trimmed();
    static const QString prefix = QStringLiteral("ref: refs/heads/");
    if (head.startsWith(prefix))
        return {head.mid(prefix.size()), std::nullopt};
    if (!head.isEmpty() && isHexadecimal(head))
        return {std::nullopt, head.left(7)};
    return {std::nullopt, std::nullopt};
}

std::optional<GitPlace> GitPlace::containing(const QString& start) {
    if (start.isEmpty() || !exists(start))
        return std::nullopt;
    const std::optional<QString> common = RepositoryLocator::commonDirectory(start);
    if (!common)
        return std::nullopt;
    QString folder = RepositoryLocator::normalized(start);
    for (int examined = 0; examined < RepositoryLocator::maximumDepth; ++examined) {
        const QString entry = folder == u"/" ? QStringLiteral("/.git") : folder + QStringLiteral("/.git");
        struct stat info{};
        if (exists(entry, &info)) {
            std::optional<QString> gitDirectory;
            if (S_ISDIR(info.st_mode))
                gitDirectory = entry;
            else
                gitDirectory = RepositoryLocator::pointedGitDirectory(entry);
            if (!gitDirectory)
                return std::nullopt;
            GitPlace place;
            place.root = folder;
            place.commonDirectory = *common;
            if (const std::optional<QString> head = readText(*gitDirectory + QStringLiteral("/HEAD")))
                std::tie(place.branch, place.detachedAt) = parseHead(*head);
            place.isLinkedWorktree = exists(*gitDirectory + QStringLiteral("/commondir"));
            return place;
        }
        if (folder == u"/" || folder.isEmpty())
            return std::nullopt;
        folder = RepositoryLocator::parentFolder(folder);
    }
    return std::nullopt;
}

QString GitPlace::repositoryName(const QString& commonDirectory) {
    const QString path = RepositoryLocator::normalized(commonDirectory);
    const QString last = path.section(u'/', -1);
    if (last == u".git")
        return RepositoryLocator::parentFolder(path).section(u'/', -1);
    // The path extension of the last component, as a file URL would drop it.
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot > 0 ? last.left(dot) : last;
}

} // namespace tallix
