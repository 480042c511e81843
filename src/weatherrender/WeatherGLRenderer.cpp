#include "weatherrender/WeatherGLRenderer.h"

#include "scene/OffscreenGLContext.h"
#include "weatherrender/WeatherDiscPass.h"
#include "weatherrender/WeatherProgramBuild.h"
#include "weatherrender/WeatherRenderThread.h"

#include <QFloat16>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace tallix {

namespace {

// The reflection's columns run from 0.5 − 0.62 to 0.5 + 0.62 of the width (the reflected
// direction is a unit vector); waves blur it, so a texel every second pixel is plenty.
constexpr double skyLeft = -0.12;
constexpr double skySpan = 1.24;
constexpr double skyPixelsPerTexel = 3;

// Each half float's 8 bits, as a draw into 8 bits stores it: clamped, then rounded to the nearest
// step (not a number as 0). A table: converting each channel costs about 1 ms a 360 × 240 frame.
const std::array<quint8, 1 << 16>& eightBitsOfHalfFloats() {
    static const auto table = [] {
        std::array<quint8, 1 << 16> bits{};
        for (std::size_t half = 0; half < bits.size(); ++half) {
            const auto raw = quint16(half);
            qfloat16 value;
            std::memcpy(&value, &raw, sizeof raw);
            const float v = float(value);
            bits[half] = std::isnan(v) ? 0 : quint8(std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f));
        }
        return bits;
    }();
    return table;
}

// The shaded scene as read back (half floats, bottom row first) turned into the opaque picture
// the main thread paints; its alpha was kept for the disc pass.
QImage opaqueFromHalfFloats(const QImage& shaded) {
    const auto& eightBits = eightBitsOfHalfFloats();
    QImage image(shaded.size(), QImage::Format_RGB32);
    const int height = shaded.height();
    for (int y = 0; y < height; ++y) {
        const auto* from = reinterpret_cast<const quint16*>(shaded.constScanLine(height - 1 - y));
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < shaded.width(); ++x, from += 4)
            to[x] = qRgb(eightBits[from[0]], eightBits[from[1]], eightBits[from[2]]);
    }
    return image;
}

} // namespace

struct WeatherGLRenderer::Program {
    std::unique_ptr<QOpenGLShaderProgram> program;
    int weight = -1;
    int layers = -1;
    int surface = -1;
    int skyPass = -1;
    int skyGrid = -1;
    int skyPicture = -1;
    int skyLookup = -1;
    int weightSum = -1;
    int discApart = -1;
    // A software rasteriser compiles a program again at its first draw.
    bool drawn = false;
    // Loaded from the binary of the program built from source.
    bool loaded = false;
};

struct WeatherGLRenderer::Target {
    QSize size;
    bool halfFloat = false;
    bool linear = false;
    GLuint framebuffer = 0;
    GLuint colour = 0;
};

WeatherGLRenderer::WeatherGLRenderer(OffscreenGLContext& context) : WeatherGLRenderer(context, Options()) {}

WeatherGLRenderer::WeatherGLRenderer(OffscreenGLContext& context, Options options)
    : m_context(context), m_clock(options.clock ? std::move(options.clock) : Clock::live()),
      m_fragment(options.fragment ? std::move(options.fragment) : WeatherShaderSource::fragment),
      m_firstSlot(std::clamp(options.firstSlot, 0, CruiseWeatherMix::slotCount - 1)),
      m_stretchOnCpu(WeatherRenderThread::isSoftwareRenderer(context.rendererName())),
      m_loadsFromBinary(options.loadsFromBinary) {
    QOpenGLExtraFunctions* gl = m_context.functions();
    gl->glGenVertexArrays(1, &m_vao);
    gl->glGenBuffers(1, &m_uniformBuffer);
    gl->glBindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffer);
    gl->glBufferData(GL_UNIFORM_BUFFER, sizeof(WeatherUniforms), nullptr, GL_DYNAMIC_DRAW);
    gl->glBindBuffer(GL_UNIFORM_BUFFER, 0);
    m_stretch = std::make_unique<QOpenGLShaderProgram>();
    if (!m_stretch->addShaderFromSourceCode(QOpenGLShader::Vertex, WeatherShaderSource::stretchVertex()) ||
        !m_stretch->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                            WeatherShaderSource::stretchFragment()) ||
        !m_stretch->link()) {
        m_error = m_stretch->log();
        return;
    }
    m_stretchPicture = m_stretch->uniformLocation("picture");
    m_stretch->removeAllShaders();
    // The band program holds both sides of the horizon: if it builds, every program does.
    m_ready = program(m_firstSlot, WeatherShaderStage::horizonBand) != nullptr;
}

WeatherGLRenderer::~WeatherGLRenderer() {
    if (QOpenGLContext::currentContext() != m_context.context())
        return; // the context is gone; its objects with it
    QOpenGLExtraFunctions* gl = m_context.functions();
    releaseTarget(m_shaded);
    releaseTarget(m_sky);
    releaseTarget(m_output);
    if (m_vao)
        gl->glDeleteVertexArrays(1, &m_vao);
    if (m_uniformBuffer)
        gl->glDeleteBuffers(1, &m_uniformBuffer);
    m_programs.clear();
    m_stretch.reset();
}

WeatherGLRenderer::Program* WeatherGLRenderer::program(int slot, WeatherShaderStage stage, double weight) {
    const int key = slot * 3 + int(stage);
    Held& held = m_programs[key];
    held.drawn = m_clock->now();
    held.weight = weight;
    if (held.program)
        return held.program.get();
    // A program that does not build is remembered as missing, not built again for every frame.
    if (!m_retry.mayBuild(key, held.drawn))
        return nullptr;
    ++m_compiles;
    held.program = build(slot, stage);
    if (!held.program) {
        // From the build's end: a build slower than the wait would otherwise run at every frame.
        m_retry.failed(key, m_clock->now());
        return nullptr;
    }
    return held.program.get();
}

std::unique_ptr<WeatherGLRenderer::Program> WeatherGLRenderer::build(int slot, WeatherShaderStage stage) {
    auto made = std::make_unique<Program>();
    WeatherProgramBuild::Built built = WeatherProgramBuild::build(m_context, WeatherShaderSource::vertex(),
                                                                  m_fragment(slot, stage), m_loadsFromBinary);
    if (!built.program) {
        m_error = built.error;
        return nullptr;
    }
    made->program = std::move(built.program);
    made->loaded = built.loadedFromBinary;
    QOpenGLExtraFunctions* gl = m_context.functions();
    QOpenGLShaderProgram& p = *made->program;
    const GLuint block = gl->glGetUniformBlockIndex(p.programId(), "WeatherUniforms");
    if (block == GL_INVALID_INDEX) {
        m_error = QStringLiteral("the weather shader has no uniform block");
        return nullptr;
    }
    gl->glUniformBlockBinding(p.programId(), block, 0);
    made->weight = p.uniformLocation("slotWeight");
    made->layers = p.uniformLocation("layerVectors");
    made->surface = p.uniformLocation("surfaceSamples");
    made->skyPass = p.uniformLocation("skyPass");
    made->skyGrid = p.uniformLocation("skyGrid");
    made->skyPicture = p.uniformLocation("skyPicture");
    made->skyLookup = p.uniformLocation("skyLookup");
    made->weightSum = p.uniformLocation("weightSum");
    made->discApart = p.uniformLocation("discApart");
    return made;
}

int WeatherGLRenderer::dropIdlePrograms() {
    const QDateTime now = m_clock->now();
    int dropped = 0;
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        Held& held = it->second;
        // A clock set back counts the wait from now.
        if (held.drawn > now)
            held.drawn = now;
        // A failed build holds no memory; forgotten, it would be built again, a frame's stall.
        const std::chrono::milliseconds lifetime = held.weight < 0.5 ? fadedProgramLifetime : programLifetime;
        if (!held.program || held.drawn.msecsTo(now) < lifetime.count()) {
            ++it;
            continue;
        }
        ++dropped;
        it = m_programs.erase(it);
    }
    return dropped;
}

int WeatherGLRenderer::programsLoadedFromBinary() const {
    return int(std::count_if(m_programs.begin(), m_programs.end(), [](const auto& entry) {
        return entry.second.program && entry.second.program->loaded;
    }));
}

QList<QPair<int, WeatherShaderStage>> WeatherGLRenderer::programsHeld() const {
    QList<QPair<int, WeatherShaderStage>> held;
    for (const auto& [key, entry] : m_programs)
        held.append({key / 3, WeatherShaderStage(key % 3)});
    return held;
}

GLuint WeatherGLRenderer::anyProgramId() {
    if (!m_ready)
        return 0;
    for (const auto& [key, held] : m_programs) {
        if (held.program)
            return held.program->program->programId();
    }
    Program* built = program(m_firstSlot, WeatherShaderStage::horizonBand);
    return built ? built->program->programId() : 0;
}

int WeatherGLRenderer::blockSize() {
    const GLuint program = anyProgramId();
    if (!program)
        return 0;
    QOpenGLExtraFunctions* gl = m_context.functions();
    GLint size = 0;
    gl->glGetActiveUniformBlockiv(program, gl->glGetUniformBlockIndex(program, "WeatherUniforms"),
                                  GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    return size;
}

QList<QPair<QString, int>> WeatherGLRenderer::blockOffsets() {
    QList<QPair<QString, int>> result;
    const GLuint program = anyProgramId();
    if (!program)
        return result;
    QOpenGLExtraFunctions* gl = m_context.functions();
    const GLuint block = gl->glGetUniformBlockIndex(program, "WeatherUniforms");
    GLint count = 0;
    gl->glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &count);
    QList<GLint> indices(count);
    gl->glGetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, indices.data());
    for (GLint index : std::as_const(indices)) {
        const auto uniform = GLuint(index);
        GLint offset = -1;
        gl->glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
        char name[128] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl->glGetActiveUniform(program, uniform, sizeof(name), &length, &size, &type, name);
        QString text = QString::fromLatin1(name, length);
        // Drivers name members with or without the block's name.
        text = text.mid(text.lastIndexOf(QLatin1Char('.')) + 1);
        result.append({text, offset});
    }
    std::sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return result;
}

bool WeatherGLRenderer::ensureTarget(std::unique_ptr<Target>& target, const QSize& size, bool halfFloat,
                                     bool linear) {
    if (target && target->size == size && target->halfFloat == halfFloat && target->linear == linear)
        return true;
    releaseTarget(target);
    QOpenGLExtraFunctions* gl = m_context.functions();
    auto made = std::make_unique<Target>();
    made->size = size;
    made->halfFloat = halfFloat;
    made->linear = linear;
    gl->glGenTextures(1, &made->colour);
    gl->glBindTexture(GL_TEXTURE_2D, made->colour);
    if (halfFloat)
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, size.width(), size.height(), 0, GL_RGBA, GL_HALF_FLOAT,
                         nullptr);
    else
        // Given as BGRA, the driver keeps the bytes in that order: the 32-bit pixels of the
        // picture the main thread paints, read back without a conversion.
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_BGRA,
                         GL_UNSIGNED_BYTE, nullptr);
    const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glGenFramebuffers(1, &made->framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, made->framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made->colour, 0);
    const bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    target = std::move(made);
    if (!complete) {
        releaseTarget(target);
        return false;
    }
    return true;
}

void WeatherGLRenderer::releaseTarget(std::unique_ptr<Target>& target) {
    if (!target)
        return;
    QOpenGLExtraFunctions* gl = m_context.functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_context.context()->defaultFramebufferObject());
    gl->glDeleteFramebuffers(1, &target->framebuffer);
    gl->glDeleteTextures(1, &target->colour);
    target.reset();
}

QImage WeatherGLRenderer::render(const WeatherFrame& frame) {
    if (!m_ready)
        return {};
    const QSize size(std::clamp(frame.resolution.width(), 1, 4096),
                     std::clamp(frame.resolution.height(), 1, 4096));
    const QSize wanted = frame.outputSize.isEmpty() ? size : frame.outputSize;
    const QSize output(std::clamp(wanted.width(), 1, 8192), std::clamp(wanted.height(), 1, 8192));
    // Qt shrinks by averaging areas; a picture made smaller is filtered as the draw filters it.
    const bool enlarged = output.width() >= size.width() && output.height() >= size.height();
    const QSize readBack = m_stretchOnCpu && enlarged ? size : output;
    const CruiseWeatherMix mix = frame.mix.value_or(
        CruiseWeatherMix(frame.transition.value_or(CruiseWeatherTransition::resting(frame.weather))));
    double weightSum = 0;
    for (double weight : mix.weights)
        weightSum += weight > 0 ? weight : 0;
    if (!(weightSum > 0))
        return {};
    // Rows from the top: rows whose centre lies above the horizon are sky. With an ocean the
    // horizon moves between the highest and lowest samples, and that band decides per pixel.
    const int height = size.height();
    double highest = frame.compact ? 0.58 : 0.40;
    double lowest = highest;
    if (frame.resourceOcean) {
        const auto& line = frame.resourceOcean->surface;
        highest = *std::min_element(line.begin(), line.end());
        lowest = *std::max_element(line.begin(), line.end());
    }
    auto rowsAbove = [height](double fraction) {
        return std::clamp(int(std::ceil(fraction * height - 0.5)), 0, height);
    };
    int skyRows = rowsAbove(highest);
    int seaStart = rowsAbove(lowest);
    if (frame.resourceOcean) {
        skyRows = std::max(0, skyRows - 1);
        seaStart = std::min(height, seaStart + 1);
    }
    struct Band {
        WeatherShaderStage stage;
        int top;
        int bottom;
    };
    const Band bands[3] = {{WeatherShaderStage::sky, 0, skyRows},
                           {WeatherShaderStage::horizonBand, skyRows, seaStart},
                           {WeatherShaderStage::sea, seaStart, height}};

    // The sky picture: from the top of the sky down to the lowest horizon.
    const QSize skySize(int(std::ceil(size.width() * skySpan / skyPixelsPerTexel)) + 1,
                        std::max(2, int(std::ceil(lowest * height / skyPixelsPerTexel)) + 1));
    const float skyStep = float(skySpan / (skySize.width() - 1));
    const float skyGrid[4] = {float(skyLeft), skyStep, 1.0f / float(skySize.height() - 1), 0};
    const float skyLookup[4] = {
        1.0f / (skyStep * float(skySize.width())), float((0.5 - skyLeft / skyStep) / skySize.width()),
        float(skySize.height() - 1) / float(skySize.height()), 0.5f / float(skySize.height())};

    // Every frame, resting or fading, is drawn the one way the sky picture is: into half floats
    // (several scenes added up are not each rounded to 8 bits first), blended, alpha written. A
    // software rasteriser compiles a program anew for each target format, blending and write mask
    // it draws with; drawn alike, each program compiles once, not again when a fade begins and
    // ends (each compile holds megabytes of the compiler's memory while it runs).
    // A picture read back at its shaded size is read where it was shaded: no copy. On a software
    // rasteriser every target drawn wakes each of its threads once more.
    const bool readShaded = m_readsShaded && readBack == size;
    // Enlarged, a disc of a few shaded pixels would be a blurred square: it is drawn at the
    // delivered size instead.
    const bool discApart = enlarged && output != size && discPass();
    // Copied at its own size, the scene is read texel by texel: half floats filtered at a
    // texel's centre would lean on their neighbours by a rounding's worth.
    if (!ensureTarget(m_shaded, size, true, readBack != size || discApart) ||
        !ensureTarget(m_sky, skySize, true, true) ||
        (!readShaded && !ensureTarget(m_output, readBack, false, false)))
        return {};
    if (readShaded)
        releaseTarget(m_output);

    WeatherFrame sized = frame;
    sized.resolution = size;
    const QByteArray record = WeatherUniforms::make(sized).bytes();
    // Without an ocean the shader reads neither array (its counts are 0), but they are set
    // all the same: one zero band and a flat line at 0.61.
    float layers[ResourceOceanRenderData::maxLayers * 4] = {};
    float surface[ResourceOceanRenderData::surfaceSamples];
    std::fill(std::begin(surface), std::end(surface), 0.61f);
    if (frame.resourceOcean) {
        const auto& oceanBands = frame.resourceOcean->layers;
        for (qsizetype i = 0; i < std::min<qsizetype>(oceanBands.size(), ResourceOceanRenderData::maxLayers);
             ++i)
            std::copy(oceanBands[i].begin(), oceanBands[i].end(), layers + i * 4);
        std::copy(frame.resourceOcean->surface.begin(), frame.resourceOcean->surface.end(), surface);
    }

    QOpenGLExtraFunctions* gl = m_context.functions();
    auto use = [&](int slot, WeatherShaderStage stage, double weight) -> Program* {
        Program* p = program(slot, stage, weight);
        if (!p)
            return nullptr;
        if (!std::exchange(p->drawn, true))
            ++m_compiles;
        p->program->bind();
        gl->glUniform1f(p->weight, float(weight));
        gl->glUniform4fv(p->layers, ResourceOceanRenderData::maxLayers, layers);
        gl->glUniform1fv(p->surface, ResourceOceanRenderData::surfaceSamples, surface);
        gl->glUniform1f(p->discApart, discApart ? 1 : 0);
        return p;
    };

    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_FRAMEBUFFER_SRGB);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glClearColor(0, 0, 0, 1);
    gl->glBindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffer);
    gl->glBufferSubData(GL_UNIFORM_BUFFER, 0, record.size(), record.constData());
    gl->glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_uniformBuffer);
    gl->glBindVertexArray(m_vao);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    bool drawn = true;

    // Every slot's sky into the sky picture, added up.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_sky->framebuffer);
    gl->glViewport(0, 0, skySize.width(), skySize.height());
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, GL_ONE);
    for (int slot = 0; slot < CruiseWeatherMix::slotCount && drawn; ++slot) {
        const double weight = mix.weights[size_t(slot)];
        if (!(weight > 0))
            continue;
        Program* p = use(slot, WeatherShaderStage::sky, weight);
        if (!(drawn = p != nullptr))
            break;
        gl->glUniform1f(p->skyPass, 1);
        gl->glUniform4fv(p->skyGrid, 1, skyGrid);
        gl->glDrawArrays(GL_TRIANGLES, 0, 3);
    }

    // The scene, slot by slot, band by band.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_shaded->framebuffer);
    gl->glViewport(0, 0, size.width(), size.height());
    // Alpha adds up how much of the sky shows, for the disc pass; without it nothing reads it.
    gl->glClearColor(0, 0, 0, 0);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glBindTexture(GL_TEXTURE_2D, m_sky->colour);
    gl->glEnable(GL_SCISSOR_TEST);
    for (int slot = 0; slot < CruiseWeatherMix::slotCount && drawn; ++slot) {
        const double weight = mix.weights[size_t(slot)];
        if (!(weight > 0))
            continue;
        for (const Band& band : bands) {
            if (band.bottom <= band.top)
                continue;
            Program* p = use(slot, band.stage, weight);
            if (!(drawn = p != nullptr))
                break;
            if (band.stage == WeatherShaderStage::sky) {
                gl->glUniform1f(p->skyPass, 0);
            } else {
                gl->glUniform1i(p->skyPicture, 0);
                gl->glUniform4fv(p->skyLookup, 1, skyLookup);
                gl->glUniform1f(p->weightSum, float(weightSum));
            }
            gl->glScissor(0, height - band.bottom, size.width(), band.bottom - band.top);
            gl->glDrawArrays(GL_TRIANGLES, 0, 3);
        }
    }
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glDisable(GL_BLEND);

    // Stretched to the delivered size in one draw (or copied as shaded, or left where it was
    // shaded), and read back once.
    QImage image;
    m_targetsDrawn = drawn ? 2 : 0;
    if (drawn) {
        if (!readShaded) {
            gl->glBindFramebuffer(GL_FRAMEBUFFER, m_output->framebuffer);
            gl->glViewport(0, 0, readBack.width(), readBack.height());
            gl->glBindTexture(GL_TEXTURE_2D, m_shaded->colour);
            m_stretch->bind();
            gl->glUniform1i(m_stretchPicture, 0);
            gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            ++m_targetsDrawn;
        }
        if (readShaded) {
            QImage shaded(readBack, QImage::Format_RGBA16FPx4);
            gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
            gl->glReadPixels(0, 0, readBack.width(), readBack.height(), GL_RGBA, GL_HALF_FLOAT,
                             shaded.bits());
            image = opaqueFromHalfFloats(shaded);
        } else {
            image = QImage(readBack, QImage::Format_RGB32);
            gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
            gl->glReadPixels(0, 0, readBack.width(), readBack.height(), GL_BGRA, GL_UNSIGNED_BYTE,
                             image.bits());
        }
    }
    const bool discDrawn =
        drawn && discApart &&
        m_discPass->draw(WeatherDiscPass::area(size, output, highest, lowest), output, m_shaded->colour);
    m_targetsDrawn += discDrawn;
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glBindVertexArray(0);
    gl->glUseProgram(0);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_context.context()->defaultFramebufferObject());
    if (gl->glGetError() != GL_NO_ERROR)
        return {};
    if (!image.isNull() && readBack != output)
        image = image.scaled(output, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (discDrawn)
        m_discPass->addTo(image);
    return image;
}

WeatherDiscPass* WeatherGLRenderer::discPass() {
    if (!std::exchange(m_discPassTried, true)) {
        m_discPass = std::make_unique<WeatherDiscPass>(m_context);
        if (!m_discPass->isReady()) {
            qWarning("the weather's disc pass could not be built: %s", qPrintable(m_discPass->error()));
            m_discPass.reset();
        }
    }
    return m_discPass.get();
}

} // namespace tallix
