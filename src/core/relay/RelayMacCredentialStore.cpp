#include "core/relay/RelayMacCredentialStore.h"

#include "core/files/Utf8Text.h"
#include "core/files/WholeFile.h"
#include "core/relay/RelayFileError.h"
#include "core/relay/RelaySyncError.h"
#include "core/system/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix {

QString RelayMacCredentialStore::defaultFilePath() {
    static const QString path =
        QDir(AppPaths::applicationSupportDirectory()).filePath(QStringLiteral("relay-upload-token"));
    return path;
}

void RelayMacCredentialStore::save(const QString& token) const {
    const QString folder = QFileInfo(m_filePath).path();
    errno = 0;
    if (!AppPaths::ensureOwnDirectory(folder))
        throw RelayFileError(QStringLiteral("saved"), errno ? errno : ENOTDIR);
    if (const std::optional<QString> failure = WholeFile::write(m_filePath, token.toUtf8()))
        throw RelayFileError(QStringLiteral("saved"), *failure);
}

void RelayMacCredentialStore::remove() const {
    const QByteArray native = QFile::encodeName(m_filePath);
    struct stat info{};
    if (::lstat(native.constData(), &info) != 0)
        return;
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        throw RelayFileError(QStringLiteral("removed"), errno);
}

RelayMacCredentialStore::Read RelayMacCredentialStore::read() const {
    // Our own file, but in a folder the user can write: no links, no FIFOs, a bound.
    const int fd =
        ::open(QFile::encodeName(m_filePath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Read{errno == ENOENT ? Read::Outcome::missing : Read::Outcome::failed, {}, errno};
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maximumFileBytes) {
        const int error = S_ISREG(info.st_mode) ? EFBIG : EINVAL;
        ::close(fd);
        return Read{Read::Outcome::failed, {}, error};
    }
    QByteArray bytes;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || bytes.size() + n > maximumFileBytes) {
            const int error = n < 0 ? errno : EFBIG;
            ::close(fd);
            return Read{Read::Outcome::failed, {}, error};
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return Read{Read::Outcome::read, bytes, 0};
}

std::optional<QString> RelayMacCredentialStore::launchToken() const {
    const Read file = read();
    if (file.outcome != Read::Outcome::read)
        return std::nullopt;
    std::optional<QString> text = Utf8Text::strict(file.bytes);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

QString RelayMacCredentialStore::requestToken() const {
    const Read file = read();
    if (file.outcome == Read::Outcome::missing)
        throw RelaySyncError::missingCredential();
    if (file.outcome == Read::Outcome::failed)
        throw RelayFileError(QStringLiteral("read"), file.error);
    std::optional<QString> text = Utf8Text::strict(file.bytes);
    if (!text || text->isEmpty())
        throw RelaySyncError::requestFailed();
    return *text;
}

} // namespace tallix
