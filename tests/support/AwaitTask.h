#pragma once
// Runs a coroutine to completion inside a test by spinning a nested event loop.
#include <qcoro/qcorotask.h>

namespace tallix::test {

template <typename T> T await(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }
inline void await(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

} // namespace tallix::test
