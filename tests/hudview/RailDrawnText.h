#pragma once
// What the rail's texts look like as drawn, and a desktop at another dpi to draw them on.
#include "support/RecordingPaintDevice.h"
#include "ui/hudview/RailText.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QScreen>
#include <QTextItem>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

// How a window system tells Qt that a screen's text resolution changed; its header is one
// of Qt's platform headers, which this build does not install.
class QWindowSystemInterface {
  public:
    static void handleScreenLogicalDotsPerInchChange(QScreen* screen, qreal dpiX, qreal dpiY);
};

namespace tallix::test {

// The screen's text resolution while it lives, as a desktop set to it reports it: widgets
// turn point sizes into pixels at that dpi, and the application font is the one made there.
// Geometry is not scaled (the device pixel ratio stays 1). The old resolution and font come
// back at the end.
class DesktopDpi {
  public:
    explicit DesktopDpi(double dpi)
        : m_screen(QGuiApplication::primaryScreen()), m_previous(m_screen->logicalDotsPerInchY()),
          m_font(QApplication::font()) {
        apply(dpi);
    }
    ~DesktopDpi() {
        apply(m_previous);
        QApplication::setFont(m_font);
    }
    DesktopDpi(const DesktopDpi&) = delete;
    DesktopDpi& operator=(const DesktopDpi&) = delete;

  private:
    void apply(double dpi) {
        QWindowSystemInterface::handleScreenLogicalDotsPerInchChange(m_screen, dpi, dpi);
        // Delivered from the window system's queue.
        QCoreApplication::processEvents();
        EXPECT_EQ(qRound(m_screen->logicalDotsPerInchY()), qRound(dpi)) << "the screen kept its dpi";
        QImage atDpi(1, 1, QImage::Format_ARGB32_Premultiplied);
        atDpi.setDotsPerMeterX(qRound(dpi / 0.0254));
        atDpi.setDotsPerMeterY(qRound(dpi / 0.0254));
        QApplication::setFont(QFont(m_font, &atDpi));
    }

    QScreen* m_screen;
    double m_previous;
    QFont m_font;
};

// A text as a painter was asked to draw it.
struct DrawnText {
    QString text;
    // In pixels of the widget drawn (a point size as its painter turned it into pixels).
    int pixelSize = 0;
    // Its line's box, in the widget drawn: from its start to its advance, ascent to descent.
    QRectF box;

    bool operator==(const DrawnText&) const = default;
};

inline void PrintTo(const DrawnText& t, std::ostream* os) {
    *os << '"' << t.text.toStdString() << "\" " << t.pixelSize << " px at (" << t.box.x() << ", " << t.box.y()
        << " " << t.box.width() << "×" << t.box.height() << ')';
}

// The rail's caption in pixels of a rail widget, as its painter turns it into them.
inline int railCaptionPixels(const QWidget* widget) {
    return QFontInfo(QFont(RailText::caption(false), widget)).pixelSize();
}

// Every text widget and its children draw, in drawing order.
inline QList<DrawnText> drawnTexts(QWidget* widget) {
    class Engine : public QPaintEngine {
      public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override {
            // The font as the painter resolved it, at the drawing widget's dpi.
            const QFontMetricsF metrics(item.font());
            const QTransform& transform = state->transform();
            const QRectF line(p.x(), p.y() - metrics.ascent(), metrics.horizontalAdvance(item.text()),
                              metrics.ascent() + metrics.descent());
            texts.append({item.text(), QFontInfo(item.font()).pixelSize(), transform.mapRect(line)});
        }
        Type type() const override { return User; }
        QList<DrawnText> texts;
    };
    RecordingPaintDevice<Engine> device(widget->size());
    widget->render(&device);
    return device.engine().texts;
}

} // namespace tallix::test
