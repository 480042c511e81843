#pragma once
// Renders ship sprites off the main thread. The main thread asks for a kind at a pixel
// size, as a still or a 20-frame strip; `request` returns at once and the images arrive
// later by `rendered`, in request order. Its `RenderThread` builds every model and owns
// every cache the builders and the renderer keep.
#include "scene/RenderThread.h"
#include "ships/sprites/ShipImageRenderer.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>

#include <chrono>
#include <memory>
#include <optional>

namespace tallix {

class ShipRenderService : public ShipImageRenderer {
    Q_OBJECT
  public:
    explicit ShipRenderService(QObject* parent = nullptr);
    ~ShipRenderService() override;

    // Ships are drawn in bursts (a still, a strip) and then served from the caches, so the
    // context, the largest piece of memory at rest, goes back sooner than the weather's.
    static constexpr std::chrono::milliseconds idleRelease = std::chrono::seconds(30);

    void request(const ShipRenderRequest& request) override;
    // The stand-in for "a GPU device exists": nothing until the start-up probe has run.
    std::optional<bool> isAvailable() const override { return m_thread->isAvailable(); }
    RenderThread& renderThread() { return *m_thread; }

  private:
    // Joined first when the service goes, so no job outlives it.
    std::unique_ptr<RenderThread> m_thread;
};

} // namespace tallix
