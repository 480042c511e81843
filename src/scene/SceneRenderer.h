#pragma once
// Draws a scene into an image with OpenGL: one physically based shader (environment image,
// an ambient and directional lights, linear lighting, a fixed tone curve when the camera
// asks for it, sRGB out), screen-space ambient occlusion when the camera asks for it
// (AmbientOcclusionPass), 4× multisampling, opaque parts first and see-through parts back
// to front, on a transparent background. A run of pictures (renderFrames) overlaps the
// preparing of each picture with the rasterising of another.
//
// Lives on one thread with its context current there; every call checks that thread.
// Geometry is uploaded once per frame set and kept while its object lives, so a geometry
// is not changed once drawn; a picture is uploaded once (by QImage::cacheKey) and kept
// while any copy of it lives outside the renderer (a material's, a picture cache's).
#include "scene/SceneNode.h"

#include <QHash>
#include <QImage>
#include <QSize>

#include <functional>
#include <memory>

class QOpenGLShaderProgram;

namespace tallix {

class AmbientOcclusionPass;
class OffscreenGLContext;

struct SceneLighting {
    // An equirectangular picture around the scene: top row straight up, the middle column
    // straight down −z.
    QImage environment;
    double environmentIntensity = 1.0;
};

class SceneRenderer {
  public:
    // The context must be current on this thread.
    explicit SceneRenderer(OffscreenGLContext& context);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // The shader compiled and linked.
    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }

    // Premultiplied RGBA, top row first; a null image when it cannot draw.
    QImage render(const SceneNode& root, const SceneNode& pointOfView, const SceneLighting& lighting,
                  const QSize& pixelSize);

    // `count` pictures of one scene, posed for picture k by pose(k), or none when one cannot be
    // drawn. A picture takes the nodes' places, lights and opacities when it is posed but is
    // shaded after the next picture has been posed, so a pose may move, turn, scale and fade
    // nodes, not change their paints or geometry. Pictures go two at a time, so that
    // preparing one overlaps the rasterising of another.
    QList<QImage> renderFrames(const SceneNode& root, const SceneNode& pointOfView,
                               const SceneLighting& lighting, const QSize& pixelSize, int count,
                               const std::function<void(int)>& pose);

    // The pictures uploaded and their memory on the graphics side, mipmaps included.
    int textureCount() const;
    qint64 textureBytes() const;

  private:
    struct Mesh;
    struct Texture;
    struct Targets;
    struct DrawItem;
    struct Frame;
    Mesh* mesh(const std::shared_ptr<Geometry>& geometry);
    unsigned texture(const QImage& image);
    // A picture's steps, in the order a run sends them: the scene walked as posed, the
    // solid parts' depth, the occlusion, the shading into the picture's multisampled target,
    // its average (resolve) and the read-back. Slot 0 or 1: the picture's targets.
    bool prepare(const SceneNode& root, const SceneNode& pointOfView, const QSize& pixelSize, Frame& frame);
    void drawDepth(Frame& frame);
    void drawOcclusion(const Frame& frame);
    void drawShading(const Frame& frame, const SceneLighting& lighting);
    void drawGeometry(const DrawItem& item);
    void resolve(int slot);
    QImage readBack(int slot);
    void dropFences();
    bool ensurePicture(const QSize& size, int slot);
    bool ensureOcclusion();
    void releaseTargets();
    void assertThread() const;

    OffscreenGLContext& m_context;
    std::unique_ptr<QOpenGLShaderProgram> m_plainProgram;
    // The same with ambient occlusion, made when a camera first asks for it.
    std::unique_ptr<QOpenGLShaderProgram> m_occludedProgram;
    // Averages the multisampled picture.
    std::unique_ptr<QOpenGLShaderProgram> m_resolveProgram;
    void (*m_texImage2DMultisample)(unsigned, int, unsigned, int, int, unsigned char) = nullptr;
    unsigned m_emptyArray = 0;
    // One of the two, for the picture being drawn.
    QOpenGLShaderProgram* m_program = nullptr;
    bool m_ready = false;
    QString m_error;
    QHash<const Geometry*, std::shared_ptr<Mesh>> m_meshes;
    QHash<qint64, Texture> m_textures;
    std::unique_ptr<Targets> m_targets;
    std::unique_ptr<AmbientOcclusionPass> m_occlusion;
    bool m_occlusionFailed = false;
};

} // namespace tallix
