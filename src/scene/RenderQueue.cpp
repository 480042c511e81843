#include "scene/RenderQueue.h"

#include "core/async/FreedMemory.h"
#include "scene/FirstFrameGate.h"

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace tallix {

RenderQueue::RenderQueue(Setup setup, QObject* parent) : QObject(parent), m_setup(std::move(setup)) {
    if (!m_setup.clock)
        m_setup.clock = Clock::live();
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(m_setup.name);
}

void RenderQueue::start() {
    // The driver's first load takes the loader's locks for a quarter of a second and more; the
    // main thread loads plugins while it builds the interface and starts pool threads while it
    // paints, so the thread starts with the event loop and after the first frames.
    FirstFrameGate::afterStartup(this, [this] {
        if (!m_stopped)
            m_thread->start();
    });
}

RenderQueue::~RenderQueue() {
    stop(std::chrono::milliseconds::max());
    delete m_thread;
}

void RenderQueue::post(Job job, std::uint64_t collapseKey) {
    m_idleTimer.reset();
    Job replaced;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        auto same = collapseKey == 0
                        ? m_jobs.end()
                        : std::find_if(m_jobs.begin(), m_jobs.end(),
                                       [collapseKey](const Entry& e) { return e.key == collapseKey; });
        if (same != m_jobs.end()) {
            replaced = std::exchange(same->job, std::move(job));
        } else {
            m_jobs.push_back({std::move(job), collapseKey});
            ++m_added;
        }
    }
    m_wake.notify_all();
}

void RenderQueue::answer(std::function<void()> answer) {
    QMetaObject::invokeMethod(
        this,
        [this, answer = std::move(answer)] {
            if (!m_stopped)
                answer();
        },
        Qt::QueuedConnection);
}

bool RenderQueue::onMainThread(std::function<void()> call) {
    auto done = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        this,
        [this, done, call = std::move(call)] {
            if (m_stopped)
                return;
            call();
            {
                std::lock_guard lock(m_mutex);
                *done = true;
            }
            m_wake.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [&] { return *done || m_stopping; });
    return *done;
}

bool RenderQueue::stop(std::chrono::milliseconds wait) {
    m_stopped = true;
    m_idleTimer.reset();
    std::deque<Entry> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_jobs);
    }
    m_wake.notify_all();
    dropped.clear();
    if (wait == std::chrono::milliseconds::max())
        return m_thread->wait();
    return m_thread->wait(QDeadlineTimer(wait.count()));
}

int RenderQueue::openCount() const {
    std::lock_guard lock(m_mutex);
    return m_opens;
}

bool RenderQueue::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_open;
}

void RenderQueue::run() {
    // Below the main thread, and so are the rasteriser threads a GL driver starts from here
    // (they inherit it): on a busy machine the interface keeps its turns.
    setpriority(PRIO_PROCESS, pid_t(gettid()), 5);
    auto open = [this] {
        if (m_setup.open)
            m_setup.open();
        std::lock_guard lock(m_mutex);
        m_open = true;
        ++m_opens;
    };
    auto close = [this] {
        if (m_setup.close)
            m_setup.close();
        {
            std::lock_guard lock(m_mutex);
            m_open = false;
        }
        // What the context's threads and caches freed goes back to the system, not to the
        // allocator's free lists, nor to the top of this thread's arena.
        giveBackFreedMemory();
    };
    // Compiling shaders leaves tens of megabytes freed but kept in this thread's malloc arena:
    // they go back once the start-up is over, and once more after the first job, whose draws
    // compile the shader variants.
    bool trimAfterJob = true;
    open();
    giveBackFreedMemory();
    announceIdle(0);
    while (true) {
        Job job;
        bool opened = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty() || m_releaseAsked; });
            if (m_stopping)
                break;
            if (m_jobs.empty()) {
                m_releaseAsked = false;
                if (!m_open)
                    continue;
                lock.unlock();
                close();
                continue;
            }
            m_releaseAsked = false;
            job = std::move(m_jobs.front().job);
            m_jobs.pop_front();
            ++m_taken;
            opened = m_open;
        }
        if (!opened) {
            open();
            trimAfterJob = true;
        }
        job();
        job = nullptr;
        if (std::exchange(trimAfterJob, false))
            giveBackFreedMemory();
        std::uint64_t taken = 0;
        {
            std::lock_guard lock(m_mutex);
            if (!m_jobs.empty() || m_stopping)
                continue;
            taken = m_taken;
        }
        announceIdle(taken);
    }
    bool wasOpen = false;
    {
        std::lock_guard lock(m_mutex);
        wasOpen = m_open;
    }
    if (wasOpen)
        close();
}

void RenderQueue::announceIdle(std::uint64_t taken) {
    if (m_setup.idleRelease <= std::chrono::milliseconds::zero())
        return;
    QMetaObject::invokeMethod(this, [this, taken] { idleSince(taken); }, Qt::QueuedConnection);
}

void RenderQueue::idleSince(std::uint64_t taken) {
    // A job posted since the thread fell idle starts a new wait when it is done.
    if (m_stopped || taken != m_added)
        return;
    m_idleTimer = m_setup.clock->startTimer(m_setup.idleRelease, false, this, [this] { release(); });
}

void RenderQueue::release() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_jobs.empty() || !m_open)
            return;
        m_releaseAsked = true;
    }
    m_wake.notify_all();
}

} // namespace tallix
