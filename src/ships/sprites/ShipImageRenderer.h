#pragma once
// What the ship image cache asks of a renderer: whether one exists, and pictures of a kind at a
// pixel size, delivered later by signal. `ShipRenderService` is the real one; tests use fakes.
// Main thread.
#include "core/paperweights/PaperweightShipKind.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>

#include <optional>

namespace tallix {

struct ShipRenderRequest {
    PaperweightShipKind kind = PaperweightShipKind::galleon;
    QSize pixelSize;
    // 20 frames of the motion loop; otherwise one still of the ship as built.
    bool animated = false;

    friend bool operator==(const ShipRenderRequest&, const ShipRenderRequest&) = default;
};

class ShipImageRenderer : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Nothing until it is known whether pictures can be drawn at all.
    virtual std::optional<bool> isAvailable() const = 0;
    // Returns at once; `rendered` follows, on the main thread.
    virtual void request(const ShipRenderRequest& request) = 0;

  signals:
    // No frames when the request could not be drawn (or there is no renderer).
    void rendered(const tallix::ShipRenderRequest& request, const QList<QImage>& frames);
    void availabilityKnown(bool available);
};

} // namespace tallix

Q_DECLARE_METATYPE(tallix::ShipRenderRequest)
