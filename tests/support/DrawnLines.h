#pragma once
// Every line of text a widget and its children draw, with the part of it that shows: a text
// wider or taller than the room it is drawn in is cut by its widget's edge or a clip, and shows
// less than its line (or nothing).
#include "support/RecordingPaintDevice.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QWidget>

#include <optional>
#include <ostream>

namespace tallix::test {

struct DrawnLine {
    QString text;
    // In the widget drawn: from the line's start to its advance, ascent to descent.
    QRectF line;
    // What of it the clips leave; empty when none of it shows.
    QRectF shown;

    // Shows its whole line; a part of a pixel is rounding.
    bool whole() const { return !shown.isEmpty() && shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(line); }
};

inline void PrintTo(const DrawnLine& l, std::ostream* os) {
    *os << '"' << l.text.toStdString() << "\" line (" << l.line.x() << ", " << l.line.y() << ' '
        << l.line.width() << "×" << l.line.height() << ") shown (" << l.shown.x() << ", " << l.shown.y()
        << ' ' << l.shown.width() << "×" << l.shown.height() << ')';
}

// The lines widget draws, in drawing order, as rendered at its size.
inline QList<DrawnLine> drawnLines(QWidget* widget) {
    class Engine final : public QPaintEngine {
      public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override {
            m_transform = QTransform();
            m_clipEnabled = false;
            m_clip.reset();
            return true;
        }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState& state) override {
            const DirtyFlags flags = state.state();
            // A clip comes in the coordinates of the transform that comes with it.
            if (flags & DirtyTransform)
                m_transform = state.transform();
            if (flags & DirtyClipEnabled)
                m_clipEnabled = state.isClipEnabled();
            if (flags & DirtyClipRegion)
                clip(QRectF(state.clipRegion().boundingRect()), state.clipOperation());
            if (flags & DirtyClipPath)
                clip(state.clipPath().boundingRect(), state.clipOperation());
        }
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            if (item.text().trimmed().isEmpty())
                return;
            const QRectF line = m_transform.mapRect(
                QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
            QRectF shown = line;
            // The room the painting widget has.
            if (const QRegion system = systemClip(); !system.isEmpty())
                shown &= QRectF(system.boundingRect());
            if (m_clipEnabled && m_clip)
                shown &= *m_clip;
            lines.append({item.text(), line, shown});
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}

        QList<DrawnLine> lines;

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
        bool m_clipEnabled = false;
        std::optional<QRectF> m_clip;
    };
    RecordingPaintDevice<Engine> device(widget->size(), widget->logicalDpiX(), widget->logicalDpiY());
    widget->render(&device);
    return device.engine().lines;
}

} // namespace tallix::test
