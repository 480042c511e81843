#include "ShownTexts.h"

#include "support/NearMarks.h"
#include "support/RecordingPaintDevice.h"
#include "support/TextRecordingEngine.h"
#include "ui/drawing/SystemColors.h"

#include <QApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace tallix::test {

namespace {

// One text run as the painter handed it over.
struct Run {
    QString text;
    QFont font;
    QPointF origin;
    QTransform transform;
    QColor pen;
    double opacity = 1;
    QRectF shown;
};

// Keeps the text runs and the state they are drawn in; draws nothing.
class RecordingEngine final : public TextRecordingEngine {
  public:
    QList<Run> runs;

    void drawTextItem(const QPointF& origin, const QTextItem& item) override {
        if (item.text().trimmed().isEmpty())
            return;
        const QRectF shown = shownOf(lineOf(origin, item));
        if (shown.isEmpty())
            return;
        runs.append({item.text(), item.font(), origin, transform(), pen().color(), opacity(), shown});
    }
};

// Ordered as 0.2126 R + 0.7152 G + 0.0722 B, in whole numbers; ties by the pixel.
qint64 lightness(QRgb pixel) {
    return (qint64(2126 * qRed(pixel) + 7152 * qGreen(pixel) + 722 * qBlue(pixel)) << 32) |
           (pixel & 0xffffffff);
}

// The pixel a median by lightness picks.
QRgb medianByLightness(QList<QRgb>& pixels) {
    const auto middle = pixels.begin() + pixels.size() / 2;
    std::nth_element(pixels.begin(), middle, pixels.end(),
                     [](QRgb a, QRgb b) { return lightness(a) < lightness(b); });
    return *middle;
}

QColor over(const QColor& top, double alpha, const QColor& bottom) {
    auto mix = [alpha](double t, double b) { return static_cast<float>(t * alpha + b * (1 - alpha)); };
    return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                            mix(top.blueF(), bottom.blueF()));
}

// The second level of text: the scheme's secondary colour, the palette's placeholder or its
// disabled text. Any other pen is a text to read at 4.5:1, however faint it was drawn.
bool isSecondaryColour(const QColor& pen) {
    const QPalette palette = QApplication::palette();
    const QRgb rgba = pen.rgba();
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
        if (SystemColors::secondary(scheme).rgba() == rgba)
            return true;
    if (palette.color(QPalette::Active, QPalette::PlaceholderText).rgba() == rgba)
        return true;
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        if (palette.color(QPalette::Disabled, role).rgba() == rgba &&
            palette.color(QPalette::Active, role).rgba() != rgba)
            return true;
    return false;
}

// A later run of the same text over most of an earlier one: the earlier is its shadow or glow.
QList<Run> withoutShadows(const QList<Run>& runs) {
    QList<Run> kept;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        bool covered = false;
        for (qsizetype j = i + 1; j < runs.size() && !covered; ++j) {
            if (runs[j].text != runs[i].text)
                continue;
            const QRectF common = runs[i].shown & runs[j].shown;
            covered =
                common.width() * common.height() >= 0.5 * runs[i].shown.width() * runs[i].shown.height();
        }
        if (!covered)
            kept.append(runs[i]);
    }
    return kept;
}

} // namespace

double ShownText::contrast() const {
    return SystemColors::contrast(colour, background);
}

QList<ShownText> shownTexts(QWidget* window) {
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double ratio = picture.devicePixelRatio();
    const QTransform toPicture = QTransform::fromScale(ratio, ratio);

    // A surface of the window's size and resolution that only records.
    RecordingPaintDevice<RecordingEngine> device(window->size(), window->logicalDpiX(),
                                                 window->logicalDpiY());
    window->render(&device, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    const QList<Run> runs = withoutShadows(device.engine().runs);

    // Every glyph drawn again, white on black, where the picture has it.
    QImage mask(picture.size(), QImage::Format_Grayscale8);
    mask.setDotsPerMeterX(qRound(window->logicalDpiX() / 0.0254));
    mask.setDotsPerMeterY(qRound(window->logicalDpiY() / 0.0254));
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setPen(Qt::white);
        for (const Run& run : runs) {
            painter.setTransform(run.transform * toPicture);
            painter.setFont(run.font);
            painter.drawText(run.origin, run.text);
        }
    }
    // Glyphs drawn again may fall a pixel away from the first: two pixels clear of any count as
    // behind the text, and the ring out to four, which holds a halo when the text has one.

    QList<ShownText> texts;
    for (const Run& run : runs) {
        const QRect area = toPicture.mapRect(run.shown).toAlignedRect() & picture.rect();
        QList<QRgb> behind;
        // Right around the glyphs first; the whole box for a text too small to have a ring.
        const QRect around = area.adjusted(-4, -4, 4, 4) & picture.rect();
        const NearMarks withinTwo(mask, around, 2);
        const NearMarks withinFour(mask, around, 4);
        for (const bool ring : {true, false}) {
            for (int y = around.top(); y <= around.bottom(); ++y)
                for (int x = around.left(); x <= around.right(); ++x)
                    if (!withinTwo.at(x, y) && (!ring || withinFour.at(x, y)))
                        behind.append(picture.pixel(x, y));
            if (behind.size() >= 8)
                break;
        }
        if (behind.isEmpty())
            continue;
        ShownText text;
        text.text = run.text;
        text.rect = run.shown;
        text.background = QColor(medianByLightness(behind));
        const double alpha = run.pen.alphaF() * run.opacity;
        text.colour = over(run.pen, alpha, text.background);
        text.secondary = isSecondaryColour(run.pen);
        texts.append(text);
    }
    return texts;
}

double markContrast(QWidget* window, const QRect& rect) {
    const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area = QTransform::fromScale(picture.devicePixelRatio(), picture.devicePixelRatio())
                           .mapRect(rect)
                           .intersected(picture.rect());
    QList<QRgb> around;
    const QRect ring = area.adjusted(-4, -4, 4, 4) & picture.rect();
    for (int y = ring.top(); y <= ring.bottom(); ++y)
        for (int x = ring.left(); x <= ring.right(); ++x)
            if (!area.adjusted(-2, -2, 2, 2).contains(x, y))
                around.append(picture.pixel(x, y));
    if (around.isEmpty() || area.isEmpty())
        return 0;
    const QColor background(medianByLightness(around));
    double most = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            most = std::max(most, SystemColors::contrast(QColor(picture.pixel(x, y)), background));
    return most;
}

QString describeUnreadable(const QList<ShownText>& texts) {
    QStringList lines;
    for (const ShownText& text : texts) {
        if (text.reads())
            continue;
        lines.append(QStringLiteral("\"%1\" at %2,%3: %4 on %5, %6 < %7")
                         .arg(text.text)
                         .arg(text.rect.x())
                         .arg(text.rect.y())
                         .arg(text.colour.name(), text.background.name())
                         .arg(text.contrast(), 0, 'f', 2)
                         .arg(text.required()));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace tallix::test
