#include "core/files/UnreadableFile.h"

#include "core/files/NoReplaceRename.h"
#include "core/files/SystemError.h"
#include "core/files/WholeFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tallix::UnreadableFile {

namespace {

QString asideName(const QString& file, const QDateTime& now, int attempt) {
    QString name =
        file + QStringLiteral(".unreadable-") + now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    if (attempt > 1)
        name += u'-' + QString::number(attempt);
    return name;
}

} // namespace

SetAside setAside(const QString& file, const QDateTime& now) {
    const QByteArray from = QFile::encodeName(file);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString to = asideName(file, now, attempt);
        if (NoReplaceRename::ontoOwnName(AT_FDCWD, from.constData(), AT_FDCWD,
                                         QFile::encodeName(to).constData()) == 0) {
            // The new name must outlive a power cut before a new file takes the old one.
            if (const std::optional<QString> unsynced = WholeFile::syncFolder(QFileInfo(file).path()))
                return {true, to, unsynced};
            return {true, to, std::nullopt};
        }
        if (errno == ENOENT)
            return {true, std::nullopt, std::nullopt};
        if (errno != EEXIST)
            return {false, std::nullopt, SystemError::text(errno)};
    }
    return {false, std::nullopt, SystemError::text(EEXIST)};
}

SetAside keepApart(const QString& file, const QDateTime& now, const Fill& fill) {
    // Made whole under a name of the kind the file's writes tidy up, then given its own.
    const QByteArray temporary = QFile::encodeName(WholeFile::temporaryName(file));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {false, std::nullopt, SystemError::text(errno)};
    std::optional<QString> failure = fill(fd);
    if (!failure && ::fsync(fd) != 0)
        failure = SystemError::text(errno);
    if (::close(fd) != 0 && !failure && errno != EINTR)
        failure = SystemError::text(errno);
    for (int attempt = 1; !failure; ++attempt) {
        if (attempt > 100) {
            failure = SystemError::text(EEXIST);
            break;
        }
        const QString to = asideName(file, now, attempt);
        if (NoReplaceRename::ontoOwnName(AT_FDCWD, temporary.constData(), AT_FDCWD,
                                         QFile::encodeName(to).constData()) == 0)
            return {true, to, WholeFile::syncFolder(QFileInfo(file).path())};
        if (errno != EEXIST)
            failure = SystemError::text(errno);
    }
    ::unlink(temporary.constData());
    return {false, std::nullopt, failure};
}

} // namespace tallix::UnreadableFile
