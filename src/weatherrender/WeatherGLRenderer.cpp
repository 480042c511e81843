#include "weatherrender/WeatherGLRenderer.h"

#include "scene/OffscreenGLContext.h"
#include "weatherrender/WeatherShaderSource.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>

namespace tallix {

struct WeatherGLRenderer::Targets {
    QSize size;
    bool halfFloat = false;
    GLuint framebuffer = 0;
    GLuint colour = 0;
};

WeatherGLRenderer::WeatherGLRenderer(OffscreenGLContext& context) : m_context(context) {
    m_program = std::make_unique<QOpenGLShaderProgram>();
    if (!m_program->addShaderFromSourceCode(QOpenGLShader::Vertex, WeatherShaderSource::vertex()) ||
        !m_program->addShaderFromSourceCode(QOpenGLShader::Fragment, WeatherShaderSource::fragment()) ||
        !m_program->link()) {
        m_error = m_program->log();
        return;
    }
    QOpenGLExtraFunctions* gl = m_context.functions();
    const GLuint program = m_program->programId();
    m_blockIndex = gl->glGetUniformBlockIndex(program, "WeatherUniforms");
    if (m_blockIndex == GL_INVALID_INDEX) {
        m_error = QStringLiteral("the weather shader has no uniform block");
        return;
    }
    gl->glUniformBlockBinding(program, m_blockIndex, 0);
    m_slotLocation = m_program->uniformLocation("slot");
    m_weightLocation = m_program->uniformLocation("slotWeight");
    m_partLocation = m_program->uniformLocation("part");
    m_layersLocation = m_program->uniformLocation("layerVectors");
    m_surfaceLocation = m_program->uniformLocation("surfaceSamples");
    gl->glGenVertexArrays(1, &m_vao);
    gl->glGenBuffers(1, &m_uniformBuffer);
    gl->glBindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffer);
    gl->glBufferData(GL_UNIFORM_BUFFER, sizeof(WeatherUniforms), nullptr, GL_DYNAMIC_DRAW);
    gl->glBindBuffer(GL_UNIFORM_BUFFER, 0);
    m_ready = true;
}

WeatherGLRenderer::~WeatherGLRenderer() {
    if (QOpenGLContext::currentContext() != m_context.context())
        return; // the context is gone; its objects with it
    QOpenGLExtraFunctions* gl = m_context.functions();
    releaseTargets();
    if (m_vao)
        gl->glDeleteVertexArrays(1, &m_vao);
    if (m_uniformBuffer)
        gl->glDeleteBuffers(1, &m_uniformBuffer);
    m_program.reset();
}

int WeatherGLRenderer::blockSize() const {
    if (!m_ready)
        return 0;
    GLint size = 0;
    m_context.functions()->glGetActiveUniformBlockiv(m_program->programId(), m_blockIndex,
                                                     GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    return size;
}

QList<QPair<QString, int>> WeatherGLRenderer::blockOffsets() const {
    QList<QPair<QString, int>> result;
    if (!m_ready)
        return result;
    QOpenGLExtraFunctions* gl = m_context.functions();
    const GLuint program = m_program->programId();
    GLint count = 0;
    gl->glGetActiveUniformBlockiv(program, m_blockIndex, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &count);
    QList<GLint> indices(count);
    gl->glGetActiveUniformBlockiv(program, m_blockIndex, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES,
                                  indices.data());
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

bool WeatherGLRenderer::ensureTargets(const QSize& size, bool halfFloat) {
    if (m_targets && m_targets->size == size && m_targets->halfFloat == halfFloat)
        return true;
    releaseTargets();
    QOpenGLExtraFunctions* gl = m_context.functions();
    auto targets = std::make_unique<Targets>();
    targets->size = size;
    targets->halfFloat = halfFloat;
    // Half floats when several scenes are added up, so each is not rounded to 8 bits first;
    // a scene at rest reads back from 8 bits without a conversion.
    gl->glGenTextures(1, &targets->colour);
    gl->glBindTexture(GL_TEXTURE_2D, targets->colour);
    if (halfFloat)
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, size.width(), size.height(), 0, GL_RGBA, GL_HALF_FLOAT,
                         nullptr);
    else
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glGenFramebuffers(1, &targets->framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, targets->framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targets->colour, 0);
    const bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    m_targets = std::move(targets);
    if (!complete) {
        releaseTargets();
        return false;
    }
    return true;
}

void WeatherGLRenderer::releaseTargets() {
    if (!m_targets)
        return;
    QOpenGLExtraFunctions* gl = m_context.functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_context.context()->defaultFramebufferObject());
    gl->glDeleteFramebuffers(1, &m_targets->framebuffer);
    gl->glDeleteTextures(1, &m_targets->colour);
    m_targets.reset();
}

QImage WeatherGLRenderer::render(const WeatherFrame& frame) {
    const QSize size(std::clamp(frame.resolution.width(), 1, 4096),
                     std::clamp(frame.resolution.height(), 1, 4096));
    const CruiseWeatherMix mix = frame.mix.value_or(
        CruiseWeatherMix(frame.transition.value_or(CruiseWeatherTransition::resting(frame.weather))));
    int scenes = 0;
    for (double weight : mix.weights)
        scenes += weight > 0;
    if (!m_ready || !ensureTargets(size, scenes > 1))
        return {};
    WeatherFrame sized = frame;
    sized.resolution = size;
    const WeatherUniforms uniforms = WeatherUniforms::make(sized);
    const QByteArray record = uniforms.bytes();
    QOpenGLExtraFunctions* gl = m_context.functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_targets->framebuffer);
    gl->glViewport(0, 0, size.width(), size.height());
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_FRAMEBUFFER_SRGB);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl->glClearColor(0, 0, 0, 1);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, GL_ONE);

    gl->glBindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffer);
    gl->glBufferSubData(GL_UNIFORM_BUFFER, 0, record.size(), record.constData());
    gl->glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_uniformBuffer);
    m_program->bind();
    // Without an ocean the shader reads neither array (its counts are 0), but they are set
    // all the same: one zero band and a flat line at 0.61.
    float layers[ResourceOceanRenderData::maxLayers * 4] = {};
    float surface[ResourceOceanRenderData::surfaceSamples];
    std::fill(std::begin(surface), std::end(surface), 0.61f);
    if (frame.resourceOcean) {
        const auto& bands = frame.resourceOcean->layers;
        for (qsizetype i = 0; i < std::min<qsizetype>(bands.size(), ResourceOceanRenderData::maxLayers); ++i)
            std::copy(bands[i].begin(), bands[i].end(), layers + i * 4);
        std::copy(frame.resourceOcean->surface.begin(), frame.resourceOcean->surface.end(), surface);
    }
    gl->glUniform4fv(m_layersLocation, ResourceOceanRenderData::maxLayers, layers);
    gl->glUniform1fv(m_surfaceLocation, ResourceOceanRenderData::surfaceSamples, surface);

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
        int part;
        int top;
        int bottom;
    };
    const Band bands[3] = {{0, 0, skyRows}, {2, skyRows, seaStart}, {1, seaStart, height}};

    gl->glEnable(GL_SCISSOR_TEST);
    gl->glBindVertexArray(m_vao);
    for (int slot = 0; slot < CruiseWeatherMix::slotCount; ++slot) {
        const double weight = mix.weights[size_t(slot)];
        if (!(weight > 0))
            continue;
        gl->glUniform1i(m_slotLocation, slot);
        gl->glUniform1f(m_weightLocation, float(weight));
        for (const Band& band : bands) {
            if (band.bottom <= band.top)
                continue;
            gl->glUniform1i(m_partLocation, band.part);
            gl->glScissor(0, height - band.bottom, size.width(), band.bottom - band.top);
            gl->glDrawArrays(GL_TRIANGLES, 0, 3);
        }
    }
    gl->glBindVertexArray(0);
    gl->glDisable(GL_SCISSOR_TEST);
    gl->glDisable(GL_BLEND);
    gl->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_program->release();

    QImage image(size, QImage::Format_RGBA8888);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_context.context()->defaultFramebufferObject());
    if (gl->glGetError() != GL_NO_ERROR)
        return {};
    // Read bottom row first.
    return image.mirrored(false, true);
}

} // namespace tallix
