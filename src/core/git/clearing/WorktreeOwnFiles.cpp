#include "core/git/clearing/WorktreeOwnFiles.h"

#include "core/files/OutsideFile.h"
#include "core/files/WholeFile.h"
#include "core/git/clearing/FolderRemoval.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::WorktreeOwnFiles {

const QStringList& names() {
    // Never destroyed: a step aside may still read it while the process exits.
    static const QStringList* const known =
        new QStringList{QStringLiteral("config.worktree"), QStringLiteral("info/sparse-checkout")};
    return *known;
}

QString notBroughtBack(const QStringList& notKept) {
    if (notKept.size() == 1)
        return QStringLiteral("Tallix couldn't keep its %1, so Restore doesn't bring it back.")
            .arg(notKept.first());
    QStringList names = notKept;
    const QString last = names.takeLast();
    return QStringLiteral("Tallix couldn't keep its %1 and %2, so Restore doesn't bring them back.")
        .arg(names.join(QStringLiteral(", ")), last);
}

Kept read(const QString& gitFolder) {
    Kept kept;
    for (const QString& name : names()) {
        const QString path = gitFolder + u'/' + name;
        struct stat info{};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
            continue;
        if (std::optional<QByteArray> bytes = OutsideFile::read(path, maximumBytes))
            kept.files.insert(name, std::move(*bytes));
        else
            kept.notKept.append(name);
    }
    return kept;
}

bool anyIn(const QString& gitFolder) {
    for (const QString& name : names()) {
        struct stat info{};
        if (::lstat(QFile::encodeName(gitFolder + u'/' + name).constData(), &info) == 0 ||
            (errno != ENOENT && errno != ENOTDIR))
            return true;
    }
    return false;
}

std::optional<QString> write(const QString& gitFolder, const QMap<QString, QByteArray>& files) {
    for (const QString& name : names()) {
        const QString path = gitFolder + u'/' + name;
        const QString folder = QFileInfo(path).path();
        const auto found = files.constFind(name);
        if (found != files.cend()) {
            if (!QDir().mkpath(folder))
                return QStringLiteral("Tallix couldn't make the folder %1.").arg(folder);
            if (std::optional<QString> failure = WholeFile::write(path, *found))
                return failure;
            continue;
        }
        if (::unlink(QFile::encodeName(path).constData()) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                continue;
            return QString::fromLocal8Bit(std::strerror(errno));
        }
        if (std::optional<QString> failure = WholeFile::syncFolder(folder))
            return failure;
    }
    return std::nullopt;
}

bool finishRemoval(const QString& repository, const StepNote::Made& record, const QDateTime& notedAt) {
    if (record.record.isEmpty() || record.record.contains(u'/') || record.record == QStringLiteral(".") ||
        record.record == QStringLiteral(".."))
        return false;
    const QString folder = repository + QStringLiteral("/worktrees/") + record.record;
    struct statx info{};
    if (::statx(AT_FDCWD, QFile::encodeName(folder).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.stx_mode) || quint64(info.stx_ino) != record.inode)
        return false;
    // A folder made since, which took the number of the one removed, is another.
    if ((info.stx_mask & STATX_BTIME) &&
        qint64(info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1000000 > notedAt.toMSecsSinceEpoch())
        return false;
    // Git still lists a worktree whose record names it: no removal got that far.
    struct stat gitdir{};
    if (::fstatat(AT_FDCWD, QFile::encodeName(folder + QStringLiteral("/gitdir")).constData(), &gitdir,
                  AT_SYMLINK_NOFOLLOW) == 0 ||
        errno != ENOENT)
        return false;
    return FolderRemoval::deleteTree(folder, record.inode);
}

} // namespace tallix::WorktreeOwnFiles
