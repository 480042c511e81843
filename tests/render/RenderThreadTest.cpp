#include "RenderFixture.h"
#include "core/async/VirtualClock.h"
#include "scene/OffscreenGLContext.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>

namespace tallix::test {
namespace {

TEST(RenderThread, LeavesTheSurfaceToLaterAndGivesTheContextBackWhenIdle) {
    TALLIX_REQUIRE_RENDERER();
    auto clock = std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    std::atomic<int> releases = 0;
    std::atomic<QThread*> releasedOn = nullptr;
    RenderThread thread({std::chrono::minutes(1), clock, [&] {
                             releasedOn = QThread::currentThread();
                             ++releases;
                         }});
    // No event-loop turn yet: where the GUI thread must make the surface, it has not.
    EXPECT_FALSE(thread.hasGuiSurface());
    ASSERT_TRUE(spinUntil([&] { return thread.isAvailable().has_value(); }));
    ASSERT_TRUE(thread.isAvailable().value_or(false)) << thread.unavailableReason().toStdString();
    EXPECT_EQ(thread.hasGuiSurface(), !OffscreenGLContext::surfacesOnAnyThread());

    ASSERT_TRUE(spinUntil([&] { return clock->pendingCount() == 1; }));
    clock->advance(std::chrono::minutes(1));
    ASSERT_TRUE(spinUntil([&] { return !thread.holdsContext(); }));
    EXPECT_EQ(thread.contextsMade(), 1);
    ASSERT_TRUE(spinUntil([&] { return releases == 1; }));
    EXPECT_EQ(releasedOn.load(), thread.renderThread());

    std::optional<bool> drew;
    thread.post([&thread, &drew](RenderContext& context) {
        const bool ready = context.renderer && context.gl && context.renderer->isReady();
        thread.answer([&drew, ready] { drew = ready; });
    });
    ASSERT_TRUE(spinUntil([&] { return drew.has_value(); }));
    EXPECT_TRUE(*drew);
    EXPECT_EQ(thread.contextsMade(), 2);
    EXPECT_TRUE(thread.holdsContext());
}

} // namespace
} // namespace tallix::test
