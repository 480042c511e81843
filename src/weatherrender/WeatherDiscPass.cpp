#include "weatherrender/WeatherDiscPass.h"

#include "scene/OffscreenGLContext.h"
#include "weatherrender/WeatherProgramBuild.h"
#include "weatherrender/WeatherShaderSource.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>

namespace tallix {

WeatherDiscPass::WeatherDiscPass(OffscreenGLContext& context) : m_context(context) {
    WeatherProgramBuild::Built built = WeatherProgramBuild::build(m_context, WeatherShaderSource::vertex(),
                                                                  WeatherShaderSource::discFragment());
    if (!built.program) {
        m_error = built.error;
        return;
    }
    m_program = std::move(built.program);
    QOpenGLShaderProgram& p = *m_program;
    QOpenGLExtraFunctions* gl = m_context.functions();
    const GLuint block = gl->glGetUniformBlockIndex(p.programId(), "WeatherUniforms");
    if (block == GL_INVALID_INDEX) {
        m_error = QStringLiteral("the disc program has no uniform block");
        return;
    }
    gl->glUniformBlockBinding(p.programId(), block, 0);
    m_areaLocation = p.uniformLocation("discArea");
    m_sceneLocation = p.uniformLocation("scenePicture");
    m_ready = true;
}

WeatherDiscPass::~WeatherDiscPass() {
    if (QOpenGLContext::currentContext() != m_context.context())
        return; // the context is gone; its objects with it
    releaseTarget();
    m_program.reset();
}

QRect WeatherDiscPass::area(const QSize& shaded, const QSize& output, double highest, double lowest) {
    // The shader measures the disc in heights of the shaded picture, across as well as down.
    const double aspect = double(std::max(shaded.width(), 1)) / std::max(shaded.height(), 1);
    const double centreX = WeatherShaderSource::discCentreX * output.width();
    const double reachX = WeatherShaderSource::discReach / aspect * output.width();
    const double reachY = WeatherShaderSource::discReach * output.height();
    const double top = WeatherShaderSource::discCentreOfHorizon * highest * output.height() - reachY;
    const double bottom = WeatherShaderSource::discCentreOfHorizon * lowest * output.height() + reachY;
    // A pixel more on each side holds the edge's last sliver whatever the rounding.
    const QRect reach(QPoint(int(std::floor(centreX - reachX)) - 1, int(std::floor(top)) - 1),
                      QPoint(int(std::ceil(centreX + reachX)) + 1, int(std::ceil(bottom)) + 1));
    return reach.intersected(QRect(QPoint(0, 0), output));
}

bool WeatherDiscPass::ensureTarget(const QSize& size) {
    if (m_framebuffer && m_targetSize == size)
        return true;
    releaseTarget();
    QOpenGLExtraFunctions* gl = m_context.functions();
    gl->glGenTextures(1, &m_colour);
    gl->glBindTexture(GL_TEXTURE_2D, m_colour);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, size.width(), size.height(), 0, GL_RGBA, GL_HALF_FLOAT,
                     nullptr);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glGenFramebuffers(1, &m_framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_colour, 0);
    m_targetSize = size;
    if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        releaseTarget();
        return false;
    }
    return true;
}

void WeatherDiscPass::releaseTarget() {
    if (!m_framebuffer && !m_colour)
        return;
    QOpenGLExtraFunctions* gl = m_context.functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_context.context()->defaultFramebufferObject());
    gl->glDeleteFramebuffers(1, &m_framebuffer);
    gl->glDeleteTextures(1, &m_colour);
    m_framebuffer = 0;
    m_colour = 0;
    m_targetSize = QSize();
}

bool WeatherDiscPass::draw(const QRect& area, const QSize& output, unsigned scene) {
    m_drawn = QRect();
    if (!m_ready || area.isEmpty() || !ensureTarget(area.size()))
        return false;
    QOpenGLExtraFunctions* gl = m_context.functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl->glViewport(0, 0, area.width(), area.height());
    gl->glBindTexture(GL_TEXTURE_2D, scene);
    m_program->bind();
    gl->glUniform4f(m_areaLocation, float(area.left()), float(area.top()), float(output.width()),
                    float(output.height()));
    gl->glUniform1i(m_sceneLocation, 0);
    gl->glDrawArrays(GL_TRIANGLES, 0, 3);
    m_change.resize(qsizetype(area.width()) * area.height() * 4);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, area.width(), area.height(), GL_RGBA, GL_FLOAT, m_change.data());
    m_drawn = area;
    return true;
}

void WeatherDiscPass::addTo(QImage& image) const {
    const QRect area = m_drawn.intersected(image.rect());
    if (area.isEmpty() || image.format() != QImage::Format_RGB32)
        return;
    auto channel = [](int value, float change) {
        return std::clamp(int(std::lround(float(value) + change * 255.0f)), 0, 255);
    };
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float* change =
            m_change.constData() +
            (qsizetype(y - m_drawn.top()) * m_drawn.width() + (area.left() - m_drawn.left())) * 4;
        for (int x = area.left(); x <= area.right(); ++x, change += 4) {
            const QRgb was = row[x];
            row[x] = qRgb(channel(qRed(was), change[0]), channel(qGreen(was), change[1]),
                          channel(qBlue(was), change[2]));
        }
    }
}

} // namespace tallix
