#pragma once
// The one thread that owns a long-lived OpenGL context and does all scene building and
// drawing. The main thread posts jobs and never waits: a job hands its result back with
// `answer`. At start the thread makes its context and compiles the shader; the outcome is the
// "renderer available" flag. After a minute without work it gives the context back (the
// driver's threads and memory go with it) and makes it again for the next job.
#include "core/async/Clock.h"
#include "scene/RenderQueue.h"

#include "scene/RenderServiceProbe.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QOffscreenSurface;
class QThread;

namespace tallix {

class OffscreenGLContext;
class SceneRenderer;

// What a job gets: the context and renderer, both null when there is no OpenGL. Only
// valid inside the job, on the render thread.
struct RenderContext {
    OffscreenGLContext* gl = nullptr;
    SceneRenderer* renderer = nullptr;
};

class RenderThread : public QObject {
    Q_OBJECT
  public:
    using Job = std::function<void(RenderContext&)>;

    static constexpr std::chrono::milliseconds defaultIdleRelease = std::chrono::minutes(1);

    struct Options {
        // Zero keeps the context for good.
        std::chrono::milliseconds idleRelease = defaultIdleRelease;
        std::shared_ptr<Clock> clock = Clock::live();
        // Runs on the render thread each time the context has been given back, before the
        // freed memory goes back to the system: caches only the next job would need.
        std::function<void()> afterRelease;
    };

    // Starts the thread; the GL work, the surface included where the platform allows it,
    // happens there.
    explicit RenderThread(QObject* parent = nullptr);
    RenderThread(Options options, QObject* parent = nullptr);
    // Runs the job already started, drops the rest, and joins.
    ~RenderThread() override;

    // Queues the job and returns at once; jobs run in the order posted. A non-zero key
    // replaces a queued job of the same key that has not started.
    void post(Job job, std::uint64_t collapseKey = 0);
    // From a job: runs `answer` on the main thread, unless this object has gone first.
    void answer(std::function<void()> answer) { m_queue->answer(std::move(answer)); }
    // Nothing until the start-up probe has finished.
    std::optional<bool> isAvailable() const;
    // Why there is no renderer, once the probe failed.
    QString unavailableReason() const;
    // GL_RENDERER once available.
    QString rendererName() const;
    // The thread jobs run on (not the object's own thread, which is the main one).
    QThread* renderThread() const { return m_queue->workerThread(); }
    // Contexts made so far (one, plus one per return from an idle release).
    int contextsMade() const { return m_queue->openCount(); }
    bool holdsContext() const { return m_queue->isOpen(); }
    // Whether the GUI thread has had to make the surface (platforms without surfaces on any
    // thread), which it does in a turn of its own, never while this object is being made.
    bool hasGuiSurface() const;

  signals:
    // After the start-up probe, on the main thread.
    void availabilityKnown(bool available);

  private:
    void open();
    void close();

    RenderServiceProbe m_probe;
    // Render thread only.
    std::unique_ptr<OffscreenGLContext> m_gl;
    std::unique_ptr<SceneRenderer> m_renderer;
    std::function<void()> m_afterRelease;
    // Declared last: its thread ends before the members it uses go.
    std::unique_ptr<RenderQueue> m_queue;
};

} // namespace tallix
