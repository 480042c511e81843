#include "core/async/AsyncChannel.h"

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

using tallix::AsyncChannel;

namespace {

using Channel = AsyncChannel<QString>;

// Reads until the channel ends; the subscription is taken before the first await.
QCoro::Task<void> reader(Channel::Subscription sub, QList<QString>* got, bool* ended) {
    while (auto value = co_await sub.next())
        got->append(*value);
    *ended = true;
}

} // namespace

TEST(AsyncChannel, FansOutValuesSentAfterSubscribingAndCloseEndsEveryLoop) {
    auto channel = Channel::create();
    channel->send(QStringLiteral("before anyone"));

    QList<QString> a, b, late;
    bool aEnded = false, bEnded = false, lateEnded = false;
    auto ta = reader(channel->subscribe(), &a, &aEnded);
    auto tb = reader(channel->subscribe(), &b, &bEnded);
    channel->send(QStringLiteral("one"));
    channel->send(QStringLiteral("two"));
    auto tl = reader(channel->subscribe(), &late, &lateEnded);
    channel->send(QStringLiteral("three"));

    EXPECT_EQ(a, (QList<QString>{"one", "two", "three"}));
    EXPECT_EQ(b, a);
    EXPECT_EQ(late, (QList<QString>{"three"}));
    EXPECT_FALSE(aEnded || bEnded || lateEnded);

    channel->close();
    EXPECT_TRUE(channel->isClosed());
    EXPECT_TRUE(aEnded && bEnded && lateEnded);
    EXPECT_TRUE(ta.isReady() && tb.isReady() && tl.isReady());

    channel->send(QStringLiteral("after close"));
    EXPECT_EQ(a.size(), 3);
}

TEST(AsyncChannel, BuffersForASlowSubscriberAndDrainsBeforeEnding) {
    auto channel = Channel::create();
    auto sub = channel->subscribe();
    for (int i = 0; i < 1000; ++i)
        channel->send(QString::number(i));
    channel->close();

    QList<QString> got;
    bool ended = false;
    tallix::test::awaitOrThrow(reader(sub, &got, &ended));
    ASSERT_EQ(got.size(), 1000);
    EXPECT_EQ(got.first(), "0");
    EXPECT_EQ(got.last(), "999");
    EXPECT_TRUE(ended);

    // Subscribing to a closed channel ends at once.
    EXPECT_EQ(tallix::test::awaitOrThrow(channel->subscribe().next()), std::nullopt);
    EXPECT_EQ(tallix::test::awaitOrThrow(Channel::Subscription().next()), std::nullopt);
}

TEST(AsyncChannel, SubscriberMaySendAndUnsubscribeWhileBeingResumed) {
    auto channel = Channel::create();
    QList<QString> echoes;
    // Echoes each value once, from inside the send that delivered it.
    auto echo = [](Channel::Subscription sub, std::shared_ptr<Channel> ch,
                   QList<QString>* out) -> QCoro::Task<void> {
        while (auto v = co_await sub.next()) {
            out->append(*v);
            if (!v->startsWith(QLatin1String("echo")))
                ch->send(QStringLiteral("echo ") + *v);
        }
    }(channel->subscribe(), channel, &echoes);

    QList<QString> once;
    std::optional<QCoro::Task<void>> single = [](Channel::Subscription sub,
                                                 QList<QString>* out) -> QCoro::Task<void> {
        if (auto v = co_await sub.next())
            out->append(*v);
    }(channel->subscribe(), &once);
    EXPECT_EQ(channel->subscriberCount(), 2);

    channel->send(QStringLiteral("a"));
    EXPECT_EQ(echoes, (QList<QString>{"a", "echo a"}));
    EXPECT_EQ(once, (QList<QString>{"a"}));
    EXPECT_TRUE(single->isReady());
    single.reset();
    EXPECT_EQ(channel->subscriberCount(), 1);

    channel->close();
    EXPECT_TRUE(echo.isReady());
}

TEST(AsyncChannel, AChannelNotMadeByCreateEndsWaitingSubscribersWhenDestroyed) {
    auto channel = std::make_unique<AsyncChannel<int>>();
    bool ended = false;
    auto task = [](AsyncChannel<int>::Subscription sub, bool* e) -> QCoro::Task<void> {
        while (co_await sub.next()) {
        }
        *e = true;
    }(channel->subscribe(), &ended);
    channel.reset();
    EXPECT_TRUE(ended);
}

TEST(AsyncChannel, ASubscriptionKeepsItsChannelAndTheLastOneGoneAbandonsIt) {
    // The producer holds the channel weakly; the consumer keeps only its subscription.
    std::weak_ptr<Channel> producer;
    QList<QString> got;
    bool ended = false;
    std::optional<QCoro::Task<void>> consumer;
    {
        auto channel = Channel::create();
        producer = channel;
        consumer.emplace(reader(channel->subscribe(), &got, &ended));
    }
    const tallix::CancelToken abandoned = producer.lock()->abandoned();
    producer.lock()->send(QStringLiteral("kept"));
    EXPECT_EQ(got, QList<QString>{"kept"});
    EXPECT_FALSE(ended);

    producer.lock()->close();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(producer.expired()); // the finished reader still holds its subscription
    consumer.reset();
    EXPECT_TRUE(producer.expired());
    // Told through the event loop, never inside whatever dropped the channel.
    EXPECT_FALSE(abandoned.isCancelled());
    ASSERT_TRUE(tallix::test::spinUntil([&] { return abandoned.isCancelled(); }));
}

TEST(AsyncChannel, CancellingTheTokenOfAWaitingNextEndsOnlyThatWait) {
    auto channel = Channel::create();
    auto sub = channel->subscribe();
    auto other = channel->subscribe();
    tallix::CancelToken token;
    std::optional<std::optional<QString>> first;
    auto waiting = [](Channel::Subscription s, tallix::CancelToken t,
                      std::optional<std::optional<QString>>* out) -> QCoro::Task<void> {
        *out = co_await s.next(t);
    }(sub, token, &first);
    QList<QString> otherGot;
    bool otherEnded = false;
    auto otherReader = reader(other, &otherGot, &otherEnded);

    token.cancel();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, std::nullopt);
    EXPECT_EQ(channel->subscriberCount(), 2);

    // Values sent later wait for the next read; the other subscriber is untouched.
    channel->send(QStringLiteral("a"));
    EXPECT_EQ(otherGot, QList<QString>{"a"});
    EXPECT_EQ(tallix::test::awaitOrThrow(sub.next()), std::optional<QString>("a"));
    // An already cancelled token answers at once, even with a value buffered.
    channel->send(QStringLiteral("b"));
    EXPECT_EQ(tallix::test::awaitOrThrow(sub.next(token)), std::nullopt);
    EXPECT_EQ(tallix::test::awaitOrThrow(sub.next()), std::optional<QString>("b"));
    channel->close();
    EXPECT_TRUE(otherEnded);
}
