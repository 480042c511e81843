#include "core/async/CancelToken.h"

#include "AsyncTestSupport.h"

#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

#include <gtest/gtest.h>

#include <memory>

using tallix::CancelToken;

TEST(CancelToken, CopiesShareOneFlagAndCallbacksRunOnce) {
    CancelToken token;
    const CancelToken copy = token;
    QObject context;
    int calls = 0;
    token.onCancel(&context, [&] { ++calls; });
    EXPECT_FALSE(copy.isCancelled());

    copy.cancel();
    copy.cancel();
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(calls, 1);

    // Registered after the fact: runs at once, exactly once.
    int late = 0;
    const auto connection = token.onCancel(&context, [&] { ++late; });
    EXPECT_FALSE(bool(connection));
    token.cancel();
    EXPECT_EQ(late, 1);
}

TEST(CancelToken, CallbackDoesNotRunOnceItsContextIsGone) {
    CancelToken token;
    int calls = 0;
    {
        QObject context;
        token.onCancel(&context, [&] { ++calls; });
    }
    auto context = std::make_unique<QObject>();
    const auto connection = token.onCancel(context.get(), [&] { ++calls; });
    QObject::disconnect(connection);
    token.cancel();
    EXPECT_EQ(calls, 0);
}

TEST(CancelToken, ChildFollowsParentButNotTheOtherWay) {
    CancelToken parent;
    const CancelToken child = parent.child();
    const CancelToken grandchild = child.child();
    const CancelToken sibling = parent.child();

    QObject context;
    int grandchildCalls = 0;
    grandchild.onCancel(&context, [&] { ++grandchildCalls; });

    sibling.cancel();
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(child.isCancelled());

    parent.cancel();
    EXPECT_TRUE(child.isCancelled());
    EXPECT_TRUE(grandchild.isCancelled());
    EXPECT_EQ(grandchildCalls, 1);

    EXPECT_TRUE(parent.child().isCancelled());
}

TEST(CancelToken, DroppedChildLeavesParentUsable) {
    CancelToken parent;
    for (int i = 0; i < 100; ++i)
        (void)parent.child();
    parent.cancel();
    EXPECT_TRUE(parent.isCancelled());
}

TEST(CancelToken, CallbackMayDropEveryOtherHandle) {
    auto holder = std::make_unique<CancelToken>();
    QObject context;
    bool ran = false;
    holder->onCancel(&context, [&] {
        holder.reset();
        ran = true;
    });
    CancelToken(*holder).cancel();
    EXPECT_TRUE(ran);
}

TEST(CancelToken, CancelOnAPoolThreadRacingOnCancelLosesNoCallback) {
    // Each round a pool thread cancels while the main thread registers: the callback must
    // run exactly once whichever comes first.
    constexpr int rounds = 20000;
    QObject context;
    int calls = 0;
    for (int i = 0; i < rounds; ++i) {
        const CancelToken token;
        std::atomic<bool> go{false};
        QFuture<void> cancelling = QtConcurrent::run([token, &go] {
            while (!go.load())
                ;
            token.cancel();
        });
        go.store(true);
        token.onCancel(&context, [&calls] { ++calls; });
        cancelling.waitForFinished();
    }
    // Callbacks cancelled from the pool reach the context's thread through its event loop.
    tallix::test::spinUntil([&] { return calls >= rounds; });
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, rounds);
}
