#include "platform/FolderActions.h"
#include "core/system/ToolApplications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>

namespace tallix::FolderActions {

namespace {

// Told of the opening; failed hears when nothing opened.
DesktopLauncher::Opened unlessOpened(std::function<void()> failed) {
    return [failed = std::move(failed)](bool opened) {
        if (!opened && failed)
            failed();
    };
}

// What opens when no file manager answers; failed hears when that does not open either.
struct Fallback {
    QUrl folder;
    OpenFolder open;
    std::function<void()> failed;

    void run() const {
        DesktopLauncher::Opened done = unlessOpened(failed);
        if (open)
            open(folder, std::move(done));
        else
            DesktopLauncher::openFolder(folder.toLocalFile(), std::move(done));
    }
};

void show(const QString& path, const QDBusConnection& bus, Fallback fallback) {
    if (path.isEmpty())
        return;
    if (!bus.isConnected()) {
        fallback.run();
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager that hangs must not freeze the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, int(revealTimeout.count())));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, fallback = std::move(fallback)] {
                         if (watcher->isError())
                             fallback.run();
                         watcher->deleteLater();
                     });
}

} // namespace

void reveal(const QString& path, std::function<void()> failed, const QDBusConnection& bus,
            OpenFolder openFolder) {
    show(path, bus,
         {QUrl::fromLocalFile(QFileInfo(path).absolutePath()), std::move(openFolder), std::move(failed)});
}

void revealLeftAside(const QString& folder, std::function<void()> failed, const QDBusConnection& bus,
                     OpenFolder openFolder) {
    show(folder, bus, {QUrl::fromLocalFile(folder), std::move(openFolder), std::move(failed)});
}

void openInTerminal(const QString& path, std::function<void()> failed, const QProcessEnvironment& environment,
                    std::chrono::milliseconds settle) {
    DesktopLauncher::Opened done = unlessOpened(std::move(failed));
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return done(false);
    const auto terminal = ToolApplications::locate(
        ToolApplications::terminal, ToolApplications::SearchPaths::fromEnvironment(environment));
    if (!terminal)
        return done(false);
    DesktopLauncher::open(terminal->command, path, environment, std::move(done), settle);
}

} // namespace tallix::FolderActions
