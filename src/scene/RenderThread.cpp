#include "scene/RenderThread.h"

#include "scene/OffscreenGLContext.h"
#include "scene/SceneRenderer.h"

#include <QOffscreenSurface>
#include <QThread>

namespace tallix {

RenderThread::RenderThread(QObject* parent) : RenderThread(Options(), parent) {}

RenderThread::RenderThread(Options options, QObject* parent)
    : QObject(parent), m_afterRelease(std::move(options.afterRelease)) {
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
    return m_probe.isAvailable();
}

QString RenderThread::unavailableReason() const {
    return m_probe.unavailableReason();
}

QString RenderThread::rendererName() const {
    return m_probe.rendererName();
}

bool RenderThread::hasGuiSurface() const {
    return m_probe.hasGuiSurface();
}

void RenderThread::open() {
    m_probe.open(*m_queue, m_gl, m_renderer, QStringLiteral("scene"),
                 [this](bool available) { emit availabilityKnown(available); });
}

void RenderThread::close() {
    // GL objects go while their context is current, on this thread.
    m_renderer.reset();
    m_gl.reset();
    if (m_afterRelease)
        m_afterRelease();
}

} // namespace tallix
