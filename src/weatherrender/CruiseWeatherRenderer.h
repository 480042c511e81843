#pragma once
// One atmosphere's way to the weather pictures: at most two frames in flight; requests beyond
// that collapse into one pending request that keeps the newest inputs and is drawn when a
// frame comes back. The picture comes back at the frame's outputSize (its resolution when that
// is empty), stretched on the render thread, for the main thread to paint 1:1.
#include "core/weather/CruiseWeatherDrawAdmission.h"
#include "core/weather/WeatherFrame.h"

#include <QImage>
#include <QObject>

namespace tallix {

class WeatherFrameSource;

class CruiseWeatherRenderer : public QObject {
    Q_OBJECT
  public:
    // The source outlives this object (the shared weather thread, or a test's stand-in).
    explicit CruiseWeatherRenderer(WeatherFrameSource& source, QObject* parent = nullptr);

    // Draws the frame now, or remembers it as the one pending redraw.
    void request(const WeatherFrame& frame);
    const CruiseWeatherDrawAdmission& admission() const { return m_admission; }

  signals:
    // On the main thread; the picture of the frame requested (null when it could not draw).
    void frameReady(const QImage& image, const tallix::WeatherFrame& frame);

  private:
    void send(const WeatherFrame& frame);

    WeatherFrameSource& m_source;
    CruiseWeatherDrawAdmission m_admission;
    WeatherFrame m_latest;
};

} // namespace tallix
