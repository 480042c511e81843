#pragma once
// Renders ship sprites off the main thread. The main thread asks for a kind at a pixel
// size, as a still or a 20-frame strip; `request` returns at once and the images arrive
// later by `rendered`, in request order. Its `RenderThread` builds every model and owns
// every cache the builders and the renderer keep.
#include "core/paperweights/PaperweightShipKind.h"
#include "scene/RenderThread.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>

#include <memory>
#include <optional>

namespace tallix {

struct ShipRenderRequest {
    PaperweightShipKind kind = PaperweightShipKind::galleon;
    QSize pixelSize;
    // 20 frames of the motion loop; otherwise one still of the ship as built.
    bool animated = false;

    friend bool operator==(const ShipRenderRequest&, const ShipRenderRequest&) = default;
};

class ShipRenderService : public QObject {
    Q_OBJECT
  public:
    explicit ShipRenderService(QObject* parent = nullptr);
    ~ShipRenderService() override;

    void request(const ShipRenderRequest& request);
    // The stand-in for "a GPU device exists": nothing until the start-up probe has run.
    std::optional<bool> isAvailable() const { return m_thread->isAvailable(); }
    RenderThread& renderThread() { return *m_thread; }

  signals:
    // No frames when the request could not be drawn (or there is no renderer).
    void rendered(const tallix::ShipRenderRequest& request, const QList<QImage>& frames);
    void availabilityKnown(bool available);

  private:
    // Joined first when the service goes, so no job outlives it.
    std::unique_ptr<RenderThread> m_thread;
};

} // namespace tallix

Q_DECLARE_METATYPE(tallix::ShipRenderRequest)
