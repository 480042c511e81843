#include "weatherrender/WeatherRenderThread.h"

#include "scene/OffscreenGLContext.h"
#include "scene/RenderQueue.h"
#include "weatherrender/WeatherGLRenderer.h"

#include <QCoreApplication>
#include <QOffscreenSurface>
#include <QPointer>
#include <QThread>

namespace tallix {

WeatherRenderThread::WeatherRenderThread(QObject* parent) : WeatherRenderThread(Options(), parent) {}

WeatherRenderThread::WeatherRenderThread(Options options, QObject* parent) : QObject(parent) {
    RenderQueue::Setup setup;
    setup.name = QStringLiteral("weather");
    setup.open = [this] { open(); };
    setup.close = [this] { close(); };
    setup.idleRelease = options.idleRelease;
    setup.clock = std::move(options.clock);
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
    std::lock_guard lock(m_mutex);
    return m_available;
}

QString WeatherRenderThread::unavailableReason() const {
    std::lock_guard lock(m_mutex);
    return m_reason;
}

QString WeatherRenderThread::rendererName() const {
    std::lock_guard lock(m_mutex);
    return m_rendererName;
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
    m_queue->post([this, frame, done = std::move(done)]() mutable {
        QImage image = m_renderer ? m_renderer->render(frame) : QImage();
        m_queue->answer([done = std::move(done), image = std::move(image)] { done(image); });
    });
}

void WeatherRenderThread::open() {
    std::optional<bool> probed;
    std::unique_ptr<QOffscreenSurface> guiSurface;
    {
        std::lock_guard lock(m_mutex);
        probed = m_available;
        guiSurface = std::move(m_guiSurface);
    }
    // A machine that gave no renderer at start is not asked again.
    if (probed == false)
        return;
    QString reason;
    m_gl = OffscreenGLContext::createWithSurface(
        [this](std::function<void()> call) { return m_queue->onMainThread(std::move(call)); }, guiSurface,
        &reason);
    {
        std::lock_guard lock(m_mutex);
        m_guiSurface = std::move(guiSurface);
    }
    if (m_gl) {
        m_renderer = std::make_unique<WeatherGLRenderer>(*m_gl);
        if (!m_renderer->isReady()) {
            reason = QStringLiteral("the weather shader did not compile: ") + m_renderer->error();
            m_renderer.reset();
        }
    }
    if (probed)
        return;
    const bool available = bool(m_renderer);
    {
        std::lock_guard lock(m_mutex);
        m_available = available;
        m_reason = reason;
        m_rendererName = m_gl ? m_gl->rendererName() : QString();
    }
    m_queue->answer([this, available] { emit availabilityKnown(available); });
}

void WeatherRenderThread::close() {
    m_renderer.reset();
    m_gl.reset();
}

} // namespace tallix
