#include "weatherrender/CruiseWeatherRenderer.h"

#include "weatherrender/WeatherFrameSource.h"

#include <QPointer>

namespace tallix {

CruiseWeatherRenderer::CruiseWeatherRenderer(WeatherFrameSource& source, QObject* parent)
    : QObject(parent), m_source(source) {}

void CruiseWeatherRenderer::request(const WeatherFrame& frame) {
    m_latest = frame;
    if (m_admission.admit())
        send(frame);
}

void CruiseWeatherRenderer::send(const WeatherFrame& frame) {
    QPointer<CruiseWeatherRenderer> self(this);
    m_source.draw(frame, [self, frame](QImage image) {
        if (!self)
            return;
        const bool redraw = self->m_admission.complete();
        emit self->frameReady(image, frame);
        if (self && redraw && self->m_admission.admit())
            self->send(self->m_latest);
    });
}

} // namespace tallix
