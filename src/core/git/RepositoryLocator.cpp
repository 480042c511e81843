#include "core/git/RepositoryLocator.h"

#include "core/files/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>

namespace tallix {

namespace {

// Pointer files hold one path; anything bigger is not one.
constexpr qint64 pointerFileLimit = 64 * 1024;

QString resolved(const QString& path, const QString& base) {
    const QString joined = path.startsWith(u'/') ? path : base + u'/' + path;
    return RepositoryLocator::normalized(QDir::cleanPath(joined));
}

std::optional<QString> commonDirectoryFromPointerFile(const QString& file) {
    const std::optional<QString> pointed = RepositoryLocator::pointedGitDirectory(file);
    if (!pointed)
        return std::nullopt;
    const QString gitDirectory = *pointed;
    // A linked worktree's git directory points back at the main one; a submodule's has no pointer.
    const std::optional<QString> common = OutsideFile::readText(gitDirectory + QStringLiteral("/commondir"),
                                                                pointerFileLimit, OutsideFile::Links::follow);
    if (!common)
        return gitDirectory;
    return resolved(common->trimmed(), gitDirectory);
}

QString repositoryName(const QString& commonDirectory) {
    const QString last = commonDirectory.section(u'/', -1);
    if (last == u".git")
        return RepositoryLocator::parentFolder(commonDirectory).section(u'/', -1);
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot > 0 && dot < last.size() - 1 ? last.left(dot) : last;
}

// An agent's worktree inside a protected project is reported as the project.
QString notCheckedEntry(const QString& path) {
    for (const QString& marker :
         {QStringLiteral("/.claude/worktrees/"), QStringLiteral("/.codex/worktrees/")}) {
        const qsizetype at = path.indexOf(marker);
        if (at >= 0)
            return path.left(at);
    }
    return path;
}

} // namespace

RepositoryLocator::RepositoryLocator(QString home, QStringList allowedFolders, QStringList protectedFolders)
    : m_home(normalized(home)), m_allowedFolders(std::move(allowedFolders)) {
    for (const QString& folder : std::as_const(protectedFolders)) {
        const QString n = normalized(folder);
        if (!n.isEmpty() && n != u"/" && n != m_home && !m_protectedFolders.contains(n))
            m_protectedFolders.append(n);
    }
}

RepositoryLocator RepositoryLocator::forCurrentUser(QStringList allowedFolders) {
    const QStringList protectedFolders = {
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
    };
    return RepositoryLocator(QDir::homePath(), std::move(allowedFolders), protectedFolders);
}

QString RepositoryLocator::normalized(const QString& path) {
    if (path.size() > 1 && path.endsWith(u'/'))
        return path.left(path.size() - 1);
    return path;
}

bool RepositoryLocator::isAtOrInside(const QString& path, const QString& folder) {
    if (path == folder)
        return true;
    if (folder.endsWith(u'/'))
        return path.startsWith(folder);
    return path.size() > folder.size() && path.startsWith(folder) && path[folder.size()] == u'/';
}

QString RepositoryLocator::parentFolder(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool RepositoryLocator::isProtected(const QString& normalizedPath) const {
    return std::any_of(m_protectedFolders.cbegin(), m_protectedFolders.cend(),
                       [&](const QString& folder) { return isAtOrInside(normalizedPath, folder); });
}

bool RepositoryLocator::isAllowed(const QString& normalizedPath) const {
    if (!isProtected(normalizedPath))
        return true;
    return std::any_of(m_allowedFolders.cbegin(), m_allowedFolders.cend(), [&](const QString& folder) {
        return isAtOrInside(normalizedPath, normalized(folder));
    });
}

bool RepositoryLocator::isManagedByICloud(const QString&) {
    return false;
}

std::optional<QString> RepositoryLocator::pointedGitDirectory(const QString& gitFile) {
    const std::optional<QString> content = OutsideFile::readText(gitFile, pointerFileLimit);
    if (!content || !content->startsWith(u"gitdir:"))
        return std::nullopt;
    const QString target = content->mid(7).trimmed();
    if (target.isEmpty())
        return std::nullopt;
    return resolved(target, parentFolder(gitFile));
}

std::optional<QString> RepositoryLocator::commonDirectory(const QString& start) {
    QString folder = normalized(start);
    for (int examined = 0; examined < maximumDepth && !folder.isEmpty(); ++examined) {
        const QString entry = folder == u"/" ? QStringLiteral("/.git") : folder + QStringLiteral("/.git");
        struct stat info{};
        // A link named .git is passed over: the walk never follows one.
        if (::lstat(QFile::encodeName(entry).constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                return entry;
            if (S_ISREG(info.st_mode))
                return commonDirectoryFromPointerFile(entry);
        }
        if (folder == u"/")
            break;
        folder = normalized(parentFolder(folder));
    }
    return std::nullopt;
}

RepositoryLocator::Located RepositoryLocator::together(const QList<Located>& parts) {
    QMap<QString, LocatedRepository> repositories; // by common directory
    QSet<QString> notChecked;
    for (const Located& part : parts) {
        for (const LocatedRepository& repository : part.repositories)
            repositories.insert(repository.commonDirectory, repository);
        for (const QString& folder : part.notChecked)
            notChecked.insert(folder);
    }
    Located located;
    located.repositories = repositories.values();
    located.notChecked = QStringList(notChecked.cbegin(), notChecked.cend());
    std::sort(located.notChecked.begin(), located.notChecked.end());
    return located;
}

RepositoryLocator::Located RepositoryLocator::locate(const QStringList& folders) const {
    QSet<QString> seen, repositories, notChecked;
    for (const QString& folder : folders) {
        const QString path = normalized(folder);
        // A relative folder (a log's own text) would be read against Tallix's working folder.
        if (!path.startsWith(u'/') || seen.contains(path))
            continue;
        seen.insert(path);
        if (isAllowed(path)) {
            if (const std::optional<QString> common = commonDirectory(path))
                repositories.insert(*common);
        } else {
            notChecked.insert(notCheckedEntry(path));
        }
    }
    QStringList sortedRepositories(repositories.cbegin(), repositories.cend());
    std::sort(sortedRepositories.begin(), sortedRepositories.end());
    Located located;
    for (const QString& common : std::as_const(sortedRepositories))
        located.repositories.append({common, repositoryName(common)});
    located.notChecked = QStringList(notChecked.cbegin(), notChecked.cend());
    std::sort(located.notChecked.begin(), located.notChecked.end());
    return located;
}

} // namespace tallix
