#include "scene/RenderThread.h"

#include "scene/OffscreenGLContext.h"
#include "scene/SceneRenderer.h"

#include <QOffscreenSurface>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

namespace tallix {

RenderThread::RenderThread(QObject* parent) : QObject(parent), m_surface(OffscreenGLContext::makeSurface()) {
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("render"));
    m_thread->start();
}

RenderThread::~RenderThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_thread->wait();
    delete m_thread;
}

void RenderThread::post(Job job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

std::optional<bool> RenderThread::isAvailable() const {
    std::lock_guard lock(m_mutex);
    return m_available;
}

QString RenderThread::unavailableReason() const {
    std::lock_guard lock(m_mutex);
    return m_reason;
}

QString RenderThread::rendererName() const {
    std::lock_guard lock(m_mutex);
    return m_rendererName;
}

void RenderThread::run() {
    // Below the main thread, and so are the rasteriser threads the driver starts from here
    // (they inherit it): on a busy machine the interface keeps its turns.
    setpriority(PRIO_PROCESS, pid_t(gettid()), 5);
    QString reason;
    std::unique_ptr<OffscreenGLContext> gl = OffscreenGLContext::create(m_surface.get(), &reason);
    std::unique_ptr<SceneRenderer> renderer;
    if (gl) {
        renderer = std::make_unique<SceneRenderer>(*gl);
        if (!renderer->isReady()) {
            reason = QStringLiteral("the scene shader did not compile: ") + renderer->error();
            renderer.reset();
        }
    }
    const bool available = bool(renderer);
    {
        std::lock_guard lock(m_mutex);
        m_available = available;
        m_reason = reason;
        m_rendererName = gl ? gl->rendererName() : QString();
    }
    QMetaObject::invokeMethod(
        this, [this, available] { emit availabilityKnown(available); }, Qt::QueuedConnection);

    RenderContext context{renderer ? gl.get() : nullptr, renderer.get()};
    while (true) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job(context);
    }
    // GL objects go while their context is current, on this thread.
    renderer.reset();
    gl.reset();
}

} // namespace tallix
