#include "core/git/WorktreeIdentity.h"

#include "core/async/RunOnPool.h"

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
    const FileStamp folder = FileStamp::of(path);
    if (!S_ISDIR(folder.mode))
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
    return {std::nullopt, canonical, folder.inode, file};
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
    if (!S_ISDIR(dotGit.mode) || !FileStamp::of(repository, true).sameEntry(dotGit))
        return std::nullopt;
    return dotGit;
}

bool hasGitFile(const QString& path) {
    return S_ISREG(FileStamp::of(path + QStringLiteral("/.git")).mode);
}

} // namespace tallix::WorktreeIdentity
