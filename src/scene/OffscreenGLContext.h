#pragma once
// An OpenGL 3.3 core context on an offscreen surface, for the thread that renders. The
// surface is made on the GUI thread (the platform requires it); the context is made, used
// and destroyed on the rendering thread. Pins the GL driver once current (GLDriverPin).
#include <QString>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLExtraFunctions;

namespace tallix {

class OffscreenGLContext {
  public:
    // GUI thread only. Null without a platform that can make one.
    static std::unique_ptr<QOffscreenSurface> makeSurface();
    // On the thread that will render; current on success, else null and `error` set.
    static std::unique_ptr<OffscreenGLContext> create(QOffscreenSurface* surface, QString* error);
    ~OffscreenGLContext();

    bool makeCurrent();
    void doneCurrent();
    QOpenGLContext* context() const { return m_context.get(); }
    QOpenGLExtraFunctions* functions() const;
    // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    QString rendererName() const { return m_rendererName; }

  private:
    OffscreenGLContext() = default;
    std::unique_ptr<QOpenGLContext> m_context;
    QOffscreenSurface* m_surface = nullptr;
    QString m_rendererName;
};

} // namespace tallix
