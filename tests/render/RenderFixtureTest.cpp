#include "RenderFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tallix::test {
namespace {

// Holds the render thread inside a job until the test lets it go.
struct RenderFixtureGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
};

TEST(RenderFixture, AJobPastItsBoundNeverWritesIntoWhatTheCallerFreed) {
    TALLIX_REQUIRE_RENDERER();
    auto gate = std::make_shared<RenderFixtureGate>();
    sharedRenderService().renderThread().post([gate](RenderContext&) {
        std::unique_lock lock(gate->mutex);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->open; });
    });
    {
        std::unique_lock lock(gate->mutex);
        gate->changed.wait(lock, [&] { return gate->entered; });
    }
    auto runs = std::make_shared<std::atomic<int>>(0);
    {
        // The thread is held: only the bound can end this wait.
        auto callersOwn = std::make_unique<int>(0);
        const std::optional<int> late = tryOnRenderThread<int>(
            [runs, written = callersOwn.get()](RenderContext&) {
                ++*runs;
                *written = 1;
                return 1;
            },
            std::chrono::milliseconds(1));
        EXPECT_FALSE(late.has_value());
    }
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    // Everything queued before this has run once it answers.
    EXPECT_EQ(onRenderThread<int>([](RenderContext&) { return 2; }), 2);
    EXPECT_EQ(runs->load(), 0);
}

} // namespace
} // namespace tallix::test
