#pragma once
// Blocking work that may never come back: a look into a folder on a file system that can stop
// answering for good (a FUSE daemon stopped, a lost network server), where the system call
// waits until it answers. It runs on threads of its own, which nothing waits for: not a bound
// (given a token, the awaiter goes on at its cancel), not the quit (the global pool's wait at
// exit would hold it up for each such look). Work that always ends belongs on runOnPool.
//
// Each disk (the mount holding the path looked at) has a lane of its own: at most
// Aside::threadsPerDisk of its looks run at once, the rest wait in its queue, so looks stuck on
// one disk hold back no other disk's. A look whose awaiter went on (its token cancelled) leaves
// the queue unrun. A disk found hung (asked about itself, it gave no answer) fails every look
// there at once, and those waiting, until one there comes back.
#include "core/async/CancelToken.h"
#include "core/async/ResumeOnce.h"
#include "core/async/RunOnPool.h"
#include "core/async/UntilCancelled.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tallix {

// Made once and never destroyed, as a pool's destructor waits for its jobs; its threads come
// as needed and go when idle.
QThreadPool* asidePool();

namespace Aside {

inline constexpr int threadsPerDisk = 8;

// The disk holding path: the mount point this process's mount table names for it (path is
// never looked at).
QString diskOf(const QString& path);

// The paths parted by the disk holding each, in the order of each disk's first. Up to
// fewToPart cost less than a round trip to the pool.
QList<QStringList> byDisk(const QStringList& paths);
inline constexpr qsizetype fewToPart = 64;

// How many looks run on the disk holding path now, not counting those waiting in its queue.
int running(const QString& path);

// Whether the disk holding path was found hung, and no look there came back since.
bool hangs(const QString& path);
// Takes the disk holding path for hung: what waits there and every look asked there until one
// comes back gets nothing (in the next turn of the main thread's event loop).
void foundHung(const QString& path);

// Asks the disk holding path about itself (statfs: its own figures and no walk, so a disk that
// answers does at once however slow its folders are), off every disk's lane; returns once it
// answered, which takes it for hung no more. One question per disk at a time, which every asker
// joins. Main thread only.
QCoro::Task<void> ask(QString path);
// Whether a question to the disk holding path is under way: asked and not answered yet. Main
// thread only.
bool asking(const QString& path);

} // namespace Aside

namespace detail {

// Queues run on the lane of the disk holding path: it does the work and gives what hands its
// result over, called once the disk counts as answering again. drop is called instead when the
// disk is found hung first (at once, with 0, when it is already). Gives the job's number.
quint64 startAside(const QString& path, std::function<std::function<void()>()> run,
                   std::function<void()> drop);
// The job leaves its queue unrun, when it is still there.
void abandonAside(quint64 job);

} // namespace detail

// What f gives, run on the lane of path's disk; nothing once token is cancelled (the work, when it
// started, runs on and what it gives is dropped) or when that disk is found hung. Exceptions reach
// the awaiter as they were thrown.
template <class F>
auto runAside(QString path, F f, CancelToken token = {})
    -> QCoro::Task<UntilCancelled<std::invoke_result_t<F>>> {
    using Result = detail::PoolResult<std::invoke_result_t<F>>;
    if (token.isCancelled())
        co_return std::nullopt;
    const auto first = ResumeOnce<Result>::make();
    const auto work = std::make_shared<F>(std::move(f));
    const quint64 job = detail::startAside(
        path,
        [first, work]() -> std::function<void()> {
            auto result = std::make_shared<Result>(detail::resultOf(*work));
            return [first, result] { first->resume(std::move(*result)); };
        },
        [first] { first->resume({}); });
    QObject context;
    token.onCancel(&context, [first, context = &context] {
        QMetaObject::invokeMethod(context, [first] { first->resume({}); }, Qt::QueuedConnection);
    });
    Result result = co_await first->wait();
    if (result.error)
        std::rethrow_exception(result.error);
    if (!result.value)
        detail::abandonAside(job);
    co_return std::move(result.value);
}

} // namespace tallix
