#pragma once
// One render thread and context for the whole program, made by the first test that needs
// it; tests skip when the machine gives no OpenGL context.
#include "scene/RenderThread.h"
#include "scene/SceneRenderer.h"
#include "ships/sprites/ShipRenderService.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tallix::test {

ShipRenderService& sharedRenderService();

// Waits (turning the event loop) until the start-up probe has answered.
bool rendererAvailable();

// Runs `job` on the render thread with the renderer and waits at most `bound` for its result.
// Nothing when the bound passed first; the job then never runs, or has ended before this
// returns, so it may refer to the caller's stack.
template <typename T>
std::optional<T> tryOnRenderThread(std::function<T(RenderContext&)> job, std::chrono::milliseconds bound) {
    // What the job touches lives as long as the job, not the caller.
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        bool started = false;
        bool finished = false;
        bool abandoned = false;
        std::optional<T> result;
    };
    auto shared = std::make_shared<Shared>();
    QEventLoop loop;
    RenderThread& thread = sharedRenderService().renderThread();
    thread.post(
        [shared, job = std::move(job), &thread, loop = QPointer<QEventLoop>(&loop)](RenderContext& context) {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->abandoned)
                    return;
                shared->started = true;
            }
            std::optional<T> value(job(context));
            {
                std::lock_guard lock(shared->mutex);
                shared->result = std::move(value);
                shared->finished = true;
            }
            shared->ended.notify_all();
            // The loop is read on the main thread only.
            thread.answer([loop] {
                if (loop)
                    loop->quit();
            });
        });
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    std::unique_lock lock(shared->mutex);
    if (!shared->finished) {
        lock.unlock();
        loop.exec();
        lock.lock();
    }
    if (!shared->started)
        shared->abandoned = true;
    else
        shared->ended.wait(lock, [&] { return shared->finished; });
    return shared->finished ? std::move(shared->result) : std::nullopt;
}

// Runs `job` on the render thread with the renderer and waits for its result.
template <typename T> T onRenderThread(std::function<T(RenderContext&)> job) {
    // A guard against a hung driver only; a render takes far less.
    std::optional<T> result = tryOnRenderThread<T>(std::move(job), std::chrono::minutes(2));
    EXPECT_TRUE(result.has_value()) << "the render thread never answered";
    return result ? std::move(*result) : T();
}

} // namespace tallix::test

#define TALLIX_REQUIRE_RENDERER()                                                                            \
    do {                                                                                                     \
        if (!::tallix::test::rendererAvailable())                                                            \
            GTEST_SKIP()                                                                                     \
                << "no OpenGL context: "                                                                     \
                << ::tallix::test::sharedRenderService().renderThread().unavailableReason().toStdString();   \
    } while (false)
