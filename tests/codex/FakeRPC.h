#pragma once
// A Codex app-server connection played by a test.
#include "CodexPayloadFixtures.h"

#include "core/async/AsyncChannel.h"
#include "core/codex/JSONRPCError.h"
#include "core/codex/RPCRequesting.h"
#include "core/json/JSONValue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

namespace tallix::test {

// A connection played by the test: answers come from a function, requests of one method
// can be held until released, and notifications are pushed by hand.
class FakeRPC final : public RPCRequesting {
  public:
    QStringList calls; // "start", "stop", or the method of a request or notification
    QList<JSONValue> params;
    // A signed-in account with two limits; an empty object for everything else.
    std::function<JSONValue(const QString&)> answer = [](const QString& method) {
        if (method == "account/read")
            return parsed(fixtures::kAccountSignedIn);
        if (method == "account/rateLimits/read")
            return parsed(fixtures::kRateLimitsReadTwoLimits);
        return JSONValue(JSONValue::Object{});
    };
    QString heldMethod;
    // Runs inside stop(), before it ends: lets a test act while a stop is under way.
    std::function<void()> duringStop;
    bool started = false;
    std::shared_ptr<AsyncChannel<JSONRPCNotification>> channel = AsyncChannel<JSONRPCNotification>::create();

    QCoro::Task<void> start() override {
        calls.append("start");
        started = true;
        co_return;
    }
    QCoro::Task<JSONValue> request(QString method, JSONValue p) override {
        calls.append(method);
        params.append(p);
        if (!started)
            throw JSONRPCError::disconnected();
        if (method == heldMethod) {
            auto gate = m_gate; // a stop replaces the gate after failing it
            auto sub = gate->subscribe();
            const auto released = co_await sub.next();
            if (!released || !*released)
                throw JSONRPCError::disconnected();
        }
        co_return answer(method);
    }
    QCoro::Task<void> notify(QString method, JSONValue p) override {
        calls.append(method);
        params.append(p);
        if (!started)
            throw JSONRPCError::disconnected();
        co_return;
    }
    AsyncChannel<JSONRPCNotification>::Subscription notifications() override { return channel->subscribe(); }
    QCoro::Task<void> stop() override {
        calls.append("stop");
        started = false;
        std::exchange(m_gate, AsyncChannel<bool>::create())->send(false);
        std::exchange(channel, AsyncChannel<JSONRPCNotification>::create())->close();
        if (auto hook = std::exchange(duringStop, {}))
            hook();
        co_return;
    }

    // The child exits by itself: held requests fail, the stream ends, nothing is logged.
    void die() {
        started = false;
        std::exchange(m_gate, AsyncChannel<bool>::create())->send(false);
        std::exchange(channel, AsyncChannel<JSONRPCNotification>::create())->close();
    }
    void release() { m_gate->send(true); }
    // A rate-limit push with these params.
    void push(const char* params) { channel->send({"account/rateLimits/updated", parsed(params)}); }

  private:
    static JSONValue parsed(const char* text) {
        return JSONValue::parse(QByteArray(text)).value_or(JSONValue());
    }

    std::shared_ptr<AsyncChannel<bool>> m_gate = AsyncChannel<bool>::create();
};

} // namespace tallix::test
