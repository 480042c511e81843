#include "core/system/NetworkThreads.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <chrono>

namespace tallix::NetworkThreads {

namespace {

// The kernel keeps the first 15 bytes of a thread's name.
constexpr char networkThreadName[] = "QNetworkAccessM";

bool anyLeft() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.read(64).trimmed() == networkThreadName)
            return true;
    }
    return false;
}

} // namespace

bool waitUntilGone(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (anyLeft()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(5);
    }
    return true;
}

} // namespace tallix::NetworkThreads
