#include "platform/FolderActions.h"
#include "core/system/ToolApplications.h"
#include "platform/DesktopLauncher.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>

namespace tallix::FolderActions {

namespace {

void openHolder(const QString& path, const std::function<void(const QUrl&)>& openFolder) {
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    if (openFolder)
        openFolder(folder);
    else
        DesktopLauncher::openURL(folder);
}

} // namespace

void reveal(const QString& path, const QDBusConnection& bus, std::function<void(const QUrl&)> openFolder) {
    if (path.isEmpty())
        return;
    if (!bus.isConnected()) {
        openHolder(path, openFolder);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager that hangs must not freeze the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, int(revealTimeout.count())));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, path, openFolder = std::move(openFolder)] {
                         if (watcher->isError())
                             openHolder(path, openFolder);
                         watcher->deleteLater();
                     });
}

bool openInTerminal(const QString& path, const QProcessEnvironment& environment) {
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    const auto terminal = ToolApplications::locate(
        ToolApplications::terminal, ToolApplications::SearchPaths::fromEnvironment(environment));
    if (!terminal)
        return false;
    return DesktopLauncher::launch(*terminal, path);
}

} // namespace tallix::FolderActions
