#pragma once
// A paint engine that draws nothing and follows the state texts are drawn in (transform, pen,
// opacity, clips), so a test's engine can tell where each text lands and what of it shows.
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QRegion>
#include <QTextItem>
#include <QTransform>

#include <optional>

namespace tallix::test {

class TextRecordingEngine : public QPaintEngine {
  public:
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override {
        m_transform = QTransform();
        m_pen = QPen();
        m_opacity = 1;
        m_clipEnabled = false;
        m_clip.reset();
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags flags = state.state();
        // A clip is given in the coordinates of the transform that comes with it.
        if (flags & DirtyTransform)
            m_transform = state.transform();
        if (flags & DirtyPen)
            m_pen = state.pen();
        if (flags & DirtyOpacity)
            m_opacity = state.opacity();
        if (flags & DirtyClipEnabled)
            m_clipEnabled = state.isClipEnabled();
        if (flags & DirtyClipRegion)
            clip(QRectF(state.clipRegion().boundingRect()), state.clipOperation());
        if (flags & DirtyClipPath)
            clip(state.clipPath().boundingRect(), state.clipOperation());
    }

    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}

  protected:
    // The text's line on the device: from its start to its advance, ascent to descent.
    QRectF lineOf(const QPointF& origin, const QTextItem& item) const {
        return m_transform.mapRect(
            QRectF(origin.x(), origin.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
    }
    // What of a line the painting widget's room and the clips leave; empty when none of it shows.
    QRectF shownOf(const QRectF& line) const {
        QRectF shown = line;
        if (const QRegion system = systemClip(); !system.isEmpty())
            shown &= QRectF((system & shown.toAlignedRect()).boundingRect());
        if (m_clipEnabled && m_clip)
            shown &= *m_clip;
        return shown;
    }

    const QTransform& transform() const { return m_transform; }
    const QPen& pen() const { return m_pen; }
    double opacity() const { return m_opacity; }

  private:
    void clip(const QRectF& logical, Qt::ClipOperation operation) {
        const QRectF rect = m_transform.mapRect(logical);
        if (operation == Qt::NoClip)
            m_clip.reset();
        else if (operation == Qt::ReplaceClip || !m_clip)
            m_clip = rect;
        else
            m_clip = *m_clip & rect;
    }

    QTransform m_transform;
    QPen m_pen;
    double m_opacity = 1;
    bool m_clipEnabled = false;
    std::optional<QRectF> m_clip;
};

} // namespace tallix::test
