#include "weatherrender/WeatherRenderThread.h"

#include "scene/OffscreenGLContext.h"
#include "scene/RenderQueue.h"
#include "weatherrender/WeatherGLRenderer.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace tallix {

WeatherRenderThread::WeatherRenderThread(QObject* parent) : WeatherRenderThread(Options(), parent) {}

WeatherRenderThread::WeatherRenderThread(Options options, QObject* parent)
    : QObject(parent), m_clock(options.clock ? options.clock : Clock::live()),
      m_giveBack(options.giveBack ? std::move(options.giveBack) : giveBackFreedMemory) {
    RenderQueue::Setup setup;
    setup.name = QStringLiteral("weather");
    setup.open = [this] { open(); };
    setup.close = [this] { close(); };
    setup.idleRelease = options.idleRelease;
    setup.clock = m_clock;
    m_queue = std::make_unique<RenderQueue>(std::move(setup));
    m_queue->start();
}

WeatherRenderThread::~WeatherRenderThread() {
    // Joined while m_queue is still set: the thread's open() reaches it until it ends.
    m_queue->stop(std::chrono::milliseconds::max());
    m_queue.reset();
}

bool WeatherRenderThread::stop(std::chrono::milliseconds wait) {
    return m_queue->stop(wait);
}
namespace {

QPointer<WeatherRenderThread>& installedThread() {
    static QPointer<WeatherRenderThread> thread;
    return thread;
}

} // namespace

WeatherRenderThread* WeatherRenderThread::installed() {
    return installedThread();
}

void WeatherRenderThread::install(WeatherRenderThread* thread) {
    installedThread() = thread;
}

std::optional<bool> WeatherRenderThread::isAvailable() const {
    return m_probe.isAvailable();
}

QString WeatherRenderThread::unavailableReason() const {
    return m_probe.unavailableReason();
}

QString WeatherRenderThread::rendererName() const {
    return m_probe.rendererName();
}

bool WeatherRenderThread::isSoftware() const {
    return isSoftwareRenderer(rendererName());
}

bool WeatherRenderThread::isSoftwareRenderer(const QString& name) {
    for (const char* rasteriser : {"llvmpipe", "softpipe", "swrast", "SwiftShader"}) {
        if (name.contains(QLatin1String(rasteriser), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

int WeatherRenderThread::contextsMade() const {
    return m_queue->openCount();
}

bool WeatherRenderThread::holdsContext() const {
    return m_queue->isOpen();
}

void WeatherRenderThread::draw(const WeatherFrame& frame, std::function<void(QImage)> done) {
    const CruiseWeatherMix mix = frame.mix.value_or(
        CruiseWeatherMix(frame.transition.value_or(CruiseWeatherTransition::resting(frame.weather))));
    m_wantedSlot = int(std::max_element(mix.weights.begin(), mix.weights.end()) - mix.weights.begin());
    m_queue->post([this, frame, done = std::move(done)]() mutable {
        const int compiles = m_renderer ? m_renderer->compiles() : 0;
        QImage image = m_renderer ? m_renderer->render(frame) : QImage();
        m_queue->answer([done = std::move(done), image = std::move(image)] { done(image); });
        // A new weather's compiles (its build, then its fade's and its resting draws) each leave
        // megabytes of the compiler's memory freed in this thread's heap, and a weather gone for a
        // while takes its programs with it: either goes back to the system after the picture is
        // on its way.
        const bool compiled = m_renderer && m_renderer->compiles() != compiles;
        if (m_renderer && (m_renderer->dropIdlePrograms() > 0 || compiled))
            m_giveBack();
    });
}

void WeatherRenderThread::open() {
    m_probe.open(
        *m_queue, m_gl, m_renderer, QStringLiteral("weather"),
        [this](bool available) { emit availabilityKnown(available); },
        [this](OffscreenGLContext& gl) {
            WeatherGLRenderer::Options options;
            options.clock = m_clock;
            options.firstSlot = std::max(0, m_wantedSlot.load());
            return std::make_unique<WeatherGLRenderer>(gl, std::move(options));
        });
}

void WeatherRenderThread::close() {
    m_renderer.reset();
    m_gl.reset();
}

} // namespace tallix
