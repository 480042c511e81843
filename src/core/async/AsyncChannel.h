#pragma once
// An unbounded stream of pushed values with any number of subscribers (the
// updates() streams). Each subscriber gets every value sent after it subscribed, in
// order; closing the channel ends every subscriber's loop once its buffered values
// are read.
//
//     auto sub = channel->subscribe();
//     while (auto value = co_await sub.next()) { ... }
//
// A channel made by create() lives while a handle to it or a subscription is held, so a
// consumer may keep only its subscription. A producer that should stop when nobody
// listens holds the channel weakly and ends with abandoned().
//
// The rule for every owner: close the channel yourself, and from a destructor (or code
// that may run inside one) only with closeLater(), as pending requests are failed from a
// queued call. close() resumes subscribers right there, and a subscriber may call back into
// an owner that is half destroyed. A subscription keeps the channel, so it never closes by
// going away while anyone listens.
//
// Main thread only. send() and close() resume waiting subscribers before returning.
#include "core/async/CancelToken.h"

#include <QCoreApplication>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace tallix {

template <class T> class AsyncChannel : public std::enable_shared_from_this<AsyncChannel<T>> {
    struct Queue {
        std::deque<T> values;
        std::deque<std::coroutine_handle<>> waiters;
        bool closed = false;

        void wakeOne() {
            if (waiters.empty())
                return;
            const auto h = waiters.front();
            waiters.pop_front();
            h.resume();
        }
    };

    struct Wait {
        Wait(std::shared_ptr<Queue> q, CancelToken t) : queue(std::move(q)), token(std::move(t)) {}

        std::shared_ptr<Queue> queue;
        CancelToken token;
        QObject context; // the cancel connection ends with the wait

        bool await_ready() const noexcept {
            return queue->closed || !queue->values.empty() || token.isCancelled();
        }
        void await_suspend(std::coroutine_handle<> h) {
            queue->waiters.push_back(h);
            // Last: onCancel may resume (and so end) the coroutine right here.
            token.onCancel(&context, [q = queue, h] {
                const auto it = std::find(q->waiters.begin(), q->waiters.end(), h);
                if (it == q->waiters.end())
                    return;
                q->waiters.erase(it);
                h.resume();
            });
        }
        void await_resume() const noexcept {}
    };

  public:
    class Subscription {
      public:
        Subscription() = default;

        // The next value, or std::nullopt once the channel is closed and drained, or once
        // token is cancelled (values still buffered then wait for the next call).
        QCoro::Task<std::optional<T>> next(CancelToken token = {}) const {
            return nextOf(m_queue, std::move(token));
        }

      private:
        friend class AsyncChannel;
        Subscription(std::shared_ptr<Queue> queue, std::shared_ptr<const AsyncChannel> channel)
            : m_queue(std::move(queue)), m_channel(std::move(channel)) {}

        static QCoro::Task<std::optional<T>> nextOf(std::shared_ptr<Queue> queue, CancelToken token) {
            if (!queue)
                co_return std::nullopt;
            while (queue->values.empty() && !queue->closed && !token.isCancelled())
                co_await Wait(queue, token);
            if (queue->values.empty() || token.isCancelled())
                co_return std::nullopt;
            std::optional<T> value(std::move(queue->values.front()));
            queue->values.pop_front();
            co_return value;
        }

        std::shared_ptr<Queue> m_queue;
        std::shared_ptr<const AsyncChannel> m_channel;
    };

    AsyncChannel() = default;
    AsyncChannel(const AsyncChannel&) = delete;
    AsyncChannel& operator=(const AsyncChannel&) = delete;
    ~AsyncChannel() {
        close(); // reaches subscribers only of a channel not made by create()
        // Queued: the producer resumed by it must not run inside whatever dropped the channel.
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [token = m_abandoned] { token.cancel(); }, Qt::QueuedConnection);
        else
            m_abandoned.cancel();
    }

    static std::shared_ptr<AsyncChannel> create() { return std::make_shared<AsyncChannel>(); }

    // Ignored once closed.
    void send(T value) {
        if (m_closed)
            return;
        // Queue everywhere first: a woken subscriber may send, subscribe or close.
        std::erase_if(m_queues, [](const std::weak_ptr<Queue>& weak) { return weak.expired(); });
        std::vector<std::shared_ptr<Queue>> live = liveQueues();
        for (std::size_t i = 0; i < live.size(); ++i) {
            if (i + 1 == live.size())
                live[i]->values.push_back(std::move(value));
            else
                live[i]->values.push_back(value);
        }
        for (const auto& queue : live)
            queue->wakeOne();
    }

    void close() {
        if (m_closed)
            return;
        m_closed = true;
        std::vector<std::shared_ptr<Queue>> live = liveQueues();
        m_queues.clear();
        for (const auto& queue : live)
            queue->closed = true;
        for (const auto& queue : live) {
            while (!queue->waiters.empty())
                queue->wakeOne();
        }
    }

    // Closes from the event loop, for owners being destroyed (see the rule above).
    void closeLater() {
        auto* app = QCoreApplication::instance();
        const auto self = this->weak_from_this().lock();
        if (!app || !self) {
            close();
            return;
        }
        QMetaObject::invokeMethod(app, [self] { self->close(); }, Qt::QueuedConnection);
    }

    bool isClosed() const { return m_closed; }

    Subscription subscribe() {
        auto queue = std::make_shared<Queue>();
        queue->closed = m_closed;
        if (!m_closed)
            m_queues.push_back(queue);
        return Subscription(std::move(queue), this->weak_from_this().lock());
    }

    // Subscribers still holding their subscription.
    int subscriberCount() const { return int(liveQueues().size()); }

    // Cancelled soon after the channel is gone: no handle and no subscription is left.
    CancelToken abandoned() const { return m_abandoned; }

  private:
    std::vector<std::shared_ptr<Queue>> liveQueues() const {
        std::vector<std::shared_ptr<Queue>> live;
        live.reserve(m_queues.size());
        for (const auto& weak : m_queues) {
            if (auto queue = weak.lock())
                live.push_back(std::move(queue));
        }
        return live;
    }

    std::vector<std::weak_ptr<Queue>> m_queues;
    bool m_closed = false;
    CancelToken m_abandoned;
};

} // namespace tallix
