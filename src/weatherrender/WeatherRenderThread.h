#pragma once
// The weather's own thread with an OpenGL context of its own, so a ship strip rendering on the
// scene thread never holds up the sky. The application makes one and installs it for every
// atmosphere; frames are queued and come back to the main thread as finished images.
#include "weatherrender/WeatherFrameSource.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

class QOffscreenSurface;
class QThread;

namespace tallix {

class WeatherRenderThread : public QObject, public WeatherFrameSource {
    Q_OBJECT
  public:
    // GUI thread: makes the surface and starts the thread, which makes its context and
    // compiles the shader.
    explicit WeatherRenderThread(QObject* parent = nullptr);
    // Stops and joins, however long the frame or start-up under way takes.
    ~WeatherRenderThread() override;

    // Drops the queued frames (their answers never come), lets the one under way end, and waits
    // at most wait for the thread to end. False when it still runs: the driver's shader compile
    // at start-up cannot be cut short, so a quit that cannot wait ends the process instead.
    bool stop(std::chrono::milliseconds wait);

    // The thread the application installed; none (tests, no GUI) paints the weather on the CPU.
    static WeatherRenderThread* installed();
    // Not owned; must outlive the views made while it is installed. Null removes it.
    static void install(WeatherRenderThread* thread);

    void draw(const WeatherFrame& frame, std::function<void(QImage)> done) override;

    // Nothing until the start-up probe has finished; false means paint on the CPU.
    std::optional<bool> isAvailable() const;
    QString unavailableReason() const;
    QString rendererName() const;
    // GL_RENDERER names a software rasteriser (llvmpipe, softpipe, swrast, SwiftShader).
    bool isSoftware() const;
    static bool isSoftwareRenderer(const QString& rendererName);

  signals:
    void availabilityKnown(bool available);

  private:
    void run();

    std::unique_ptr<QOffscreenSurface> m_surface;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::optional<bool> m_available;
    QString m_reason;
    QString m_rendererName;
    QThread* m_thread = nullptr;
    class WeatherGLRenderer* m_renderer = nullptr; // render thread only
};

} // namespace tallix
