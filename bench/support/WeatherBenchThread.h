#pragma once
// What the weather benches share: the weather thread they install, once it has said whether it
// can draw, and a wait that keeps the event loop turning.
#include "weatherrender/WeatherRenderThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace tallix::bench {

inline WeatherRenderThread* startWeatherThread() {
    auto* thread = new WeatherRenderThread(QCoreApplication::instance());
    QEventLoop loop;
    QObject::connect(thread, &WeatherRenderThread::availabilityKnown, &loop, &QEventLoop::quit);
    if (!thread->isAvailable())
        loop.exec();
    WeatherRenderThread::install(thread);
    return thread;
}

inline void waitSeconds(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace tallix::bench
