#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QIcon>
#include <QWidget>

#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#include <sanitizer/lsan_interface.h>
#endif
#endif

#include "app/AppDelegate.h"
#include "core/async/PoolExit.h"
#include "core/settings/SettingsFile.h"
#include "core/system/AppPaths.h"
#include "platform/ChildProcessSweep.h"
#include "platform/LaunchOptions.h"
#include "platform/MesaShaderCache.h"
#include "platform/QuitWatchdog.h"
#include "platform/SingleInstance.h"
#include "ui/hud/QtPlatformChoice.h"
#include "weatherrender/WeatherRenderThread.h"

namespace {

// Nothing is torn down: the page of thousands of rows, the stores and the render threads, hundreds
// of megabytes on a large repository, go with the process, which the kernel ends in one step,
// where freeing them piece by piece (and exit's destructors after) has no bound on a busy machine.
// At quick_exit only what registered for it runs (a test's mark), after the output is flushed.
[[noreturn]] void endNow(int status) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
    // The leak check that exit would make, with every live object still reachable: it reads the
    // whole heap, which no deadline bounds, and which only a sanitizer build does.
    tallix::QuitWatchdog::disarm();
    __lsan_do_leak_check();
#endif
#endif
    std::fflush(nullptr);
    std::quick_exit(status);
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread or OpenGL context: Mesa reads it as the first context is made.
    tallix::MesaShaderCache::decideForThisRun();
    tallix::QtPlatformChoice::selectDefault();
    QApplication app(argc, argv);
    tallix::QtPlatformChoice::didStart();
    tallix::AppPaths::applyApplicationIdentity();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tallix.png")));

    // One Tallix per session: a later start hands its flags to the running one.
    tallix::SingleInstance instance(QDBusConnection::sessionBus(),
                                    tallix::SingleInstance::defaultLockFolder());
    switch (instance.claim(QCoreApplication::arguments().mid(1))) {
    case tallix::SingleInstance::Role::primary:
        break;
    case tallix::SingleInstance::Role::handedOver:
        return 0;
    case tallix::SingleInstance::Role::alreadyRunning:
        std::printf("%s\n", qPrintable(tallix::SingleInstance::alreadyRunningMessage));
        return 0;
    }

    // Before anything opens QSettings, which would make the folder readable by all.
    tallix::AppPaths::ensureSettingsDirectory();
    // Tallix lives in its floating panel; closing a window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // The weather draws on a thread and OpenGL context of its own; without OpenGL it is painted.
    auto weather = std::make_unique<tallix::WeatherRenderThread>();
    tallix::WeatherRenderThread::install(weather.get());
    auto delegate =
        std::make_unique<tallix::AppDelegate>(tallix::LaunchOptions::parse(QCoreApplication::arguments()));
    QObject::connect(&instance, &tallix::SingleInstance::launchRequested, delegate.get(),
                     [delegate = delegate.get()](const QStringList& arguments) {
                         delegate->reopen(tallix::LaunchOptions::parse(arguments));
                     });
    delegate->applicationDidFinishLaunching();
    const int status = QApplication::exec();

    tallix::ChildProcessSweep::killAll();
    if (!delegate->hasStoppedCleanly()) {
        // The quit was answered without waiting for everything to stop (a stop that hung,
        // or an update waiting to replace Tallix): the process ends now, as promised.
        std::fflush(nullptr);
        ::_exit(status);
    }
    // The stops saved what the stores keep. Left to keep: the frames the windows save as they
    // close, and the settings held in memory, which each QSettings writes as it goes.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
    static_cast<void>(tallix::SettingsFile::saveHeld());
    // A job on the pool may be writing a file still; what is left of the quit's time bounds the
    // wait (the watchdog's deadline stands behind it too).
    tallix::PoolExit::afterPoolJobs(status,
                                    tallix::QuitWatchdog::left().value_or(tallix::QuitWatchdog::deadline));
    endNow(status);
}
