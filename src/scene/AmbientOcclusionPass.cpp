#include "scene/AmbientOcclusionPass.h"

#include "scene/Camera.h"
#include "scene/FrameTriangle.h"
#include "scene/Material.h"
#include "scene/OffscreenGLContext.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QVector3D>
#include <QVector4D>

#include <cmath>
#include <numbers>

namespace tallix {

namespace {

// The same sums as the shading pass's vertex shader, so the depths agree but for rounding.
const char* const depthVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uViewProjection;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    gl_Position = uViewProjection * world;
}
)";

// Depth alone: no colour to write, so the rasteriser does the least per fragment.
const char* const depthFragmentShader = R"(#version 330 core
void main() {
}
)";

// KERNEL_SIZE below.
constexpr int kernelSize = 8;

// Out: the light left (1 open) and the view-space depth, which the blur weighs by.
const char* const occlusionFragmentShader = R"(#version 330 core
#define KERNEL_SIZE 8
uniform sampler2D uDepth;
uniform mat4 uProjection;
uniform mat4 uInverseProjection;
// View z from depth as (depth x + y) / (depth z + w): the inverse projection's z and w rows.
uniform vec4 uDepthToZ;
uniform bool uOrthographic;
uniform float uRadius;
uniform float uBias;
uniform float uIntensity;
uniform vec3 uKernel[KERNEL_SIZE];
out vec2 result;

const float PI = 3.14159265358979;
// Far behind anything drawn, so the blur never mixes the background into a surface.
const float BACKGROUND = -1e9;

ivec2 lastPixel;

// Both projections map depth to view z alone.
float viewZ(float depth) {
    return (depth * uDepthToZ.x + uDepthToZ.y) / (depth * uDepthToZ.z + uDepthToZ.w);
}

// Out of the frame counts as background, so the normal is taken from the side within it.
vec3 viewPosition(ivec2 pixel) {
    if (any(lessThan(pixel, ivec2(0))) || any(greaterThan(pixel, lastPixel)))
        return vec3(0.0, 0.0, BACKGROUND);
    float depth = texelFetch(uDepth, pixel, 0).r;
    if (depth >= 1.0)
        return vec3(0.0, 0.0, BACKGROUND);
    vec2 ndc = (vec2(pixel) + 0.5) / vec2(lastPixel + 1) * 2.0 - 1.0;
    vec4 v = uInverseProjection * vec4(ndc, depth * 2.0 - 1.0, 1.0);
    return v.xyz / v.w;
}

void main() {
    lastPixel = textureSize(uDepth, 0) - 1;
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec3 p = viewPosition(pixel);
    if (p.z == BACKGROUND) {
        result = vec2(1.0, BACKGROUND);
        return;
    }
    // The normal from the neighbours on the nearer side in depth, so an outline does not
    // tilt the surface it bounds.
    vec3 left = viewPosition(pixel - ivec2(1, 0));
    vec3 right = viewPosition(pixel + ivec2(1, 0));
    vec3 below = viewPosition(pixel - ivec2(0, 1));
    vec3 above = viewPosition(pixel + ivec2(0, 1));
    vec3 dx = abs(right.z - p.z) < abs(p.z - left.z) ? right - p : p - left;
    vec3 dy = abs(above.z - p.z) < abs(p.z - below.z) ? above - p : p - below;
    vec3 n = cross(dx, dy);
    n = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0, 0.0, 1.0);
    if (dot(n, uOrthographic ? vec3(0.0, 0.0, 1.0) : -p) < 0.0)
        n = -n;
    // The kernel turned by one of 9 angles in a 3 × 3 dither, which the blur then averages.
    int cell = pixel.x % 3 + 3 * (pixel.y % 3);
    const int dither[9] = int[9](0, 5, 7, 3, 8, 1, 6, 2, 4);
    float angle = float(dither[cell]) * (2.0 * PI / 9.0);
    vec3 spin = vec3(cos(angle), sin(angle), 0.0);
    vec3 t = spin - n * dot(spin, n);
    if (dot(t, t) < 1e-6)
        t = vec3(0.0, 0.0, 1.0) - n * n.z;
    t = normalize(t);
    vec3 b = cross(n, t);
    float occluded = 0.0;
    for (int i = 0; i < KERNEL_SIZE; ++i) {
        vec3 s = p + (t * uKernel[i].x + b * uKernel[i].y + n * uKernel[i].z) * uRadius;
        vec4 clip = uProjection * vec4(s, 1.0);
        vec2 at = clip.xy / clip.w * 0.5 + 0.5;
        if (any(lessThan(at, vec2(0.0))) || any(greaterThan(at, vec2(1.0))))
            continue;
        // Depth is linear across a flat face on screen, so filtering reads it exactly where the
        // sample falls: a face seen at a grazing angle does not shade itself.
        float depth = textureLod(uDepth, at, 0.0).r;
        if (depth >= 1.0)
            continue;
        float z = viewZ(depth);
        // Something far in front of the point hides nothing near it: an occluder counts in
        // full within the radius in depth and not at all beyond twice the radius.
        float near = clamp(2.0 - abs(p.z - z) / uRadius, 0.0, 1.0);
        occluded += z >= s.z + uBias ? near : 0.0;
    }
    result = vec2(clamp(1.0 - uIntensity * occluded / float(KERNEL_SIZE), 0.0, 1.0), p.z);
}
)";

// The 3 × 3 blur in one pass, so that each of the dither's nine angles counts once; taps
// across a step in depth count less, down to none. Only the occlusion is kept.
const char* const blurFragmentShader = R"(#version 330 core
const float BACKGROUND = -1e9;
uniform sampler2D uSource;
uniform float uRadius;
out float result;
void main() {
    ivec2 last = textureSize(uSource, 0) - 1;
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    float centre = texelFetch(uSource, pixel, 0).g;
    if (centre == BACKGROUND) {
        result = 1.0;
        return;
    }
    float sum = 0.0;
    float weight = 0.0;
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec2 tap = texelFetch(uSource, clamp(pixel + ivec2(x, y), ivec2(0), last), 0).rg;
            float w = max(0.0, 1.0 - abs(tap.y - centre) / uRadius);
            sum += tap.x * w;
            weight += w;
        }
    }
    result = sum / weight;
}
)";

// Directions over the hemisphere around +z, denser towards the normal (cosine-weighted),
// with lengths from a tenth of the radius to all of it, more of them short.
QList<QVector3D> kernel() {
    QList<QVector3D> directions;
    const double goldenAngle = std::numbers::pi * (3 - std::sqrt(5.0));
    for (int i = 0; i < kernelSize; ++i) {
        const double z = std::sqrt(1 - (i + 0.5) / kernelSize);
        const double r = std::sqrt(1 - z * z);
        const double phi = i * goldenAngle;
        const double v = ((i * 5) % kernelSize + 0.5) / kernelSize;
        const double length = 0.1 + 0.9 * v * v;
        directions.append(QVector3D(float(r * std::cos(phi) * length), float(r * std::sin(phi) * length),
                                    float(z * length)));
    }
    return directions;
}

std::unique_ptr<QOpenGLShaderProgram> link(const char* vertex, const char* fragment, QString* error) {
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) || !program->link()) {
        *error = program->log();
        return nullptr;
    }
    return program;
}

} // namespace

struct AmbientOcclusionPass::Targets {
    QSize size;
    // Per set: one sample a pixel, as a texture the occlusion pass reads, and the blurred
    // occlusion alone.
    GLuint depthFramebuffer[2] = {};
    GLuint depth[2] = {};
    GLuint blurredFramebuffer[2] = {};
    GLuint blurred[2] = {};
    // The occlusion with its depth, before the blur: each set's is blurred before the next
    // set's is gathered.
    GLuint rawFramebuffer = 0;
    GLuint raw = 0;
};

AmbientOcclusionPass::AmbientOcclusionPass(OffscreenGLContext& context) : m_context(context) {
    m_depthProgram = link(depthVertexShader, depthFragmentShader, &m_error);
    if (!m_depthProgram)
        return;
    m_occlusionProgram = link(frameTriangleVertexShader, occlusionFragmentShader, &m_error);
    if (!m_occlusionProgram)
        return;
    m_blurProgram = link(frameTriangleVertexShader, blurFragmentShader, &m_error);
    if (!m_blurProgram)
        return;
    m_modelLocation = m_depthProgram->uniformLocation("uModel");
    const QList<QVector3D> directions = kernel();
    m_occlusionProgram->bind();
    m_occlusionProgram->setUniformValue("uDepth", 3);
    m_occlusionProgram->setUniformValueArray("uKernel", directions.constData(), int(directions.size()));
    m_occlusionProgram->release();
    m_blurProgram->bind();
    m_blurProgram->setUniformValue("uSource", 3);
    m_blurProgram->release();
    // The core profile draws nothing without a vertex array, even one with no attributes.
    m_context.functions()->glGenVertexArrays(1, &m_emptyArray);
    m_ready = true;
}

AmbientOcclusionPass::~AmbientOcclusionPass() {
    if (QOpenGLContext::currentContext() != m_context.context())
        return; // the context is gone; its objects with it
    releaseTargets();
    if (m_emptyArray)
        m_context.functions()->glDeleteVertexArrays(1, &m_emptyArray);
}

bool AmbientOcclusionPass::isWanted(const Camera& camera) {
    return camera.screenSpaceAmbientOcclusionIntensity > 0 && camera.screenSpaceAmbientOcclusionRadius > 0;
}

bool AmbientOcclusionPass::isSolid(const Material& material) {
    auto opaque = [this](const QImage& image) {
        if (!image.hasAlphaChannel())
            return true;
        const auto found = m_opaqueImages.constFind(image.cacheKey());
        if (found != m_opaqueImages.cend())
            return found.value();
        const QImage pixels =
            image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
                ? image
                : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        bool all = true;
        for (int y = 0; y < pixels.height() && all; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
            for (int x = 0; x < pixels.width() && all; ++x)
                all = qAlpha(line[x]) == 255;
        }
        // A bound, for a program that paints a fresh picture for every build.
        if (m_opaqueImages.size() >= 4096)
            m_opaqueImages.clear();
        m_opaqueImages.insert(image.cacheKey(), all);
        return all;
    };
    if (!material.writesToDepthBuffer || material.transparency < 1 || material.diffuseColor.alphaF() < 1)
        return false;
    if (!material.transparentImage.isNull()) {
        if (!opaque(material.transparentImage))
            return false;
    } else if (material.transparentColor && material.transparentColor->alphaF() < 1) {
        return false;
    }
    return material.diffuseImage.isNull() || opaque(material.diffuseImage);
}

bool AmbientOcclusionPass::beginDepth(const QSize& pixelSize, const QMatrix4x4& viewProjection, int set) {
    // Half the picture's size each way (rounded up): a quarter of the work, and the blur
    // and the filtered read in the shading pass hide the coarser grid.
    const QSize size((pixelSize.width() + 1) / 2, (pixelSize.height() + 1) / 2);
    if (!ensureTargets(size))
        return false;
    QOpenGLExtraFunctions* gl = m_context.functions();
    m_blendWasOn = gl->glIsEnabled(GL_BLEND);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_targets->depthFramebuffer[set]);
    gl->glViewport(0, 0, size.width(), size.height());
    gl->glDisable(GL_BLEND);
    gl->glEnable(GL_DEPTH_TEST);
    gl->glDepthFunc(GL_LESS);
    gl->glDepthMask(GL_TRUE);
    const float far = 1;
    gl->glClearBufferfv(GL_DEPTH, 0, &far);
    m_depthProgram->bind();
    m_depthProgram->setUniformValue("uViewProjection", viewProjection);
    return true;
}

void AmbientOcclusionPass::setModel(const QMatrix4x4& model) {
    m_depthProgram->setUniformValue(m_modelLocation, model);
}

void AmbientOcclusionPass::occlude(const QMatrix4x4& projection, const Camera& camera, int set) {
    QOpenGLExtraFunctions* gl = m_context.functions();
    m_depthProgram->release();
    // The passes write every pixel, the background open and far.
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_CULL_FACE);
    gl->glBindVertexArray(m_emptyArray);
    gl->glActiveTexture(GL_TEXTURE3);

    const float radius = float(camera.screenSpaceAmbientOcclusionRadius);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_targets->rawFramebuffer);
    gl->glViewport(0, 0, m_targets->size.width(), m_targets->size.height());
    gl->glBindTexture(GL_TEXTURE_2D, m_targets->depth[set]);
    m_occlusionProgram->bind();
    m_occlusionProgram->setUniformValue("uProjection", projection);
    const QMatrix4x4 inverse = projection.inverted();
    m_occlusionProgram->setUniformValue("uInverseProjection", inverse);
    m_occlusionProgram->setUniformValue("uDepthToZ",
                                        QVector4D(2 * inverse(2, 2), inverse(2, 3) - inverse(2, 2),
                                                  2 * inverse(3, 2), inverse(3, 3) - inverse(3, 2)));
    m_occlusionProgram->setUniformValue("uOrthographic", camera.orthographic);
    m_occlusionProgram->setUniformValue("uRadius", radius);
    m_occlusionProgram->setUniformValue("uBias", float(camera.screenSpaceAmbientOcclusionBias));
    m_occlusionProgram->setUniformValue("uIntensity", float(camera.screenSpaceAmbientOcclusionIntensity));
    gl->glDrawArrays(GL_TRIANGLES, 0, 3);

    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_targets->blurredFramebuffer[set]);
    gl->glBindTexture(GL_TEXTURE_2D, m_targets->raw);
    m_blurProgram->bind();
    m_blurProgram->setUniformValue("uRadius", radius);
    gl->glDrawArrays(GL_TRIANGLES, 0, 3);
    m_blurProgram->release();

    gl->glBindTexture(GL_TEXTURE_2D, m_targets->blurred[set]);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindVertexArray(0);
    gl->glEnable(GL_DEPTH_TEST);
    if (m_blendWasOn)
        gl->glEnable(GL_BLEND);
}

GLuint AmbientOcclusionPass::occlusion(int set) const {
    return m_targets ? m_targets->blurred[set] : 0;
}

bool AmbientOcclusionPass::ensureTargets(const QSize& size) {
    if (m_targets && m_targets->size == size)
        return true;
    releaseTargets();
    QOpenGLExtraFunctions* gl = m_context.functions();
    auto targets = std::make_unique<Targets>();
    targets->size = size;
    auto makeTexture = [&](GLenum internalFormat, GLenum format, GLenum type, GLenum filter) {
        GLuint id = 0;
        gl->glGenTextures(1, &id);
        gl->glBindTexture(GL_TEXTURE_2D, id);
        gl->glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), size.width(), size.height(), 0, format,
                         type, nullptr);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return id;
    };
    bool complete = true;
    auto makeFramebuffer = [&](GLuint* framebuffer, GLenum attachment, GLuint texture) {
        gl->glGenFramebuffers(1, framebuffer);
        gl->glBindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
        gl->glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
        if (attachment == GL_DEPTH_ATTACHMENT) {
            const GLenum none = GL_NONE;
            gl->glDrawBuffers(1, &none);
            gl->glReadBuffer(GL_NONE);
        }
        complete = complete && gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    };
    for (int set = 0; set < 2; ++set) {
        // Float depth, as the fragments' own depth: the occlusion pass filters it.
        targets->depth[set] = makeTexture(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, GL_LINEAR);
        makeFramebuffer(&targets->depthFramebuffer[set], GL_DEPTH_ATTACHMENT, targets->depth[set]);
        // Eight bits are plenty for a factor on the ambient light, and llvmpipe filters them
        // far faster than floats.
        targets->blurred[set] = makeTexture(GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_LINEAR);
        makeFramebuffer(&targets->blurredFramebuffer[set], GL_COLOR_ATTACHMENT0, targets->blurred[set]);
    }
    targets->raw = makeTexture(GL_RG32F, GL_RG, GL_FLOAT, GL_NEAREST);
    makeFramebuffer(&targets->rawFramebuffer, GL_COLOR_ATTACHMENT0, targets->raw);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    m_targets = std::move(targets);
    if (!complete) {
        releaseTargets();
        return false;
    }
    return true;
}

void AmbientOcclusionPass::releaseTargets() {
    if (!m_targets)
        return;
    QOpenGLExtraFunctions* gl = m_context.functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_context.context()->defaultFramebufferObject());
    const GLuint framebuffers[5] = {m_targets->depthFramebuffer[0], m_targets->depthFramebuffer[1],
                                    m_targets->blurredFramebuffer[0], m_targets->blurredFramebuffer[1],
                                    m_targets->rawFramebuffer};
    gl->glDeleteFramebuffers(5, framebuffers);
    const GLuint textures[5] = {m_targets->depth[0], m_targets->depth[1], m_targets->blurred[0],
                                m_targets->blurred[1], m_targets->raw};
    gl->glDeleteTextures(5, textures);
    m_targets.reset();
}

} // namespace tallix
