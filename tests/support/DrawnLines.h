#pragma once
// Every line of text a widget and its children draw, with the part of it that shows: a text
// wider or taller than the room it is drawn in is cut by its widget's edge or a clip, and shows
// less than its line (or nothing).
#include "support/RecordingPaintDevice.h"
#include "support/TextRecordingEngine.h"

#include <QRectF>
#include <QString>
#include <QWidget>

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
    class Engine final : public TextRecordingEngine {
      public:
        void drawTextItem(const QPointF& origin, const QTextItem& item) override {
            if (item.text().trimmed().isEmpty())
                return;
            const QRectF line = lineOf(origin, item);
            lines.append({item.text(), line, shownOf(line)});
        }

        QList<DrawnLine> lines;
    };
    RecordingPaintDevice<Engine> device(widget->size(), widget->logicalDpiX(), widget->logicalDpiY());
    widget->render(&device);
    return device.engine().lines;
}

} // namespace tallix::test
