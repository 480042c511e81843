#include "core/system/AppPaths.h"

#include "core/files/WholeFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tallix::AppPaths {

void applyApplicationIdentity() {
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setOrganizationDomain(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Tallix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TALLIX_VERSION));
}

QString homeDirectory() {
    return QDir::homePath();
}

QString applicationSupportDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString cachesDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

bool ensurePrivateDirectory(const QString& path) {
    if (path.isEmpty())
        return false;
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    QString current = clean;
    while (!QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    for (const QString& folder : missing) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
            if (errno != EEXIST)
                return false;
            continue;
        }
        // The new name is in its parent: synced, it outlives a power cut with what goes in it.
        if (WholeFile::syncFolder(QFileInfo(folder).path()))
            return false;
    }
    return QFileInfo(clean).isDir();
}

QString settingsDirectory() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Tallix"));
}

// For Tallix's own folders only: one made earlier by Qt (QSettings creates its folder
// with the umask's mode) is narrowed too. A link the user put there is left alone.
std::optional<QString> ensureOwnDirectory(const QString& path) {
    if (!ensurePrivateDirectory(path))
        return std::nullopt;
    const QByteArray native = QFile::encodeName(path);
    struct stat info{};
    if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return std::nullopt;
    return path;
}

std::optional<QString> ensureApplicationSupportDirectory() {
    return ensureOwnDirectory(applicationSupportDirectory());
}
std::optional<QString> ensureCachesDirectory() {
    return ensureOwnDirectory(cachesDirectory());
}
std::optional<QString> ensureSettingsDirectory() {
    return ensureOwnDirectory(settingsDirectory());
}

static QString underHome(const QString& name) {
    return QDir(homeDirectory()).filePath(name);
}

QString codexDirectory() {
    return underHome(QStringLiteral(".codex"));
}
QString claudeDirectory() {
    return underHome(QStringLiteral(".claude"));
}
QString grokDirectory() {
    return underHome(QStringLiteral(".grok"));
}

static QString configFolder(const QString& name) {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(name);
}

QString cursorApplicationSupportDirectory() {
    return configFolder(QStringLiteral("Cursor"));
}
QString claudeAppApplicationSupportDirectory() {
    return configFolder(QStringLiteral("Claude"));
}

} // namespace tallix::AppPaths
