#pragma once
// The one thread that owns a long-lived OpenGL context and does all scene building and
// drawing. The main thread posts jobs and never waits: a job hands its result back with a
// queued call to a main-thread object. At start the thread makes its context and compiles
// the shader; the outcome is the "renderer available" flag.
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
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

    // GUI thread: makes the surface and starts the thread.
    explicit RenderThread(QObject* parent = nullptr);
    // Runs the job already started, drops the rest, and joins.
    ~RenderThread() override;

    // Queues the job and returns at once; jobs run in the order posted.
    void post(Job job);
    // Nothing until the start-up probe has finished.
    std::optional<bool> isAvailable() const;
    // Why there is no renderer, once the probe failed.
    QString unavailableReason() const;
    // GL_RENDERER once available.
    QString rendererName() const;
    // The thread jobs run on (not the object's own thread, which is the main one).
    QThread* renderThread() const { return m_thread; }

  signals:
    // After the start-up probe, on the main thread.
    void availabilityKnown(bool available);

  private:
    void run();

    std::unique_ptr<QOffscreenSurface> m_surface;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::optional<bool> m_available;
    QString m_reason;
    QString m_rendererName;
    QThread* m_thread = nullptr;
};

} // namespace tallix
