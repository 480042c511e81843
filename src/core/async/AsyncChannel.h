#pragma once
// An unbounded stream of pushed values with any number of subscribers (the
// updates() streams). Each subscriber gets every value sent after it subscribed, in
// order; closing the channel ends every subscriber's loop once its buffered values
// are read. A channel that is destroyed closes itself.
//
//     auto sub = channel->subscribe();
//     while (auto value = co_await sub.next()) { ... }
//
// Main thread only. send() and close() resume waiting subscribers before returning.
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace tallix {

template <class T> class AsyncChannel {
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
        std::shared_ptr<Queue> queue;
        bool await_ready() const noexcept { return queue->closed || !queue->values.empty(); }
        void await_suspend(std::coroutine_handle<> h) { queue->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

  public:
    class Subscription {
      public:
        Subscription() = default;

        // The next value, or std::nullopt once the channel is closed and drained.
        QCoro::Task<std::optional<T>> next() const { return nextOf(m_queue); }

      private:
        friend class AsyncChannel;
        explicit Subscription(std::shared_ptr<Queue> queue) : m_queue(std::move(queue)) {}

        static QCoro::Task<std::optional<T>> nextOf(std::shared_ptr<Queue> queue) {
            if (!queue)
                co_return std::nullopt;
            while (queue->values.empty() && !queue->closed)
                co_await Wait{queue};
            if (queue->values.empty())
                co_return std::nullopt;
            std::optional<T> value(std::move(queue->values.front()));
            queue->values.pop_front();
            co_return value;
        }

        std::shared_ptr<Queue> m_queue;
    };

    AsyncChannel() = default;
    AsyncChannel(const AsyncChannel&) = delete;
    AsyncChannel& operator=(const AsyncChannel&) = delete;
    ~AsyncChannel() { close(); }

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

    bool isClosed() const { return m_closed; }

    Subscription subscribe() {
        auto queue = std::make_shared<Queue>();
        queue->closed = m_closed;
        if (!m_closed)
            m_queues.push_back(queue);
        return Subscription(std::move(queue));
    }

    // Subscribers still holding their subscription.
    int subscriberCount() const { return int(liveQueues().size()); }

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
};

} // namespace tallix
