#include "core/agents/AgentReadThread.h"

#include <QCoreApplication>
#include <QList>
#include <QMutex>

#include <memory>
#include <utility>

namespace tallix::AgentReadThread {

namespace {

QMutex turnLock;

// Never destroyed either: a read left waiting at exit must not finish its promise while the
// program's objects are torn down.
QList<Job>& turnJobs() {
    static QList<Job>* const jobs = new QList<Job>;
    return *jobs;
}

void sendTurn() {
    QList<Job> jobs;
    {
        const QMutexLocker locker(&turnLock);
        jobs = std::exchange(turnJobs(), {});
    }
    if (jobs.isEmpty())
        return;
    pool()->start([jobs = std::move(jobs)]() mutable {
        auto handBacks = std::make_shared<QList<std::function<void()>>>();
        handBacks->reserve(jobs.size());
        for (Job& job : jobs)
            handBacks->append(job());
        jobs.clear();
        // Finished on the main thread, where their awaiters are: one wake-up for the turn.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [handBacks] {
                for (const std::function<void()>& handBack : std::as_const(*handBacks))
                    handBack();
            },
            Qt::QueuedConnection);
    });
}

} // namespace

QThreadPool* pool() {
    static QThreadPool* const instance = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setObjectName(QStringLiteral("agent reads"));
        return made;
    }();
    return instance;
}

void enqueue(Job job) {
    {
        const QMutexLocker locker(&turnLock);
        turnJobs().append(std::move(job));
        if (turnJobs().size() > 1)
            return;
    }
    // Sent once the main loop has run what is due now: the other sources' polls of this beat.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &sendTurn, Qt::QueuedConnection);
}

} // namespace tallix::AgentReadThread
