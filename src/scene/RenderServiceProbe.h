#pragma once
// What a render service knows of its OpenGL, shared by the scene and the weather threads. The
// first open makes the context and the renderer and says once whether there is one; a machine
// that gave none is not asked again, and later opens (after an idle release) only make them
// anew. The surface the GUI thread had to make is kept across releases.
#include "scene/OffscreenGLContext.h"
#include "scene/RenderQueue.h"

#include <QOffscreenSurface>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

namespace tallix {

class RenderServiceProbe {
  public:
    std::optional<bool> isAvailable() const {
        std::lock_guard lock(m_mutex);
        return m_available;
    }
    QString unavailableReason() const {
        std::lock_guard lock(m_mutex);
        return m_reason;
    }
    QString rendererName() const {
        std::lock_guard lock(m_mutex);
        return m_rendererName;
    }
    bool hasGuiSurface() const {
        std::lock_guard lock(m_mutex);
        return bool(m_guiSurface);
    }

    // On the queue's thread. `shader` names the renderer's program in the reason ("scene");
    // `known` runs on the main thread after the first open, unless the queue stops first; `make`
    // makes the renderer, when it needs more than the context.
    template <class Renderer>
    void
    open(RenderQueue& queue, std::unique_ptr<OffscreenGLContext>& gl, std::unique_ptr<Renderer>& renderer,
         const QString& shader, std::function<void(bool)> known,
         std::type_identity_t<std::function<std::unique_ptr<Renderer>(OffscreenGLContext&)>> make = nullptr) {
        std::optional<bool> probed;
        {
            std::lock_guard lock(m_mutex);
            probed = m_available;
        }
        if (probed == false)
            return;
        // The GUI thread writes a surface it had to make into this while the render thread
        // waits for it.
        std::unique_ptr<QOffscreenSurface> guiSurface;
        {
            std::lock_guard lock(m_mutex);
            guiSurface = std::move(m_guiSurface);
        }
        QString reason;
        gl = OffscreenGLContext::createWithSurface(
            [&queue](std::function<void()> call) { return queue.onMainThread(std::move(call)); }, guiSurface,
            &reason);
        {
            std::lock_guard lock(m_mutex);
            m_guiSurface = std::move(guiSurface);
        }
        if (gl) {
            renderer = make ? make(*gl) : std::make_unique<Renderer>(*gl);
            if (!renderer->isReady()) {
                reason = QStringLiteral("the %1 shader did not compile: ").arg(shader) + renderer->error();
                renderer.reset();
            }
        }
        if (probed)
            return;
        const bool available = bool(renderer);
        {
            std::lock_guard lock(m_mutex);
            m_available = available;
            m_reason = reason;
            m_rendererName = gl ? gl->rendererName() : QString();
        }
        queue.answer([known = std::move(known), available] { known(available); });
    }

  private:
    mutable std::mutex m_mutex;
    std::optional<bool> m_available;
    QString m_reason;
    QString m_rendererName;
    // Dropped with its owner, after the owner's queue has ended its thread.
    std::unique_ptr<QOffscreenSurface> m_guiSurface;
};

} // namespace tallix
