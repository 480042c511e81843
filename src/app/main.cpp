#include <chrono>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QIcon>

#include <unistd.h>

#include "app/AppDelegate.h"
#include "core/async/PoolExit.h"
#include "core/system/AppPaths.h"
#include "core/system/NetworkThreads.h"
#include "platform/ChildProcessSweep.h"
#include "platform/LaunchOptions.h"
#include "platform/MesaShaderCache.h"
#include "platform/QuitWatchdog.h"
#include "platform/SingleInstance.h"
#include "ui/hud/QtPlatformChoice.h"
#include "weatherrender/WeatherRenderThread.h"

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
    // What is left of the quit's time bounds each wait of the way out (the watchdog's deadline
    // stands behind them too).
    const auto left = [] { return tallix::QuitWatchdog::left().value_or(tallix::QuitWatchdog::deadline); };
    delegate.reset();
    tallix::WeatherRenderThread::install(nullptr);
    // A quit soon after start finds the weather thread still compiling its shader in the
    // driver, which nothing can cut short and which a busy machine stretches to many seconds
    // (the thread runs below the interface's priority): waiting for it is bounded as well.
    if (!weather->stop(left())) {
        std::fflush(nullptr);
        ::_exit(status);
    }
    weather.reset();
    // Whatever the controllers left to finish on the event loop ends before the application.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The application's destructor would wait for good on a pool job stuck in a system call.
    tallix::PoolExit::afterPoolJobs(status, left());
    tallix::NetworkThreads::waitUntilGone();
    // The rest is exit's: destructors that wait on nothing.
    tallix::QuitWatchdog::disarm();
    return status;
}
