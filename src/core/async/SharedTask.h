#pragma once
// One in-flight operation that several callers await (joining a refresh already
// running). The wrapped task runs once; every awaiter, before or after it finishes,
// gets a copy of the same value or the same exception.
//
// The handle is cheap to copy. The operation keeps running when every handle is
// gone (its result is then dropped), as a started coroutine cannot be abandoned.
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace tallix {

template <class T> class SharedTask {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State {
        bool finished = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct Wait {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->finished; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

  public:
    // An empty handle: isValid() is false; result() must not be awaited.
    SharedTask() = default;

    explicit SharedTask(QCoro::Task<T> task) : m_state(std::make_shared<State>()) {
        // The driver owns the task and the state until the task ends.
        drive(std::move(task), m_state);
    }

    QCoro::Task<T> result() const { return resultOf(m_state); }

    bool isFinished() const { return m_state && m_state->finished; }

    // The value of a task that has finished without an exception, for a caller that must not
    // wait; null before that, or after an exception.
    const Stored* finishedValue() const {
        return isFinished() && !m_state->error ? &*m_state->value : nullptr;
    }
    bool isValid() const { return m_state != nullptr; }

    friend bool operator==(const SharedTask& a, const SharedTask& b) { return a.m_state == b.m_state; }

  private:
    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<State> state) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
                state->value.emplace();
            } else {
                state->value.emplace(co_await task);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finished = true;
        // Awaiters may await this task again or start a new one while being resumed.
        const std::vector<std::coroutine_handle<>> waiters = std::move(state->waiters);
        state->waiters.clear();
        for (const auto h : waiters)
            h.resume();
    }

    static QCoro::Task<T> resultOf(std::shared_ptr<State> state) {
        Q_ASSERT(state);
        co_await Wait{state};
        if (state->error)
            std::rethrow_exception(state->error);
        // A copy per awaiter: QCoro 0.8 moves out of a co_returned lvalue.
        if constexpr (!std::is_void_v<T>)
            co_return T(*state->value);
    }

    std::shared_ptr<State> m_state;
};

// An operation that callers join while it runs (a start, a handshake): the first caller
// starts it, everyone arriving before it ends awaits that same run, and a caller after it
// ended starts a new one. The owner keeps it as a member:
//
//     QCoro::Task<void> start() { return m_starting.join([this] { return launch(); }); }
//
// The task join() returns does not touch the owner, so it may outlive it.
template <class T> class JoinableTask {
  public:
    template <class Start> QCoro::Task<T> join(Start&& start) {
        if (!isRunning())
            m_running = SharedTask<T>(std::forward<Start>(start)());
        return m_running.result();
    }

    bool isRunning() const { return m_running.isValid() && !m_running.isFinished(); }

  private:
    SharedTask<T> m_running;
};

} // namespace tallix
