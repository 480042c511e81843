#include "platform/DesktopLauncher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>

namespace tallix::DesktopLauncher {

bool launch(const ApplicationLocation& location) {
    return launch(location, QDir::homePath());
}

bool launch(const ApplicationLocation& location, const QString& workingDirectory) {
    if (location.command.isEmpty())
        return false;
    // Detached and without the parent-death signal: the tool's app is the user's, not ours.
    return QProcess::startDetached(location.command.first(), location.command.mid(1), workingDirectory);
}

bool openURL(const QUrl& url) {
    if (!url.isValid() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QDesktopServices::openUrl(url);
}

AIToolLauncher toolLauncher() {
    AIToolLauncher launcher;
    launcher.launchApplication = [](const ApplicationLocation& location) { launch(location); };
    launcher.openURL = [](const QUrl& url) { openURL(url); };
    return launcher;
}

} // namespace tallix::DesktopLauncher
