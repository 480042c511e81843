#pragma once
// One render thread and context for the whole program, made by the first test that needs
// it; tests skip when the machine gives no OpenGL context.
#include "scene/RenderThread.h"
#include "scene/SceneRenderer.h"
#include "ships/ShipRenderService.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tallix::test {

ShipRenderService& sharedRenderService();

// Waits (turning the event loop) until the start-up probe has answered.
bool rendererAvailable();

// Runs `job` on the render thread with the renderer and waits for its result.
template <typename T> T onRenderThread(const std::function<T(RenderContext&)>& job) {
    std::optional<T> result;
    QEventLoop loop;
    QObject receiver;
    sharedRenderService().renderThread().post([&](RenderContext& context) {
        T value = job(context);
        QMetaObject::invokeMethod(
            &receiver,
            [&, value] {
                result = value;
                loop.quit();
            },
            Qt::QueuedConnection);
    });
    // A guard against a hung driver only; a render takes far less.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(result.has_value()) << "the render thread never answered";
    return result.value_or(T());
}

} // namespace tallix::test

#define TALLIX_REQUIRE_RENDERER()                                                                            \
    do {                                                                                                     \
        if (!::tallix::test::rendererAvailable())                                                            \
            GTEST_SKIP()                                                                                     \
                << "no OpenGL context: "                                                                     \
                << ::tallix::test::sharedRenderService().renderThread().unavailableReason().toStdString();   \
    } while (false)
