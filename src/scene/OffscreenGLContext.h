#pragma once
// An OpenGL 3.3 core context on an offscreen surface, for the thread that renders. The
// context is made, used and destroyed on the rendering thread, and so is the surface where the
// platform allows it (X11's GLX pbuffers); elsewhere the GUI thread makes the surface. Pins the
// GL driver once current (GLDriverPin).
#include <QString>

#include <functional>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLExtraFunctions;

namespace tallix {

class OffscreenGLContext {
  public:
    // Whether the platform makes offscreen surfaces on any thread. Where it does, the first GL
    // call (which loads the driver, a quarter of a second and more) stays off the GUI thread.
    static bool surfacesOnAnyThread();
    // On the GUI thread, or any thread where surfacesOnAnyThread(). Null without a platform that
    // can make one.
    static std::unique_ptr<QOffscreenSurface> makeSurface();
    // On the thread that will render; current on success, else null and `error` set.
    static std::unique_ptr<OffscreenGLContext> create(QOffscreenSurface* surface, QString* error);
    // The same on a surface of its own, made on this thread where the platform allows it;
    // elsewhere `guiSurface` is made once through `onGuiThread` (which runs a call on the GUI
    // thread and says whether it ran) and kept by the caller for the next context.
    static std::unique_ptr<OffscreenGLContext>
    createWithSurface(const std::function<bool(std::function<void()>)>& onGuiThread,
                      std::unique_ptr<QOffscreenSurface>& guiSurface, QString* error);
    ~OffscreenGLContext();

    bool makeCurrent();
    void doneCurrent();
    QOpenGLContext* context() const { return m_context.get(); }
    QOpenGLExtraFunctions* functions() const;
    // GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
    QString rendererName() const { return m_rendererName; }

  private:
    OffscreenGLContext() = default;
    std::unique_ptr<QOffscreenSurface> m_ownSurface;
    std::unique_ptr<QOpenGLContext> m_context;
    QOffscreenSurface* m_surface = nullptr;
    QString m_rendererName;
};

} // namespace tallix
