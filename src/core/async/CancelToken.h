#pragma once
// A shared cancel flag. Every long operation takes one; cancelling it wakes sleeps,
// kills child processes and aborts replies started under it.
//
// cancel() and onCancel() belong to the main thread; isCancelled() may be read from
// any thread (pool work polls it).
#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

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
        std::atomic<bool> cancelled{false};
        detail::CancelNotifier notifier;
    };
    std::shared_ptr<State> m_state;
};

} // namespace tallix
