#include "scene/SceneRenderer.h"

#include "core/async/FreedMemory.h"
#include "scene/AmbientOcclusionPass.h"
#include "scene/FrameTriangle.h"
#include "scene/OffscreenGLContext.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QThread>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tallix {

namespace {

// GLSL 3.30 that also compiles in a 4.5 compatibility context.
const char* const vertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProjection;
out vec3 vWorldPosition;
out vec3 vNormal;
out vec2 vUV;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorldPosition = world.xyz;
    vNormal = uNormalMatrix * aNormal;
    vUV = aUV;
    gl_Position = uViewProjection * world;
}
)";

// The version line comes first in the program's source, the variant's defines after it.
const char* const fragmentShader = R"(
in vec3 vWorldPosition;
in vec3 vNormal;
in vec2 vUV;
uniform bool uPhysical;
uniform vec4 uDiffuseColor;
uniform bool uHasDiffuseMap;
uniform sampler2D uDiffuseMap;
uniform bool uHasTransparentMap;
uniform sampler2D uTransparentMap;
uniform float uOpacity;
uniform float uRoughness;
uniform float uMetalness;
uniform vec3 uEmission;
uniform bool uDoubleSided;
uniform bool uHasEnvironment;
uniform sampler2D uEnvironment;
uniform float uEnvironmentIntensity;
uniform float uEnvironmentLevels;
uniform vec3 uAmbient;
uniform int uLightCount;
uniform vec3 uLightDirection[4];
uniform vec3 uLightColor[4];
uniform bool uOrthographic;
uniform vec3 uViewDirection;
uniform vec3 uCameraPosition;
uniform bool uToneMapped;
uniform float uExposure;
#ifdef AMBIENT_OCCLUSION
// The light left at each pixel by what surrounds it, for the ambient and environment light.
uniform sampler2D uOcclusion;
uniform bool uOccluded;
#endif
out vec4 fragColor;

const float PI = 3.14159265358979;

vec3 environment(vec3 direction, float level) {
    vec3 d = normalize(direction);
    vec2 uv = vec2(0.5 + atan(d.x, -d.z) / (2.0 * PI), acos(clamp(d.y, -1.0, 1.0)) / PI);
    return textureLod(uEnvironment, uv, level).rgb;
}

float ggx(float nh, float a) {
    float a2 = a * a;
    float d = nh * nh * (a2 - 1.0) + 1.0;
    return a2 / (PI * d * d);
}

float smith(float nv, float nl, float roughness) {
    float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
    return (nv / (nv * (1.0 - k) + k)) * (nl / (nl * (1.0 - k) + k));
}

// Cheaper on a software rasteriser than pow(x, 5.0), which becomes exp2(5 log2 x).
float pow5(float x) {
    float x2 = x * x;
    return x2 * x2 * x;
}

vec3 encode(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

void main() {
    vec4 base = uDiffuseColor;
    if (uHasDiffuseMap)
        base *= texture(uDiffuseMap, vUV);
    float alpha = base.a * uOpacity;
    if (uHasTransparentMap)
        alpha *= texture(uTransparentMap, vUV).a;
    vec3 color;
    if (uPhysical) {
        // Builders may leave normals unnormalised or zero.
        vec3 n = vNormal;
        vec3 v = uOrthographic ? uViewDirection : normalize(uCameraPosition - vWorldPosition);
        n = dot(n, n) > 1e-12 ? normalize(n) : v;
        if (uDoubleSided && !gl_FrontFacing)
            n = -n;
        float roughness = clamp(uRoughness, 0.04, 1.0);
        float metal = clamp(uMetalness, 0.0, 1.0);
        vec3 albedo = base.rgb;
        vec3 f0 = mix(vec3(0.04), albedo, metal);
        vec3 diffuse = albedo * (1.0 - metal);
        float nv = max(dot(n, v), 1e-4);
        color = diffuse * uAmbient;
#ifdef AMBIENT_OCCLUSION
        // Drawn at half the picture's size each way.
        vec2 occlusionAt = gl_FragCoord.xy * 0.5 / vec2(textureSize(uOcclusion, 0));
        float occlusion = uOccluded ? textureLod(uOcclusion, occlusionAt, 0.0).r : 1.0;
        color *= occlusion;
#endif
        for (int i = 0; i < uLightCount; ++i) {
            vec3 l = -uLightDirection[i];
            float nl = max(dot(n, l), 0.0);
            if (nl <= 0.0)
                continue;
            vec3 h = normalize(l + v);
            vec3 f = f0 + (1.0 - f0) * pow5(1.0 - max(dot(h, v), 0.0));
            vec3 specular = f * ggx(max(dot(n, h), 0.0), roughness * roughness) * smith(nv, nl, roughness) /
                            (4.0 * nv * nl + 1e-4);
            // An intensity of 1 lights a white matte face to white.
            color += ((1.0 - f) * diffuse + PI * specular) * uLightColor[i] * nl;
        }
        if (uHasEnvironment) {
            vec3 fr = f0 + (max(vec3(1.0 - roughness), f0) - f0) * pow5(1.0 - nv);
            vec3 irradiance = environment(n, uEnvironmentLevels - 2.0);
            vec3 reflected = environment(reflect(-v, n), roughness * (uEnvironmentLevels - 2.0));
            vec3 surrounding = uEnvironmentIntensity * ((1.0 - fr) * diffuse * irradiance + fr * reflected);
#ifdef AMBIENT_OCCLUSION
            surrounding *= occlusion;
#endif
            color += surrounding;
        }
    } else {
        color = base.rgb;
    }
    color += uEmission;
    if (uToneMapped) {
        // A fixed filmic curve after the exposure.
        color *= uExposure;
        color = (color * (2.51 * color + 0.03)) / (color * (2.43 * color + 0.59) + 0.14);
    }
    fragColor = vec4(encode(color) * alpha, alpha);
}
)";

const char* const resolveFragmentShader = R"(#version 330 core
uniform sampler2DMS uSource;
out vec4 color;
void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    color = (texelFetch(uSource, pixel, 0) + texelFetch(uSource, pixel, 1) + texelFetch(uSource, pixel, 2) +
             texelFetch(uSource, pixel, 3)) * 0.25;
}
)";

QVector3D linear(const QColor& color) {
    auto channel = [](double c) {
        return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    };
    const QColor rgb = color.toRgb();
    return QVector3D(channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()));
}
} // namespace

struct SceneRenderer::DrawItem {
    const SceneNode* node;
    Geometry* geometry;
    // Consecutive elements of one material, drawn as one range.
    int element;
    int elementCount;
    Material* material;
    QMatrix4x4 model;
    QMatrix3x3 normalMatrix;
    float opacity;
    float depth;
    qsizetype order;
    // Solid: it lays down depth for the occlusion and is dimmed by it.
    bool occludes = false;
};

struct SceneRenderer::Mesh {
    std::weak_ptr<Geometry> geometry;
    GLuint vao = 0;
    GLuint vertices = 0;
    GLuint indices = 0;
    QList<QPair<qsizetype, qsizetype>> ranges; // offset, count per element
};

struct SceneRenderer::Texture {
    // A shared copy of the picture: once it is the only one left, nothing can draw the
    // picture again, and the texture goes at the next frame.
    QImage image;
    GLuint id = 0;
    qint64 bytes = 0;
};

namespace {

struct PictureTargets {
    GLuint multisampled = 0;
    // A texture, averaged by a pass of our own: llvmpipe's resolving blit waits for the
    // picture to be rasterised, and the next picture could not be prepared meanwhile.
    GLuint color = 0;
    GLuint depth = 0;
    GLuint resolved = 0;
    GLuint resolvedColor = 0;
    // Set when the picture's last pass has been sent, until it is read back.
    GLsync drawn = nullptr;
};

} // namespace

// Two pictures are drawn at a time, each with targets of its own: the rasteriser draws one
// while the next is prepared.
struct SceneRenderer::Targets {
    using Picture = PictureTargets;
    QSize size;
    // The second is made for the first run of more than one picture.
    std::optional<Picture> pictures[2];
};

// What a picture is drawn from, taken when it is posed: the scene may be posed for the next
// picture before this one is shaded.
struct SceneRenderer::Frame {
    int slot = 0; // its targets and its occlusion's
    QSize size;
    Camera camera;
    QMatrix4x4 projection;
    QMatrix4x4 viewProjection;
    QVector3D cameraPosition;
    QVector3D forward;
    QVector3D ambient;
    QList<QVector3D> lightDirections;
    QList<QVector3D> lightColors;
    QList<DrawItem> opaque;
    QList<DrawItem> translucent;
    bool occlusion = false;
};

namespace {

std::unique_ptr<QOpenGLShaderProgram> linkProgram(const QByteArray& defines, QString* error) {
    auto program = std::make_unique<QOpenGLShaderProgram>();
    const QByteArray fragment = "#version 330 core\n" + defines + fragmentShader;
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertexShader) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) || !program->link()) {
        *error = program->log();
        return nullptr;
    }
    return program;
}

} // namespace

SceneRenderer::SceneRenderer(OffscreenGLContext& context) : m_context(context) {
    assertThread();
    keepFreedMemoryForReuse();
    m_plainProgram = linkProgram({}, &m_error);
    if (!m_plainProgram)
        return;
    m_resolveProgram = std::make_unique<QOpenGLShaderProgram>();
    if (!m_resolveProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, frameTriangleVertexShader) ||
        !m_resolveProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, resolveFragmentShader) ||
        !m_resolveProgram->link()) {
        m_error = m_resolveProgram->log();
        return;
    }
    m_texImage2DMultisample = reinterpret_cast<decltype(m_texImage2DMultisample)>(
        m_context.context()->getProcAddress("glTexImage2DMultisample"));
    if (!m_texImage2DMultisample) {
        m_error = QStringLiteral("no multisampled textures");
        return;
    }
    m_context.functions()->glGenVertexArrays(1, &m_emptyArray);
    m_ready = true;
}

SceneRenderer::~SceneRenderer() {
    if (QOpenGLContext::currentContext() != m_context.context())
        return; // the context is gone; its objects with it
    QOpenGLExtraFunctions* gl = m_context.functions();
    for (const std::shared_ptr<Mesh>& mesh : std::as_const(m_meshes)) {
        gl->glDeleteVertexArrays(1, &mesh->vao);
        gl->glDeleteBuffers(1, &mesh->vertices);
        gl->glDeleteBuffers(1, &mesh->indices);
    }
    for (const Texture& texture : std::as_const(m_textures))
        gl->glDeleteTextures(1, &texture.id);
    releaseTargets();
    if (m_emptyArray)
        gl->glDeleteVertexArrays(1, &m_emptyArray);
    m_occlusion.reset();
    m_occludedProgram.reset();
    m_resolveProgram.reset();
    m_plainProgram.reset();
}

bool SceneRenderer::ensureOcclusion() {
    // Made when a camera first asks; a pass that cannot be made leaves the pictures unoccluded.
    if (m_occlusionFailed)
        return false;
    if (!m_occlusion) {
        QString error;
        m_occludedProgram = linkProgram("#define AMBIENT_OCCLUSION\n", &error);
        m_occlusion = std::make_unique<AmbientOcclusionPass>(m_context);
        m_occlusionFailed = !m_occludedProgram || !m_occlusion->isReady();
        if (m_occlusionFailed) {
            m_occludedProgram.reset();
            m_occlusion.reset();
        }
    }
    return !m_occlusionFailed;
}

void SceneRenderer::assertThread() const {
    // Every GL call of the renderer happens on its context's thread, never elsewhere.
    Q_ASSERT(m_context.context() && QThread::currentThread() == m_context.context()->thread());
    Q_ASSERT(QOpenGLContext::currentContext() == m_context.context());
}

SceneRenderer::Mesh* SceneRenderer::mesh(const std::shared_ptr<Geometry>& geometry) {
    const auto found = m_meshes.constFind(geometry.get());
    if (found != m_meshes.cend() && found.value()->geometry.lock() == geometry)
        return found.value().get();
    QOpenGLExtraFunctions* gl = m_context.functions();
    auto mesh = std::make_shared<Mesh>();
    mesh->geometry = geometry;
    QList<float> interleaved;
    interleaved.reserve(geometry->positions.size() * 8);
    for (qsizetype i = 0; i < geometry->positions.size(); ++i) {
        const QVector3D& p = geometry->positions[i];
        const QVector3D& n = geometry->normals[i];
        const QVector2D& t = geometry->uvs[i];
        interleaved.append({p.x(), p.y(), p.z(), n.x(), n.y(), n.z(), t.x(), t.y()});
    }
    QList<quint32> indices;
    for (const GeometryElement& element : geometry->elements) {
        mesh->ranges.append({indices.size(), element.indices.size()});
        indices.append(element.indices);
    }
    gl->glGenVertexArrays(1, &mesh->vao);
    gl->glBindVertexArray(mesh->vao);
    gl->glGenBuffers(1, &mesh->vertices);
    gl->glBindBuffer(GL_ARRAY_BUFFER, mesh->vertices);
    gl->glBufferData(GL_ARRAY_BUFFER, interleaved.size() * sizeof(float), interleaved.constData(),
                     GL_STATIC_DRAW);
    gl->glGenBuffers(1, &mesh->indices);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->indices);
    gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof(quint32), indices.constData(),
                     GL_STATIC_DRAW);
    const GLsizei stride = 8 * sizeof(float);
    gl->glEnableVertexAttribArray(0);
    gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    gl->glEnableVertexAttribArray(1);
    gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    gl->glEnableVertexAttribArray(2);
    gl->glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    gl->glBindVertexArray(0);
    m_meshes.insert(geometry.get(), mesh);
    return mesh.get();
}

int SceneRenderer::textureCount() const {
    return int(m_textures.size());
}

qint64 SceneRenderer::textureBytes() const {
    qint64 bytes = 0;
    for (const Texture& texture : m_textures)
        bytes += texture.bytes;
    return bytes;
}

GLuint SceneRenderer::texture(const QImage& image) {
    const auto found = m_textures.constFind(image.cacheKey());
    if (found != m_textures.cend())
        return found->id;
    QOpenGLExtraFunctions* gl = m_context.functions();
    GLuint id = 0;
    gl->glGenTextures(1, &id);
    gl->glBindTexture(GL_TEXTURE_2D, id);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Straight alpha, so that the sRGB decode acts on colour alone; the shader multiplies
    // by alpha after decoding. Mipmaps from the CPU: llvmpipe's own are slow.
    QImage level = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int index = 0;
    qint64 bytes = 0;
    while (true) {
        const QImage straight = level.convertToFormat(QImage::Format_RGBA8888);
        gl->glTexImage2D(GL_TEXTURE_2D, index, GL_SRGB8_ALPHA8, straight.width(), straight.height(), 0,
                         GL_RGBA, GL_UNSIGNED_BYTE, straight.constBits());
        bytes += qint64(straight.width()) * straight.height() * 4;
        if (level.width() == 1 && level.height() == 1)
            break;
        level = level.scaled(std::max(1, level.width() / 2), std::max(1, level.height() / 2),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ++index;
    }
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, index);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    m_textures.insert(image.cacheKey(), Texture{image, id, bytes});
    return id;
}

bool SceneRenderer::ensurePicture(const QSize& size, int slot) {
    if (m_targets && m_targets->size != size)
        releaseTargets();
    if (!m_targets) {
        m_targets = std::make_unique<Targets>();
        m_targets->size = size;
    }
    if (m_targets->pictures[slot])
        return true;
    QOpenGLExtraFunctions* gl = m_context.functions();
    Targets::Picture& picture = m_targets->pictures[slot].emplace();
    gl->glGenFramebuffers(1, &picture.multisampled);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, picture.multisampled);
    gl->glGenTextures(1, &picture.color);
    gl->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, picture.color);
    m_texImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, 4, GL_RGBA8, size.width(), size.height(), GL_TRUE);
    gl->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, picture.color,
                               0);
    gl->glGenRenderbuffers(1, &picture.depth);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, picture.depth);
    gl->glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_DEPTH_COMPONENT24, size.width(),
                                         size.height());
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, picture.depth);
    bool complete = gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl->glGenFramebuffers(1, &picture.resolved);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, picture.resolved);
    gl->glGenRenderbuffers(1, &picture.resolvedColor);
    gl->glBindRenderbuffer(GL_RENDERBUFFER, picture.resolvedColor);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.width(), size.height());
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  picture.resolvedColor);
    complete = complete && gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
        releaseTargets();
        return false;
    }
    return true;
}

void SceneRenderer::releaseTargets() {
    if (!m_targets)
        return;
    dropFences();
    QOpenGLExtraFunctions* gl = m_context.functions();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_context.context()->defaultFramebufferObject());
    for (const std::optional<Targets::Picture>& picture : m_targets->pictures) {
        if (!picture)
            continue;
        gl->glDeleteFramebuffers(1, &picture->multisampled);
        gl->glDeleteFramebuffers(1, &picture->resolved);
        gl->glDeleteTextures(1, &picture->color);
        const GLuint buffers[2] = {picture->depth, picture->resolvedColor};
        gl->glDeleteRenderbuffers(2, buffers);
    }
    m_targets.reset();
}

QImage SceneRenderer::render(const SceneNode& root, const SceneNode& pointOfView,
                             const SceneLighting& lighting, const QSize& pixelSize) {
    const QList<QImage> frames = renderFrames(root, pointOfView, lighting, pixelSize, 1, {});
    return frames.isEmpty() ? QImage() : frames.first();
}

QList<QImage> SceneRenderer::renderFrames(const SceneNode& root, const SceneNode& pointOfView,
                                          const SceneLighting& lighting, const QSize& pixelSize, int count,
                                          const std::function<void(int)>& pose) {
    assertThread();
    if (!m_ready || !pointOfView.camera || pixelSize.isEmpty() || pixelSize.width() > 8192 ||
        pixelSize.height() > 8192 || count <= 0)
        return {};
    QOpenGLExtraFunctions* gl = m_context.functions();
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    // llvmpipe rasterises passes in the order they were sent, and a pass that reads what a
    // queued pass draws waits for everything queued. So pictures go two at a time: both are
    // shaded back to back, the second prepared while the first is rasterised, and the next
    // two are posed and their depth sent meanwhile; their occlusion then waits for all of it,
    // and the two finished pictures are averaged and read back without waiting again.
    auto start = [&](int k, Frame& frame) {
        if (pose)
            pose(k);
        frame = Frame();
        frame.slot = k % 2;
        if (!prepare(root, pointOfView, pixelSize, frame))
            return false;
        drawDepth(frame);
        return true;
    };
    QList<QImage> frames;
    frames.reserve(count);
    Frame current[2];
    Frame next[2];
    bool ok = true;
    for (int j = 0; j < std::min(count, 2) && ok; ++j)
        ok = start(j, current[j]);
    for (int j = 0; j < std::min(count, 2) && ok; ++j)
        drawOcclusion(current[j]);
    for (int first = 0; first < count && ok; first += 2) {
        const int here = std::min(count - first, 2);
        for (int j = 0; j < here; ++j)
            drawShading(current[j], lighting);
        const int after = std::clamp(count - first - 2, 0, 2);
        for (int j = 0; j < after && ok; ++j)
            ok = start(first + 2 + j, next[j]);
        for (int j = 0; j < after && ok; ++j)
            drawOcclusion(next[j]);
        for (int j = 0; j < here && ok; ++j)
            resolve(j);
        for (int j = 0; j < here && ok; ++j) {
            QImage image = readBack(j);
            ok = !image.isNull();
            if (ok)
                frames.append(std::move(image));
        }
        std::swap(current, next);
    }
    if (!ok) {
        dropFences();
        return {};
    }
    return frames;
}

void SceneRenderer::dropFences() {
    if (!m_targets)
        return;
    for (std::optional<Targets::Picture>& picture : m_targets->pictures) {
        if (picture && picture->drawn) {
            m_context.functions()->glDeleteSync(picture->drawn);
            picture->drawn = nullptr;
        }
    }
}

QImage SceneRenderer::readBack(int slot) {
    QOpenGLExtraFunctions* gl = m_context.functions();
    if (!m_targets || !m_targets->pictures[slot] || !m_targets->pictures[slot]->drawn)
        return {};
    Targets::Picture& picture = *m_targets->pictures[slot];
    // Waiting for this picture alone: reading a picture still being drawn would first wait
    // for everything sent since.
    gl->glClientWaitSync(picture.drawn, GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000ull);
    gl->glDeleteSync(picture.drawn);
    picture.drawn = nullptr;
    const QSize size = m_targets->size;
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, picture.resolved);
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_context.context()->defaultFramebufferObject());
    if (gl->glGetError() != GL_NO_ERROR)
        return {};
    return image;
}

bool SceneRenderer::prepare(const SceneNode& root, const SceneNode& pointOfView, const QSize& pixelSize,
                            Frame& frame) {
    if (!ensurePicture(pixelSize, frame.slot))
        return false;
    QOpenGLExtraFunctions* gl = m_context.functions();

    // Geometry of models already dropped.
    for (auto it = m_meshes.begin(); it != m_meshes.end();) {
        if (it.value()->geometry.expired()) {
            gl->glDeleteVertexArrays(1, &it.value()->vao);
            gl->glDeleteBuffers(1, &it.value()->vertices);
            gl->glDeleteBuffers(1, &it.value()->indices);
            it = m_meshes.erase(it);
        } else {
            ++it;
        }
    }
    // Pictures nobody holds any more: a builder that paints a picture per build would
    // otherwise add a texture with every render.
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (it->image.isDetached()) {
            gl->glDeleteTextures(1, &it->id);
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }

    const Camera& camera = *pointOfView.camera;
    const QMatrix4x4 cameraWorld = pointOfView.worldTransform();
    const QMatrix4x4 view = cameraWorld.inverted();
    const float aspect = float(pixelSize.width()) / float(pixelSize.height());
    QMatrix4x4 projection;
    // Flipped vertically, so the first row read back is the picture's top row.
    projection.scale(1, -1, 1);
    if (camera.orthographic) {
        const float s = float(camera.orthographicScale);
        projection.ortho(-s * aspect, s * aspect, -s, s, float(camera.zNear), float(camera.zFar));
    } else {
        projection.perspective(float(camera.fieldOfView), aspect, float(camera.zNear), float(camera.zFar));
    }
    const QMatrix4x4 viewProjection = projection * view;
    const QVector3D cameraPosition = cameraWorld.map(QVector3D());
    const QVector3D forward = cameraWorld.mapVector(QVector3D(0, 0, -1)).normalized();

    QVector3D ambient;
    QList<QVector3D> lightDirections;
    QList<QVector3D> lightColors;
    QList<DrawItem> opaque;
    QList<DrawItem> translucent;
    root.walk([&](const SceneNode& node) {
        if (node.light) {
            const QVector3D color = linear(node.light->color) * float(node.light->intensity / 1000.0);
            if (node.light->type == Light::Type::ambient) {
                ambient += color;
            } else if (lightDirections.size() < 4) {
                lightDirections.append(node.worldTransform().mapVector(QVector3D(0, 0, -1)).normalized());
                lightColors.append(color);
            }
        }
        if (!node.geometry || node.geometry->elements.isEmpty() || !node.geometry->isValid())
            return;
        const double opacity = node.worldOpacity();
        if (opacity <= 0)
            return;
        const QMatrix4x4 model = node.worldTransform();
        const BoundingBox box = node.geometry->boundingBox();
        const QVector3D centre = model.map((box.min + box.max) / 2);
        const float depth = QVector3D::dotProduct(centre - cameraPosition, forward);
        const QList<GeometryElement>& elements = node.geometry->elements;
        for (int e = 0; e < elements.size(); ++e) {
            const GeometryElement& element = elements[e];
            if (!element.material || element.indices.isEmpty())
                continue;
            // A box's six faces usually share one paint: one draw instead of six.
            int count = 1;
            while (e + count < elements.size() && (elements[e + count].material == element.material ||
                                                   elements[e + count].indices.isEmpty()))
                ++count;
            DrawItem item{&node,
                          node.geometry.get(),
                          e,
                          count,
                          element.material.get(),
                          model,
                          model.normalMatrix(),
                          float(opacity),
                          depth};
            if (opacity < 1 || element.material->isTranslucent())
                translucent.append(item);
            else
                opaque.append(item);
            e += count - 1;
        }
    });
    // Near to far, so the depth test spares the shading of what is hidden; equal depths keep
    // the tree's order. A part that leaves no depth behind keeps everything in tree order.
    if (std::all_of(opaque.cbegin(), opaque.cend(),
                    [](const DrawItem& item) { return item.material->writesToDepthBuffer; })) {
        for (qsizetype i = 0; i < opaque.size(); ++i)
            opaque[i].order = i;
        std::sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
            return a.depth != b.depth ? a.depth < b.depth : a.order < b.order;
        });
    }
    // Far to near; equal depths keep the tree's order.
    for (qsizetype i = 0; i < translucent.size(); ++i)
        translucent[i].order = i;
    std::sort(translucent.begin(), translucent.end(), [](const DrawItem& a, const DrawItem& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.order < b.order;
    });

    bool occlusion = AmbientOcclusionPass::isWanted(camera) && ensureOcclusion();
    // Occlusion needs the depth of the solid parts before shading; see-through parts neither
    // cast nor take it.
    if (occlusion) {
        for (QList<DrawItem>* items : {&opaque, &translucent})
            for (DrawItem& item : *items)
                item.occludes = item.opacity >= 1 && m_occlusion->isSolid(*item.material);
    }
    frame.size = pixelSize;
    frame.camera = camera;
    frame.projection = projection;
    frame.viewProjection = viewProjection;
    frame.cameraPosition = cameraPosition;
    frame.forward = forward;
    frame.ambient = ambient;
    frame.lightDirections = std::move(lightDirections);
    frame.lightColors = std::move(lightColors);
    frame.opaque = std::move(opaque);
    frame.translucent = std::move(translucent);
    frame.occlusion = occlusion;
    return true;
}

void SceneRenderer::drawGeometry(const DrawItem& item) {
    QOpenGLExtraFunctions* gl = m_context.functions();
    Mesh* m = mesh(item.node->geometry);
    if (item.material->doubleSided || item.geometry->doubleSided)
        gl->glDisable(GL_CULL_FACE);
    else
        gl->glEnable(GL_CULL_FACE);
    gl->glBindVertexArray(m->vao);
    const auto& first = m->ranges[item.element];
    const auto& last = m->ranges[item.element + item.elementCount - 1];
    gl->glDrawElements(GL_TRIANGLES, GLsizei(last.first + last.second - first.first), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(first.first * sizeof(quint32)));
}

void SceneRenderer::drawDepth(Frame& frame) {
    if (!frame.occlusion)
        return;
    frame.occlusion = m_occlusion->beginDepth(frame.size, frame.viewProjection, frame.slot);
    if (!frame.occlusion)
        return;
    QOpenGLExtraFunctions* gl = m_context.functions();
    // The flip of the projection turns counter-clockwise triangles clockwise on screen.
    gl->glFrontFace(GL_CW);
    gl->glCullFace(GL_BACK);
    for (const QList<DrawItem>* items : {&frame.opaque, &frame.translucent}) {
        for (const DrawItem& item : *items) {
            if (item.occludes) {
                m_occlusion->setModel(item.model);
                drawGeometry(item);
            }
        }
    }
    gl->glBindVertexArray(0);
}

void SceneRenderer::drawOcclusion(const Frame& frame) {
    if (frame.occlusion)
        m_occlusion->occlude(frame.projection, frame.camera, frame.slot);
}

void SceneRenderer::drawShading(const Frame& frame, const SceneLighting& lighting) {
    QOpenGLExtraFunctions* gl = m_context.functions();
    const Camera& camera = frame.camera;
    const QSize pixelSize = frame.size;
    const bool occlusion = frame.occlusion;
    gl->glEnable(GL_DEPTH_TEST);
    gl->glDepthFunc(GL_LESS);
    gl->glEnable(GL_BLEND);
    // Premultiplied output over what is behind.
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl->glFrontFace(GL_CW);
    gl->glCullFace(GL_BACK);

    // Cleared only now, with nothing else drawn in between: llvmpipe then clears as it
    // shades rather than in a pass of its own.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_targets->pictures[frame.slot]->multisampled);
    gl->glViewport(0, 0, pixelSize.width(), pixelSize.height());
    gl->glClearColor(0, 0, 0, 0);
    gl->glClearDepthf(1);
    gl->glDepthMask(GL_TRUE);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_program = occlusion ? m_occludedProgram.get() : m_plainProgram.get();
    m_program->bind();
    m_program->setUniformValue("uViewProjection", frame.viewProjection);
    m_program->setUniformValue("uOrthographic", camera.orthographic);
    m_program->setUniformValue("uViewDirection", -frame.forward);
    m_program->setUniformValue("uCameraPosition", frame.cameraPosition);
    m_program->setUniformValue("uToneMapped", camera.wantsHDR);
    m_program->setUniformValue("uExposure", float(std::exp2(camera.exposureOffset)));
    m_program->setUniformValue("uAmbient", frame.ambient);
    m_program->setUniformValue("uLightCount", int(frame.lightDirections.size()));
    m_program->setUniformValueArray("uLightDirection", frame.lightDirections.constData(),
                                    int(frame.lightDirections.size()));
    m_program->setUniformValueArray("uLightColor", frame.lightColors.constData(),
                                    int(frame.lightColors.size()));
    m_program->setUniformValue("uDiffuseMap", 0);
    m_program->setUniformValue("uTransparentMap", 1);
    m_program->setUniformValue("uEnvironment", 2);
    const bool hasEnvironment = !lighting.environment.isNull() && lighting.environmentIntensity > 0;
    m_program->setUniformValue("uHasEnvironment", hasEnvironment);
    if (hasEnvironment) {
        gl->glActiveTexture(GL_TEXTURE2);
        gl->glBindTexture(GL_TEXTURE_2D, texture(lighting.environment));
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        const int levels =
            1 +
            int(std::floor(std::log2(std::max(lighting.environment.width(), lighting.environment.height()))));
        m_program->setUniformValue("uEnvironmentLevels", float(levels));
        m_program->setUniformValue("uEnvironmentIntensity", float(lighting.environmentIntensity));
    }

    auto wrap = [](Material::Wrap w) { return w == Material::Wrap::repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE; };
    auto bindMap = [&](GLenum unit, const QImage& image, const Material& material) {
        gl->glActiveTexture(unit);
        gl->glBindTexture(GL_TEXTURE_2D, texture(image));
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(material.wrapS));
        gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(material.wrapT));
    };
    // Looked up once a frame rather than by name in every draw.
    const struct {
        int uModel;
        int uNormalMatrix;
        int uPhysical;
        int uDiffuseColor;
        int uHasDiffuseMap;
        int uHasTransparentMap;
        int uOpacity;
        int uRoughness;
        int uMetalness;
        int uEmission;
        int uDoubleSided;
    } at{m_program->uniformLocation("uModel"),         m_program->uniformLocation("uNormalMatrix"),
         m_program->uniformLocation("uPhysical"),      m_program->uniformLocation("uDiffuseColor"),
         m_program->uniformLocation("uHasDiffuseMap"), m_program->uniformLocation("uHasTransparentMap"),
         m_program->uniformLocation("uOpacity"),       m_program->uniformLocation("uRoughness"),
         m_program->uniformLocation("uMetalness"),     m_program->uniformLocation("uEmission"),
         m_program->uniformLocation("uDoubleSided")};
    const int uOccluded = m_program->uniformLocation("uOccluded");
    if (occlusion) {
        m_program->setUniformValue("uOcclusion", 3);
        gl->glActiveTexture(GL_TEXTURE3);
        gl->glBindTexture(GL_TEXTURE_2D, m_occlusion->occlusion(frame.slot));
    }
    auto draw = [&](const DrawItem& item) {
        const Material& material = *item.material;
        const QVector3D diffuse = linear(material.diffuseColor);
        m_program->setUniformValue(at.uModel, item.model);
        m_program->setUniformValue(at.uNormalMatrix, item.normalMatrix);
        m_program->setUniformValue(at.uPhysical,
                                   material.lightingModel == Material::LightingModel::physicallyBased);
        m_program->setUniformValue(at.uDiffuseColor,
                                   material.diffuseImage.isNull()
                                       ? QVector4D(diffuse, float(material.diffuseColor.alphaF()))
                                       : QVector4D(1, 1, 1, 1));
        m_program->setUniformValue(at.uHasDiffuseMap, !material.diffuseImage.isNull());
        if (!material.diffuseImage.isNull())
            bindMap(GL_TEXTURE0, material.diffuseImage, material);
        const bool transparentMap = !material.transparentImage.isNull();
        m_program->setUniformValue(at.uHasTransparentMap, transparentMap);
        if (transparentMap)
            bindMap(GL_TEXTURE1, material.transparentImage, material);
        float opacity = item.opacity * float(material.transparency);
        if (!transparentMap && material.transparentColor)
            opacity *= float(material.transparentColor->alphaF());
        m_program->setUniformValue(at.uOpacity, opacity);
        m_program->setUniformValue(at.uRoughness, float(material.roughness));
        m_program->setUniformValue(at.uMetalness, float(material.metalness));
        m_program->setUniformValue(at.uEmission,
                                   linear(material.emissionColor) * float(material.emissionIntensity));
        m_program->setUniformValue(at.uDoubleSided, material.doubleSided || item.geometry->doubleSided);
        if (occlusion)
            m_program->setUniformValue(uOccluded, item.occludes);
        gl->glDepthMask(material.writesToDepthBuffer ? GL_TRUE : GL_FALSE);
        drawGeometry(item);
    };
    for (const DrawItem& item : frame.opaque)
        draw(item);
    for (const DrawItem& item : frame.translucent)
        draw(item);
    gl->glBindVertexArray(0);
    m_program->release();
    gl->glDepthMask(GL_TRUE);
}

void SceneRenderer::resolve(int slot) {
    QOpenGLExtraFunctions* gl = m_context.functions();
    // The samples' mean, as a resolving blit gives it. Every pass sets the state it needs, so
    // nothing is restored.
    const QSize size = m_targets->size;
    Targets::Picture& picture = *m_targets->pictures[slot];
    gl->glBindFramebuffer(GL_FRAMEBUFFER, picture.resolved);
    gl->glViewport(0, 0, size.width(), size.height());
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_CULL_FACE);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, picture.color);
    m_resolveProgram->bind();
    gl->glBindVertexArray(m_emptyArray);
    gl->glDrawArrays(GL_TRIANGLES, 0, 3);
    gl->glBindVertexArray(0);
    m_resolveProgram->release();
    gl->glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    if (picture.drawn)
        gl->glDeleteSync(picture.drawn);
    picture.drawn = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

} // namespace tallix
