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

TEST(AsyncChannel, DestroyedChannelEndsWaitingSubscribers) {
    auto channel = AsyncChannel<int>::create();
    bool ended = false;
    auto task = [](AsyncChannel<int>::Subscription sub, bool* e) -> QCoro::Task<void> {
        while (co_await sub.next()) {
        }
        *e = true;
    }(channel->subscribe(), &ended);
    channel.reset();
    EXPECT_TRUE(ended);
}
