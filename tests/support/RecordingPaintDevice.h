#pragma once
// A surface for tests that look at what a painter was asked to draw rather than at pixels.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QSize>

namespace tallix::test {

// A device of the given size and resolution (device pixel ratio 1) whose every drawing call goes
// to Engine, a QPaintEngine of the test's own that records what it is asked to draw.
template <typename Engine> class RecordingPaintDevice : public QPaintDevice {
  public:
    explicit RecordingPaintDevice(QSize size, int dpiX = 96, int dpiY = 96)
        : m_size(size), m_dpiX(dpiX), m_dpiY(dpiY) {}

    QPaintEngine* paintEngine() const override { return &m_engine; }
    Engine& engine() { return m_engine; }
    const Engine& engine() const { return m_engine; }

  protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return qRound(m_size.width() * 25.4 / m_dpiX);
        case PdmHeightMM:
            return qRound(m_size.height() * 25.4 / m_dpiY);
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

  private:
    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    // Painters reach the engine through the const paintEngine().
    mutable Engine m_engine;
};

} // namespace tallix::test
