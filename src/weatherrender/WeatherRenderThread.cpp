#include "weatherrender/WeatherRenderThread.h"

#include "scene/OffscreenGLContext.h"
#include "weatherrender/WeatherGLRenderer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QOffscreenSurface>
#include <QPointer>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

namespace tallix {

WeatherRenderThread::WeatherRenderThread(QObject* parent)
    : QObject(parent), m_surface(OffscreenGLContext::makeSurface()) {
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("weather"));
    m_thread->start();
}

WeatherRenderThread::~WeatherRenderThread() {
    stop(std::chrono::milliseconds::max());
    delete m_thread;
}

bool WeatherRenderThread::stop(std::chrono::milliseconds wait) {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    if (wait == std::chrono::milliseconds::max())
        return m_thread->wait();
    return m_thread->wait(QDeadlineTimer(wait.count()));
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

void WeatherRenderThread::draw(const WeatherFrame& frame, std::function<void(QImage)> done) {
    auto job = [this, frame, done = std::move(done)]() mutable {
        QImage image = m_renderer ? m_renderer->render(frame) : QImage();
        QMetaObject::invokeMethod(
            this, [done = std::move(done), image = std::move(image)] { done(image); }, Qt::QueuedConnection);
    };
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void WeatherRenderThread::run() {
    // Below the main thread, as the scene thread: the interface keeps its turns.
    setpriority(PRIO_PROCESS, pid_t(gettid()), 5);
    QString reason;
    std::unique_ptr<OffscreenGLContext> gl = OffscreenGLContext::create(m_surface.get(), &reason);
    std::unique_ptr<WeatherGLRenderer> renderer;
    if (gl) {
        renderer = std::make_unique<WeatherGLRenderer>(*gl);
        if (!renderer->isReady()) {
            reason = QStringLiteral("the weather shader did not compile: ") + renderer->error();
            renderer.reset();
        }
    }
    m_renderer = renderer.get();
    const bool available = bool(renderer);
    {
        std::lock_guard lock(m_mutex);
        m_available = available;
        m_reason = reason;
        m_rendererName = gl ? gl->rendererName() : QString();
    }
    QMetaObject::invokeMethod(
        this, [this, available] { emit availabilityKnown(available); }, Qt::QueuedConnection);
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
    m_renderer = nullptr;
    renderer.reset();
    gl.reset();
}

} // namespace tallix
