#include "ships/sprites/ShipRenderService.h"

#include "ships/sprites/PaperweightShipSprite.h"
#include "ships/toolkit/ShipToolkit.h"

namespace tallix {

ShipRenderService::ShipRenderService(QObject* parent)
    : ShipImageRenderer(parent),
      m_thread(std::make_unique<RenderThread>(RenderThread::Options{
          .idleRelease = idleRelease,
          // The painted wood, steel and cloth are only read while a model is built; a model
          // built after the release paints what it needs again.
          .afterRelease = [] { PaperweightShipFactory::ShipPictureCaches::clear(); },
      })) {
    connect(m_thread.get(), &RenderThread::availabilityKnown, this, &ShipRenderService::availabilityKnown);
}

ShipRenderService::~ShipRenderService() = default;

void ShipRenderService::request(const ShipRenderRequest& request) {
    m_thread->post([this, request](RenderContext& context) {
        QList<QImage> frames;
        if (context.renderer && !request.pixelSize.isEmpty())
            frames = PaperweightShipSprite::render(*context.renderer, request.kind, request.pixelSize,
                                                   request.animated);
        // The service outlives its thread's jobs; the call runs on the main thread.
        QMetaObject::invokeMethod(
            this, [this, request, frames] { emit rendered(request, frames); }, Qt::QueuedConnection);
    });
}

} // namespace tallix
