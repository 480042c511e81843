#include <QApplication>

#include "app/AppDelegate.h"
#include "core/system/AppPaths.h"
#include "platform/LaunchOptions.h"
#include "ui/hud/QtPlatformChoice.h"

int main(int argc, char** argv) {
    tallix::QtPlatformChoice::selectDefault();
    QApplication app(argc, argv);
    tallix::QtPlatformChoice::didStart();
    tallix::AppPaths::applyApplicationIdentity();
    // Before anything opens QSettings, which would make the folder readable by all.
    tallix::AppPaths::ensureSettingsDirectory();
    // Tallix lives in its floating panel; closing a window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    tallix::AppDelegate delegate(tallix::LaunchOptions::parse(QCoreApplication::arguments()));
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
