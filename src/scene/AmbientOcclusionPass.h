#pragma once
// Screen-space ambient occlusion for SceneRenderer. Before shading, the solid parts lay down
// their depth alone in a single-sample frame of half the picture's size each way; each
// pixel's occlusion is gathered from that depth over a hemisphere around the normal rebuilt
// from it, and a depth-aware 3 × 3 blur removes the sampling pattern. The shading pass,
// multisampled and otherwise unchanged, reads the result filtered at its own pixel and dims
// only the ambient and environment light by it. Knowing the occlusion before shading keeps
// the lighting in one pass (no split of direct and ambient light ahead of the tone curve,
// no second resolve); the cost is drawing the solid parts' triangles twice, depth only the
// first time. The screen passes leave the background open at once.
//
// Lives on the renderer's thread with its context current; every GL object it makes dies
// with it.
#include <QHash>
#include <QMatrix4x4>
#include <QSize>
#include <QString>

#include <memory>

class QOpenGLShaderProgram;

namespace tallix {

class OffscreenGLContext;
struct Camera;
struct Material;

class AmbientOcclusionPass {
  public:
    explicit AmbientOcclusionPass(OffscreenGLContext& context);
    ~AmbientOcclusionPass();
    AmbientOcclusionPass(const AmbientOcclusionPass&) = delete;
    AmbientOcclusionPass& operator=(const AmbientOcclusionPass&) = delete;

    // Whether the camera asks for occlusion at all.
    static bool isWanted(const Camera& camera);

    // The shaders compiled and linked.
    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }

    // Whether a part in this paint hides all that is behind it, so that it casts and takes
    // occlusion: no see-through colour, and pictures without a pixel short of full alpha
    // (painted pictures carry an alpha channel even when every pixel is opaque).
    bool isSolid(const Material& material);

    // Two pictures can be under way at once, each in a set (0 or 1) of targets of its own.
    // Binds the set's single-sample frame, with the depth-only program; then setModel before
    // each solid part's draw, and occlude. False when its frame cannot be made (nothing is
    // bound then).
    bool beginDepth(const QSize& pixelSize, const QMatrix4x4& viewProjection, int set);
    void setModel(const QMatrix4x4& model);
    // Leaves the blurred occlusion in occlusion(set) (red: 1 open, less where occluded), a
    // texture of half the picture's size each way, whose texel (x, y) is the picture's
    // pixels (2x, 2y) to (2x + 1, 2y + 1). Leaves the depth test on and blending as it was;
    // the caller binds its own framebuffer and viewport again.
    void occlude(const QMatrix4x4& projection, const Camera& camera, int set);
    unsigned occlusion(int set) const;

  private:
    struct Targets;
    bool ensureTargets(const QSize& size);
    void releaseTargets();

    OffscreenGLContext& m_context;
    std::unique_ptr<QOpenGLShaderProgram> m_depthProgram;
    std::unique_ptr<QOpenGLShaderProgram> m_occlusionProgram;
    std::unique_ptr<QOpenGLShaderProgram> m_blurProgram;
    int m_modelLocation = -1;
    unsigned m_emptyArray = 0;
    bool m_ready = false;
    bool m_blendWasOn = false;
    QString m_error;
    std::unique_ptr<Targets> m_targets;
    // By QImage::cacheKey: every pixel fully opaque.
    QHash<qint64, bool> m_opaqueImages;
};

} // namespace tallix
