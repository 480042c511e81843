#include "platform/XdgAutostartService.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/files/FileLock.h"
#include "core/files/OutsideFile.h"
#include "core/files/WholeFile.h"
#include "core/system/AppPaths.h"

namespace tallix {

namespace {

constexpr qint64 maxEntryBytes = 64 * 1024;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool isSwitchedOff(const QByteArray& contents) {
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return true;
    }
    return false;
}

} // namespace

XdgAutostartService::XdgAutostartService()
    : configDirectory([] { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }),
      executablePath([] { return QCoreApplication::applicationFilePath(); }) {}

QString XdgAutostartService::entryPath() const {
    return QDir(configDirectory()).filePath(QStringLiteral("autostart/tallix.desktop"));
}

QString XdgAutostartService::lockPath() const {
    return QDir(configDirectory()).filePath(QStringLiteral("Tallix/tallix.desktop.lock"));
}

LaunchAtLoginStatus XdgAutostartService::status() const {
    // The lock's folder is made only when there is something to remove.
    if (WholeFile::hasLeftovers(entryPath()) &&
        AppPaths::ensurePrivateDirectory(QFileInfo(lockPath()).path()))
        WholeFile::removeLeftoversOnce(entryPath(), lockPath());
    const auto contents = OutsideFile::read(entryPath(), maxEntryBytes);
    if (!contents || isSwitchedOff(*contents))
        return LaunchAtLoginStatus::notRegistered;
    return LaunchAtLoginStatus::enabled;
}

void XdgAutostartService::registerApp() {
    const QString program = executablePath();
    if (program.isEmpty())
        throw LaunchAtLoginServiceError(QStringLiteral("The Tallix program was not found."));
    // A line break in the path would end the Exec line and start a key of its own.
    for (const QChar c : program) {
        if (c.category() == QChar::Other_Control)
            throw LaunchAtLoginServiceError(
                QStringLiteral("The path of the Tallix program holds control characters."));
    }
    const QString path = entryPath();
    if (!AppPaths::ensurePrivateDirectory(QFileInfo(path).path()))
        throw LaunchAtLoginServiceError(systemError(errno));
    // Held while the write's temporary file is there: another Tallix's start removes only those
    // that no write holds.
    const QString lockFile = lockPath();
    if (!AppPaths::ensurePrivateDirectory(QFileInfo(lockFile).path()))
        throw LaunchAtLoginServiceError(systemError(errno));
    // On the main thread: a short wait, as the settings file's.
    const FileLock::Taken lock = FileLock::take(lockFile, std::chrono::milliseconds(250));
    if (!lock.lock)
        throw LaunchAtLoginServiceError(
            lock.busy ? FileLock::busyMessage()
                      : QStringLiteral("Tallix couldn't take the lock on %1.").arg(lockFile));
    // Whole or not at all, so a full disk leaves the entry that was there. A link found there
    // is replaced, never written through.
    if (const std::optional<QString> failure = WholeFile::write(path, entryContents(program)))
        throw LaunchAtLoginServiceError(*failure);
}

void XdgAutostartService::unregisterApp() {
    const QByteArray path = QFile::encodeName(entryPath());
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        throw LaunchAtLoginServiceError(systemError(errno));
}

QString XdgAutostartService::execLine(const QString& program) {
    // Exec quoting first (inside double quotes " ` $ \ take a backslash), then the
    // string escape of the file format doubles every backslash; % is the field-code sign.
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    QString line = u'"' + quoted + u'"';
    line.replace(u'\\', QStringLiteral("\\\\"));
    line.replace(u'%', QStringLiteral("%%"));
    return line + QStringLiteral(" --background");
}

QByteArray XdgAutostartService::entryContents(const QString& program) {
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Tallix\n"
                                  "Exec=%1\n"
                                  "Terminal=false\n"
                                  "X-GNOME-Autostart-enabled=true\n")
                       .arg(execLine(program));
    return text.toUtf8();
}

} // namespace tallix
