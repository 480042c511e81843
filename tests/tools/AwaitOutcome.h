#pragma once
// Awaits a task in a test and hands back its value or its exception. (QCoro::waitFor
// never returns when the awaited task throws.)
#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>
#include <variant>
#include <qcoro/qcorotask.h>

namespace tallix::test {

template <class T> struct Awaited {
    // std::monostate stands for a void task's completion.
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
    std::exception_ptr error;

    // The thrown error as E, when it is one.
    template <class E> std::optional<E> errorAs() const {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

template <class T> Awaited<T> awaitOutcome(QCoro::Task<T> task) {
    Awaited<T> outcome;
    bool done = false;
    QEventLoop loop;
    auto runner = [](QCoro::Task<T> t, Awaited<T>& out, bool& finished, QEventLoop& l) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out.value.emplace();
            } else {
                out.value = co_await std::move(t);
            }
        } catch (...) {
            out.error = std::current_exception();
        }
        finished = true;
        l.quit();
    }(std::move(task), outcome, done, loop);
    if (!done)
        loop.exec();
    return outcome;
}

} // namespace tallix::test
