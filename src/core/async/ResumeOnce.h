#pragma once
// A one-shot hand-over between racing tasks: whichever calls resume() first
// delivers its value to the waiter; every later call does nothing.
//
// Safe to resume from any thread: the waiter always continues on the thread it
// suspended on, through that thread's event loop when the resume comes from elsewhere.
#include <QAbstractEventDispatcher>
#include <QMetaObject>
#include <QThread>

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>

namespace tallix {

template <class T> class ResumeOnce : public std::enable_shared_from_this<ResumeOnce<T>> {
  public:
    static std::shared_ptr<ResumeOnce> make() { return std::shared_ptr<ResumeOnce>(new ResumeOnce()); }

    // Returns true when this call delivered the value.
    bool resume(T value) {
        std::coroutine_handle<> waiter;
        QThread* waiterThread = nullptr;
        {
            std::lock_guard lock(m_lock);
            if (m_delivered)
                return false;
            m_delivered = true;
            m_value = std::move(value);
            waiter = std::exchange(m_waiter, {});
            waiterThread = m_waiterThread;
        }
        if (!waiter)
            return true; // the value waits for the await
        if (waiterThread == QThread::currentThread()) {
            waiter.resume();
        } else if (auto* dispatcher = QAbstractEventDispatcher::instance(waiterThread)) {
            // Keep this object alive until the waiter has taken the value.
            QMetaObject::invokeMethod(
                dispatcher, [waiter, self = this->shared_from_this()] { waiter.resume(); },
                Qt::QueuedConnection);
        }
        return true;
    }

    // Awaits the first value. Await once.
    auto wait() {
        struct Awaiter {
            ResumeOnce* once;
            bool await_ready() const noexcept { return false; }
            bool await_suspend(std::coroutine_handle<> handle) {
                std::lock_guard lock(once->m_lock);
                if (once->m_delivered)
                    return false;
                once->m_waiter = handle;
                once->m_waiterThread = QThread::currentThread();
                return true;
            }
            T await_resume() {
                std::lock_guard lock(once->m_lock);
                return std::move(*once->m_value);
            }
        };
        return Awaiter{this};
    }

  private:
    ResumeOnce() = default;

    std::mutex m_lock;
    bool m_delivered = false;
    std::optional<T> m_value;
    std::coroutine_handle<> m_waiter;
    QThread* m_waiterThread = nullptr;
};

} // namespace tallix
