#include "scene/OffscreenGLContext.h"

#include "scene/GLDriverPin.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QThread>

namespace tallix {

namespace {

QSurfaceFormat contextFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    // Drawing goes to framebuffer objects of our own.
    format.setDepthBufferSize(0);
    format.setSamples(0);
    return format;
}

} // namespace

bool OffscreenGLContext::surfacesOnAnyThread() {
    // Elsewhere (the offscreen platform, Wayland) a surface may be a hidden window, which
    // belongs to the GUI thread.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

std::unique_ptr<QOffscreenSurface> OffscreenGLContext::makeSurface() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    if (QThread::currentThread() != QCoreApplication::instance()->thread() && !surfacesOnAnyThread())
        return nullptr;
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(contextFormat());
    surface->create();
    if (!surface->isValid())
        return nullptr;
    return surface;
}

std::unique_ptr<OffscreenGLContext> OffscreenGLContext::create(QOffscreenSurface* surface, QString* error) {
    if (!surface) {
        *error = QStringLiteral("no offscreen surface (no GUI platform)");
        return nullptr;
    }
    std::unique_ptr<OffscreenGLContext> result(new OffscreenGLContext);
    result->m_surface = surface;
    result->m_context = std::make_unique<QOpenGLContext>();
    result->m_context->setFormat(contextFormat());
    if (!result->m_context->create()) {
        *error = QStringLiteral("no OpenGL context could be created");
        return nullptr;
    }
    const QSurfaceFormat made = result->m_context->format();
    if (made.version() < qMakePair(3, 3) || result->m_context->isOpenGLES()) {
        *error =
            QStringLiteral("OpenGL %1.%2 is below 3.3").arg(made.majorVersion()).arg(made.minorVersion());
        return nullptr;
    }
    if (!result->makeCurrent()) {
        *error = QStringLiteral("the OpenGL context could not be made current");
        return nullptr;
    }
    GLDriverPin::pinLoadedDrivers();
    result->m_rendererName =
        QString::fromLatin1(reinterpret_cast<const char*>(result->functions()->glGetString(GL_RENDERER)));
    return result;
}

std::unique_ptr<OffscreenGLContext>
OffscreenGLContext::createWithSurface(const std::function<bool(std::function<void()>)>& onGuiThread,
                                      std::unique_ptr<QOffscreenSurface>& guiSurface, QString* error) {
    if (surfacesOnAnyThread()) {
        std::unique_ptr<QOffscreenSurface> own = makeSurface();
        std::unique_ptr<OffscreenGLContext> result = create(own.get(), error);
        if (result)
            result->m_ownSurface = std::move(own);
        return result;
    }
    if (!guiSurface && onGuiThread) {
        // The call runs while this thread waits for it, so writing the caller's pointer is safe;
        // when it does not run, nothing writes.
        std::unique_ptr<QOffscreenSurface>* target = &guiSurface;
        onGuiThread([target] { *target = makeSurface(); });
    }
    return create(guiSurface.get(), error);
}

OffscreenGLContext::~OffscreenGLContext() {
    if (m_context && QOpenGLContext::currentContext() == m_context.get())
        m_context->doneCurrent();
}

bool OffscreenGLContext::makeCurrent() {
    return m_context->makeCurrent(m_surface);
}

void OffscreenGLContext::doneCurrent() {
    m_context->doneCurrent();
}

QOpenGLExtraFunctions* OffscreenGLContext::functions() const {
    return m_context->extraFunctions();
}

} // namespace tallix
