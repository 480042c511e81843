#include "core/async/CancelToken.h"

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
