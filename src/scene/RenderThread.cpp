#include "scene/RenderThread.h"

#include "scene/OffscreenGLContext.h"
#include "scene/SceneRenderer.h"

#include <QOffscreenSurface>
#include <QThread>

namespace tallix {

RenderThread::RenderThread(QObject* parent) : RenderThread(Options(), parent) {}

RenderThread::RenderThread(Options options, QObject* parent) : QObject(parent) {
    RenderQueue::Setup setup;
    setup.name = QStringLiteral("render");
    setup.open = [this] { open(); };
    setup.close = [this] { close(); };
    setup.idleRelease = options.idleRelease;
    setup.clock = std::move(options.clock);
    m_queue = std::make_unique<RenderQueue>(std::move(setup));
    m_queue->start();
}

RenderThread::~RenderThread() {
    // Joined while m_queue is still set: the thread's open() reaches it until it ends.
    m_queue->stop(std::chrono::milliseconds::max());
    m_queue.reset();
}

void RenderThread::post(Job job, std::uint64_t collapseKey) {
    m_queue->post(
        [this, job = std::move(job)] {
            RenderContext context{m_renderer ? m_gl.get() : nullptr, m_renderer.get()};
            job(context);
        },
        collapseKey);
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

bool RenderThread::hasGuiSurface() const {
    std::lock_guard lock(m_mutex);
    return bool(m_guiSurface);
}

void RenderThread::open() {
    std::optional<bool> probed;
    {
        std::lock_guard lock(m_mutex);
        probed = m_available;
    }
    // A machine that gave no renderer at start is not asked again.
    if (probed == false)
        return;
    QString reason;
    std::unique_ptr<QOffscreenSurface> guiSurface;
    {
        std::lock_guard lock(m_mutex);
        guiSurface = std::move(m_guiSurface);
    }
    m_gl = OffscreenGLContext::createWithSurface(
        [this](std::function<void()> call) { return m_queue->onMainThread(std::move(call)); }, guiSurface,
        &reason);
    {
        std::lock_guard lock(m_mutex);
        m_guiSurface = std::move(guiSurface);
    }
    if (m_gl) {
        m_renderer = std::make_unique<SceneRenderer>(*m_gl);
        if (!m_renderer->isReady()) {
            reason = QStringLiteral("the scene shader did not compile: ") + m_renderer->error();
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

void RenderThread::close() {
    // GL objects go while their context is current, on this thread.
    m_renderer.reset();
    m_gl.reset();
}

} // namespace tallix
