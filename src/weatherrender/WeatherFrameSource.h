#pragma once
// Where weather pictures are drawn: the weather's own render thread, or a stand-in in tests.
#include "core/weather/WeatherFrame.h"

#include <QImage>

#include <functional>

namespace tallix {

class WeatherFrameSource {
  public:
    virtual ~WeatherFrameSource() = default;
    // Draws the frame somewhere else and calls done with the picture (null when it could not
    // draw) on the main thread; never waits.
    virtual void draw(const WeatherFrame& frame, std::function<void(QImage)> done) = 0;
};

} // namespace tallix
