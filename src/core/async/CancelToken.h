#pragma once
// A shared cancel flag. Every long operation takes one; cancelling it wakes sleeps,
// kills child processes and aborts replies started under it.
//
// Any thread may cancel, register and read. A callback runs exactly once: at once in
// onCancel() when the token is already cancelled, otherwise in its context's thread (through
// that thread's event loop when cancel() came from another thread).
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tallix {

namespace detail {
class CancelNotifier : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
  signals:
    void cancelled();
};
} // namespace detail

class CancelToken {
  public:
    CancelToken();

    // Idempotent; the first call runs every onCancel callback.
    void cancel() const;
    bool isCancelled() const;

    // Runs f when the token is cancelled, for as long as context lives. Runs f at once
    // (and returns an empty connection) when the token is already cancelled.
    QMetaObject::Connection onCancel(QObject* context, std::function<void()> f) const;

    // A token cancelled together with this one, that can also be cancelled on its own.
    CancelToken child() const;

    friend bool operator==(const CancelToken& a, const CancelToken& b) { return a.m_state == b.m_state; }

  private:
    struct State;
    explicit CancelToken(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    struct State {
        // Setting the flag and connecting a callback exclude each other, so no callback can
        // connect after the signal went out yet before it saw the flag.
        std::mutex lock;
        std::atomic<bool> cancelled{false};
        detail::CancelNotifier notifier;
    };
    std::shared_ptr<State> m_state;
};

} // namespace tallix
