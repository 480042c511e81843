#pragma once
// Draws weather pictures with the weather shader and reads them back. Per frame: the sky the
// sea reflects, drawn once into a small picture (every weighted slot added up); then per weather
// slot with a positive weight a full-screen draw, added up by blending in half floats (one
// weather at rest too: a program drawn one way is compiled once by a software rasteriser),
// each split at the horizon into a sky draw and a sea draw so the rasteriser never runs both
// sides of that branch (a software rasteriser would); with a resource ocean only the band the
// sea line spans decides per pixel. Last, one draw stretches the result to the delivered size
// with linear filtering (or copies it, for a smooth scale on the CPU, unless it is read where it
// was shaded), and one read brings it back. An enlarged picture gets its sun or moon at the
// delivered size from one more small draw and read (WeatherDiscPass).
//
// Each slot and side of the horizon is a program of its own, built when a frame first needs it
// (a software rasteriser keeps megabytes of compiled code per program) and dropped once no frame
// has drawn with it for a while, so a weather that has gone takes its programs with it.
//
// Lives on one thread with its context current there.
#include "core/async/Clock.h"
#include "core/weather/WeatherBuildRetry.h"
#include "core/weather/WeatherFrame.h"
#include "weatherrender/WeatherShaderSource.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPair>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

class QOpenGLShaderProgram;

namespace tallix {

class OffscreenGLContext;
class WeatherDiscPass;

class WeatherGLRenderer {
  public:
    struct Options {
        // When a program was last drawn with.
        std::shared_ptr<Clock> clock;
        // The weather slot whose program is built at once, to tell whether the shader builds
        // at all: the weather about to be drawn, when it is known.
        int firstSlot = 0;
        // The fragment stage of a slot and side of the horizon: the weather shader's own when
        // empty.
        std::function<QByteArray(int slot, WeatherShaderStage stage)> fragment;
        // Off: programs are drawn with as built from source, never loaded from their binary.
        bool loadsFromBinary = true;
    };

    // How long a program stays once no frame draws with it (a slot whose weight is 0, a side of
    // the horizon a view no longer has).
    static constexpr std::chrono::seconds programLifetime{30};
    // The same for a weather that was fading out (its last frame gave it under half the
    // picture): it does not come back soon, and until it goes the new weather's programs are
    // held beside its own. A weather last drawn whole keeps the longer wait, for a view that
    // shows it again after a while out of sight.
    static constexpr std::chrono::seconds fadedProgramLifetime{2};
    // How long a build that failed is not tried again while its weather is drawn: a failure
    // that does not repeat (the compiler out of memory, a lost context) must not freeze that
    // weather for the session, and one that does must not stall every frame.
    static constexpr std::chrono::minutes failedBuildRetry{10};

    explicit WeatherGLRenderer(OffscreenGLContext& context);
    WeatherGLRenderer(OffscreenGLContext& context, Options options);
    ~WeatherGLRenderer();
    WeatherGLRenderer(const WeatherGLRenderer&) = delete;
    WeatherGLRenderer& operator=(const WeatherGLRenderer&) = delete;

    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }

    // An opaque Format_RGB32 picture of frame.outputSize (frame.resolution when that is empty),
    // shaded at frame.resolution; null when it cannot draw.
    QImage render(const WeatherFrame& frame);

    // Where a picture is stretched to its delivered size: in one filtered draw, or, by default on
    // a software rasteriser, read back as shaded and enlarged smoothly on this thread, which there
    // costs about half the CPU time of the draw (measured: 1600 × 1000 from 480 × 300, 4 ms
    // against 10 ms).
    void setStretchOnCpu(bool onCpu) { m_stretchOnCpu = onCpu; }
    bool stretchesOnCpu() const { return m_stretchOnCpu; }

    // The uniform block as the compiled programs lay it out: its size and each member's
    // offset by name, to hold against the record's. Builds a program when none is held.
    int blockSize();
    QList<QPair<QString, int>> blockOffsets();

    // Drops the programs no frame has drawn with for programLifetime (fadedProgramLifetime for
    // a weather that was fading out); how many went. The caller hands the freed memory back to
    // the system. A build that failed is tried again after failedBuildRetry, or when its
    // weather comes back after programLifetime without a frame asking for it; never because a
    // frame (another view's) drew another weather.
    int dropIdlePrograms();
    // The programs held (failed builds included), as slot and side of the horizon.
    QList<QPair<int, WeatherShaderStage>> programsHeld() const;
    // Compiles asked of the driver so far: each build tried, and each program's first draw, for
    // which a software rasteriser compiles it again (once: every frame, resting or fading, draws
    // into the same kind of picture the same way). Each leaves the compiler's working memory
    // freed on this thread, for the caller to hand back.
    int compiles() const { return m_compiles; }
    // The programs held that were loaded from their binary.
    int programsLoadedFromBinary() const;
    // The pictures the last frame drew into: the sky, the shaded scene, the delivered picture
    // (unless the shaded scene is read as it is) and the disc's area (when it is enlarged).
    int targetsDrawn() const { return m_targetsDrawn; }
    // Off: the shaded scene is always copied into the delivered picture before it is read, even
    // at its own size (on by default).
    void setReadsShadedScene(bool reads) { m_readsShaded = reads; }

  private:
    struct Program;
    struct Target;
    struct Held {
        std::unique_ptr<Program> program;
        QDateTime drawn;
        // The slot's weight when it was last drawn.
        double weight = 1;
    };
    // Built on first use: a driver compiles each program when it first draws with it.
    Program* program(int slot, WeatherShaderStage stage, double weight = 1);
    // Null when the program does not build (m_error says why).
    std::unique_ptr<Program> build(int slot, WeatherShaderStage stage);
    // A program held, or the first slot's band program built now; 0 when none builds.
    unsigned anyProgramId();
    bool ensureTarget(std::unique_ptr<Target>& target, const QSize& size, bool halfFloat, bool linear);
    void releaseTarget(std::unique_ptr<Target>& target);
    // The disc pass, made on first use; null when it cannot be built.
    WeatherDiscPass* discPass();

    OffscreenGLContext& m_context;
    std::shared_ptr<Clock> m_clock;
    std::function<QByteArray(int, WeatherShaderStage)> m_fragment;
    int m_firstSlot = 0;
    bool m_ready = false;
    bool m_stretchOnCpu = false;
    bool m_readsShaded = true;
    bool m_loadsFromBinary = true;
    QString m_error;
    unsigned m_vao = 0;
    unsigned m_uniformBuffer = 0;
    std::map<int, Held> m_programs;
    WeatherBuildRetry m_retry{failedBuildRetry, programLifetime};
    std::unique_ptr<QOpenGLShaderProgram> m_stretch;
    int m_stretchPicture = -1;
    int m_targetsDrawn = 0;
    int m_compiles = 0;
    std::unique_ptr<Target> m_shaded;
    std::unique_ptr<Target> m_sky;
    std::unique_ptr<Target> m_output;
    std::unique_ptr<WeatherDiscPass> m_discPass;
    bool m_discPassTried = false;
};

} // namespace tallix
