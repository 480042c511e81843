#pragma once
// The weather's own thread with an OpenGL context of its own, so a ship strip rendering on the
// scene thread never holds up the sky. The application makes one and installs it for every
// atmosphere; frames are queued and come back to the main thread as finished images. After a
// minute without frames (every atmosphere hidden) it gives its context back, and makes it again
// for the next frame.
#include "core/async/Clock.h"
#include "core/async/FreedMemory.h"
#include "scene/RenderServiceProbe.h"
#include "weatherrender/WeatherFrameSource.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QOffscreenSurface;
class QThread;

namespace tallix {

class OffscreenGLContext;
class RenderQueue;
class WeatherGLRenderer;

class WeatherRenderThread : public QObject, public WeatherFrameSource {
    Q_OBJECT
  public:
    struct Options {
        // Zero keeps the context for good.
        std::chrono::milliseconds idleRelease = std::chrono::minutes(1);
        std::shared_ptr<Clock> clock = Clock::live();
        // On the thread, at moments that cost no frame: hands the memory it freed back to the
        // system.
        std::function<void()> giveBack = giveBackFreedMemory;
    };

    // Starts the thread, which makes its surface (where the platform allows it) and context
    // and compiles the shader.
    explicit WeatherRenderThread(QObject* parent = nullptr);
    WeatherRenderThread(Options options, QObject* parent = nullptr);
    // Stops and joins, however long the frame or start-up under way takes.
    ~WeatherRenderThread() override;

    // Drops the queued frames and every answer not delivered yet, lets the one under way end, and waits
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
    // Contexts made so far (one, plus one per return from an idle release), and whether one is
    // held now.
    int contextsMade() const;
    bool holdsContext() const;

  signals:
    void availabilityKnown(bool available);

  private:
    void open();
    void close();

    std::shared_ptr<Clock> m_clock;
    std::function<void()> m_giveBack;
    // The slot that weighs most in the newest frame asked for (-1 before any): its program is
    // the one built first when the context is made again.
    std::atomic<int> m_wantedSlot{-1};
    RenderServiceProbe m_probe;
    // Render thread only.
    std::unique_ptr<OffscreenGLContext> m_gl;
    std::unique_ptr<WeatherGLRenderer> m_renderer;
    // Declared last: its thread ends before the members it uses go.
    std::unique_ptr<RenderQueue> m_queue;
};

} // namespace tallix
