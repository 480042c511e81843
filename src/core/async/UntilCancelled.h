#pragma once
// Awaits an operation only for as long as a token is not cancelled: at the cancel the awaiter
// goes on with nothing (in the next turn of its event loop, never inside the cancel), while the
// operation runs on to its own end and what it gives is dropped. For a wait that a bound must
// end even where no cancel reaches: a system call stuck on a file system that stopped answering.
// The operation must hold nothing the awaiter frees.
#include "core/async/CancelToken.h"
#include "core/async/Detached.h"
#include "core/async/ResumeOnce.h"
#include "core/async/SharedTask.h"

#include <QObject>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tallix {

// What the operation gave (std::monostate for nothing), or nothing once the token was cancelled.
template <class T>
using UntilCancelled = std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>>;

namespace detail {

template <class T> struct Handed {
    UntilCancelled<T> value;
    std::exception_ptr error;
};

template <class T>
QCoro::Task<void> handOver(SharedTask<T> task, std::shared_ptr<ResumeOnce<Handed<T>>> first) {
    Handed<T> handed;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task.result();
            handed.value.emplace();
        } else {
            handed.value.emplace(co_await task.result());
        }
    } catch (...) {
        handed.error = std::current_exception();
    }
    first->resume(std::move(handed));
}

} // namespace detail

template <class T> QCoro::Task<UntilCancelled<T>> untilCancelled(SharedTask<T> task, CancelToken token) {
    if (token.isCancelled() && !task.isFinished())
        co_return std::nullopt;
    const auto first = ResumeOnce<detail::Handed<T>>::make();
    runDetached(detail::handOver(task, first), "waiting for an operation");
    QObject context;
    token.onCancel(&context, [first, context = &context] {
        QMetaObject::invokeMethod(context, [first] { first->resume({}); }, Qt::QueuedConnection);
    });
    detail::Handed<T> handed = co_await first->wait();
    if (handed.error)
        std::rethrow_exception(handed.error);
    co_return std::move(handed.value);
}

template <class T> QCoro::Task<UntilCancelled<T>> untilCancelled(QCoro::Task<T> task, CancelToken token) {
    return untilCancelled(SharedTask<T>(std::move(task)), std::move(token));
}

} // namespace tallix
