#include "core/settings/SettingsFile.h"

#include "core/system/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSettings>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tallix::SettingsFile {

namespace {

// Set on the defaults kept in memory: why their file was left alone.
constexpr const char* leftAloneProperty = "tallixSettingsLeftAlone";
// Below this the disk is taken as full: a settings file is a few kilobytes, written whole beside
// the old one.
constexpr quint64 leastFreeBytes = 64 * 1024;

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The path that is there but is no regular file; nothing when all is well.
std::optional<QString> notRegular(const QStringList& paths) {
    for (const QString& path : paths) {
        struct stat info{};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode))
            return path;
    }
    return std::nullopt;
}

bool firstWarningFor(const QString& file) {
    static QMutex lock;
    static QSet<QString> warned;
    const QMutexLocker guard(&lock);
    if (warned.contains(file))
        return false;
    warned.insert(file);
    return true;
}

} // namespace

QString standardPath() {
    return AppPaths::settingsDirectory() + QStringLiteral("/Tallix.conf");
}

std::shared_ptr<QSettings> open(const QString& file) {
    // QSettings takes its lock file beside the file and reads a lock file it finds there.
    const std::optional<QString> odd = notRegular({file, file + QStringLiteral(".lock")});
    if (!odd)
        return std::make_shared<QSettings>(file, QSettings::NativeFormat);
    if (firstWarningFor(*odd))
        qWarning("Tallix: %s is not a regular file, so it was left alone; settings are kept for this run "
                 "only.",
                 qUtf8Printable(*odd));
    // Below a character device that is always there: nothing can be read from that path, and the
    // folder a save would make cannot be made, so nothing is ever written anywhere. One path per
    // file, as the defaults of one path are shared by every QSettings of the process.
    auto inMemory = std::make_shared<QSettings>(
        QStringLiteral("/dev/null") + QFileInfo(file).absoluteFilePath(), QSettings::NativeFormat);
    inMemory->setProperty(leftAloneProperty, QStringLiteral("%1 is not a regular file").arg(*odd));
    return inMemory;
}

std::optional<QString> save(QSettings& settings) {
    // Objects on one file share what is not written yet: a new one writes it and says how that
    // went, where `settings` would still report its first error.
    QSettings check(settings.fileName(), settings.format());
    check.sync();
    if (check.status() == QSettings::NoError)
        return std::nullopt;
    if (const QVariant leftAlone = settings.property(leftAloneProperty); leftAlone.isValid())
        return leftAlone.toString();
    const QString file = settings.fileName();
    const QByteArray folder = QFile::encodeName(QFileInfo(file).path());
    if (::access(folder.constData(), W_OK) != 0)
        return reason(errno);
    struct statvfs disk{};
    if (::statvfs(folder.constData(), &disk) == 0 &&
        quint64(disk.f_bavail) * disk.f_frsize < quint64(QFileInfo(file).size()) + leastFreeBytes)
        return reason(ENOSPC);
    return QStringLiteral("%1 could not be written").arg(file);
}

} // namespace tallix::SettingsFile
