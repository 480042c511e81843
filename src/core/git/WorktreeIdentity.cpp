#include "core/git/WorktreeIdentity.h"

#include "core/async/RunOnPool.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace tallix::WorktreeIdentity {

namespace {

QString inQuotes(const QString& path) {
    return u'\'' + path + u'\'';
}

struct FolderLook {
    std::optional<QString> mismatch;
    QString repository; // without links, as git prints its folders
    quint64 inode = 0;
    FileStamp gitFile;
};

FolderLook lookAtFolder(const QString& repository, const QString& path) {
    struct stat folder{};
    if (::lstat(QFile::encodeName(path).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return {inQuotes(path) + QStringLiteral(" is not a folder")};
    const QString dotGit = path + QStringLiteral("/.git");
    const FileStamp file = FileStamp::of(dotGit);
    if (!file.exists)
        return {inQuotes(dotGit) + QStringLiteral(" does not exist")};
    if (!S_ISREG(file.mode))
        return {inQuotes(dotGit) + QStringLiteral(" is not a .git file")};
    const QString canonical = QFileInfo(repository).canonicalFilePath();
    if (canonical.isEmpty())
        return {inQuotes(repository) + QStringLiteral(" is not a repository")};
    return {std::nullopt, canonical, quint64(folder.st_ino), file};
}

} // namespace

QCoro::Task<Finding> check(GitClient git, QString repository, QString path, std::chrono::milliseconds timeout,
                           CancelToken token) {
    const FolderLook looked =
        co_await runOnPool([repository, path] { return lookAtFolder(repository, path); });
    if (looked.mismatch)
        co_return Finding{looked.mismatch, {}, looked.inode};
    const CommandOutput named =
        co_await git.run(path,
                         {QStringLiteral("rev-parse"), QStringLiteral("--path-format=absolute"),
                          QStringLiteral("--git-dir"), QStringLiteral("--git-common-dir")},
                         timeout, std::move(token));
    if (named.timedOut)
        co_return Finding{QStringLiteral("Git took too long to look at ") + inQuotes(path), {}, looked.inode};
    if (!named.usable()) {
        const QStringList lines = named.errorText().split(u'\n', Qt::SkipEmptyParts);
        co_return Finding{lines.isEmpty() ? inQuotes(path) + QStringLiteral(" is not a working tree")
                                          : lines.first().trimmed(),
                          {},
                          looked.inode};
    }
    const QStringList lines = named.text().split(u'\n', Qt::SkipEmptyParts);
    const QString worktrees = looked.repository + QStringLiteral("/worktrees");
    if (lines.size() != 2 || lines[1] != looked.repository || QFileInfo(lines[0]).path() != worktrees)
        co_return Finding{inQuotes(path) + QStringLiteral(" does not point back to ") +
                              inQuotes(looked.repository),
                          {},
                          looked.inode};
    co_return Finding{std::nullopt, lines[0], looked.inode, looked.gitFile};
}

std::optional<FileStamp> mainFolder(const QString& repository, const QString& path) {
    const FileStamp dotGit = FileStamp::of(path + QStringLiteral("/.git"));
    struct stat common{};
    if (!dotGit.exists || !S_ISDIR(dotGit.mode) ||
        ::stat(QFile::encodeName(repository).constData(), &common) != 0 ||
        quint64(common.st_dev) != dotGit.device || quint64(common.st_ino) != dotGit.inode)
        return std::nullopt;
    return dotGit;
}

bool hasGitFile(const QString& path) {
    struct stat file{};
    return ::lstat(QFile::encodeName(path + QStringLiteral("/.git")).constData(), &file) == 0 &&
           S_ISREG(file.st_mode);
}

} // namespace tallix::WorktreeIdentity
