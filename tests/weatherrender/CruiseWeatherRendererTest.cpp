// Frame admission around a stand-in thread: a third request pends, surplus requests collapse
// into one with the newest inputs, and a completion draws it once.
#include "weatherrender/CruiseWeatherRenderer.h"
#include "weatherrender/WeatherFrameSource.h"
#include "weatherrender/WeatherRenderThread.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

class FakeThread : public WeatherFrameSource {
  public:
    struct Job {
        WeatherFrame frame;
        std::function<void(QImage)> done;
    };
    QList<Job> jobs;
    void draw(const WeatherFrame& frame, std::function<void(QImage)> done) override {
        jobs.append({frame, std::move(done)});
    }
    void finish(int index) {
        Job job = jobs.takeAt(index);
        job.done(QImage(job.frame.resolution, QImage::Format_RGB32));
    }
};

WeatherFrame at(double time) {
    WeatherFrame frame;
    frame.resolution = QSize(8, 6);
    frame.time = time;
    return frame;
}

TEST(CruiseWeatherRenderer, SurplusRequestsCollapseIntoOneRedrawWithTheNewestInputs) {
    FakeThread thread;
    CruiseWeatherRenderer renderer(thread);
    QList<double> shown;
    QObject::connect(&renderer, &CruiseWeatherRenderer::frameReady, &renderer,
                     [&](const QImage&, const WeatherFrame& frame) { shown.append(frame.time); });
    renderer.request(at(1));
    renderer.request(at(2));
    renderer.request(at(3));
    renderer.request(at(4));
    ASSERT_EQ(thread.jobs.size(), 2) << "two frames in flight at most";
    EXPECT_TRUE(renderer.admission().pending());

    thread.finish(0);
    ASSERT_EQ(thread.jobs.size(), 2) << "one redraw follows the completion";
    EXPECT_EQ(thread.jobs.last().frame.time, 4) << "with the newest inputs";
    EXPECT_FALSE(renderer.admission().pending());

    thread.finish(0);
    thread.finish(0);
    EXPECT_TRUE(thread.jobs.isEmpty()) << "nothing more was asked";
    EXPECT_EQ(shown, (QList<double>{1, 2, 4}));
    EXPECT_EQ(renderer.admission().inFlight(), 0);
}

TEST(CruiseWeatherRenderer, AnAnswerAfterTheRendererWentIsDropped) {
    FakeThread thread;
    auto renderer = std::make_unique<CruiseWeatherRenderer>(thread);
    renderer->request(at(1));
    renderer.reset();
    thread.finish(0);
    SUCCEED();
}

TEST(WeatherRenderThread, NamesSoftwareRasterisers) {
    EXPECT_TRUE(WeatherRenderThread::isSoftwareRenderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(WeatherRenderThread::isSoftwareRenderer("softpipe"));
    EXPECT_TRUE(WeatherRenderThread::isSoftwareRenderer("Mesa swrast"));
    EXPECT_TRUE(WeatherRenderThread::isSoftwareRenderer("Google SwiftShader"));
    EXPECT_FALSE(WeatherRenderThread::isSoftwareRenderer("AMD Radeon RX 6600 (radeonsi)"));
    EXPECT_FALSE(WeatherRenderThread::isSoftwareRenderer(""));
}

} // namespace
