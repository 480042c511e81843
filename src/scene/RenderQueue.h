#pragma once
// The thread of a render service. Jobs run there one at a time in the order posted, with what
// they need (a GL context) opened before the first and given back after a while without work,
// then opened again by the next job. The main thread posts and never waits; answers come back
// to it through `answer`, and none comes after `stop`.
#include "core/async/Clock.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace tallix {

class RenderQueue : public QObject {
    Q_OBJECT
  public:
    using Job = std::function<void()>;

    struct Setup {
        // The thread's name.
        QString name;
        // On the thread, at start and again after a release: makes what the jobs use.
        std::function<void()> open;
        // On the thread, after `idleRelease` without work and before the thread ends.
        std::function<void()> close;
        // Zero keeps what `open` made for good.
        std::chrono::milliseconds idleRelease{0};
        std::shared_ptr<Clock> clock = Clock::live();
    };

    explicit RenderQueue(Setup setup, QObject* parent = nullptr);
    // Stops, however long the job under way takes.
    ~RenderQueue() override;

    // Main thread: starts the thread in a later turn of the event loop, once the interface has
    // shown its first frames (FirstFrameGate::afterStartup); it opens at once.
    void start();
    // Main thread. A job with a non-zero key takes the place of a queued one of the same key
    // that has not started (the newer inputs win, the older answer never comes).
    void post(Job job, std::uint64_t collapseKey = 0);
    // Any thread (normally a job): runs `answer` on the main thread, unless stop() comes first.
    void answer(std::function<void()> answer);
    // On the thread: runs `call` on the main thread (in a later turn of its loop) and waits for
    // it. False, without running it, when the queue stops first.
    bool onMainThread(std::function<void()> call);

    // Drops the queued jobs and every answer not yet delivered, lets the job under way end, and
    // waits at most `wait` for the thread to end. False when it still runs.
    bool stop(std::chrono::milliseconds wait);

    // The thread jobs run on.
    QThread* workerThread() const { return m_thread; }
    // How many times `open` has run (a release and a later job make it two).
    int openCount() const;
    // Whether what `open` made is held now.
    bool isOpen() const;

  private:
    struct Entry {
        Job job;
        std::uint64_t key = 0;
    };

    void run();
    void announceIdle(std::uint64_t taken);
    void idleSince(std::uint64_t taken);
    void release();

    Setup m_setup;
    QThread* m_thread = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_jobs;
    bool m_stopping = false;
    bool m_releaseAsked = false;
    bool m_open = false;
    int m_opens = 0;
    // Entries the thread has taken, against entries added (a collapse adds none): equal and
    // idle means nothing was posted since.
    std::uint64_t m_taken = 0;

    // Main thread only.
    std::uint64_t m_added = 0;
    bool m_stopped = false;
    std::unique_ptr<ClockTimer> m_idleTimer;
};

} // namespace tallix
