#pragma once
// Awaited on the main thread: resumes from its event loop, after every event posted before it
// (a view's queued look at what was just published, say). Without an application, at once.
#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>

namespace tallix {

struct NextTurn {
    bool await_ready() const noexcept { return QCoreApplication::instance() == nullptr; }
    void await_suspend(std::coroutine_handle<> waiting) const {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

inline NextTurn nextTurn() {
    return {};
}

} // namespace tallix
