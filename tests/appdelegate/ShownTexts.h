#pragma once
// Every text a window paints, with the colour it is painted in and what lies behind it, for
// checking that texts can be read. The window is rendered twice: once onto a recording device
// that keeps each text run (its string, font, place and pen, whether a label, a button's style
// or a view's own painter drew it), and once as a picture. Behind a text is the picture around
// its glyphs, which are found by drawing the run again on a mask.
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

class QWidget;

namespace tallix::test {

struct ShownText {
    QString text;
    // In the window's pixels, cut to what shows.
    QRectF rect;
    // The pen as painted over the background (its opacity and the painter's folded in).
    QColor colour;
    // The median, by lightness, of the pixels around the glyphs.
    QColor background;
    // A second-level text: drawn in the scheme's secondary colour, or the palette's placeholder
    // or disabled text colour. A pen's opacity alone makes no text secondary.
    bool secondary = false;

    double contrast() const;
    // 4.5:1, or 3:1 for a secondary text.
    double required() const { return secondary ? 3.0 : 4.5; }
    bool reads() const { return contrast() >= required(); }
};

// What the window shows now, laid out and painted as on screen.
QList<ShownText> shownTexts(QWidget* window);

// How a mark that is no text (a control's rim, a symbol) stands out: the contrast of its
// pixel furthest from what lies around it, against the median of a ring of pixels around the
// rect (in the window's coordinates) that holds it.
double markContrast(QWidget* window, const QRect& rect);

// The texts that do not read, one a line, for a failure message.
QString describeUnreadable(const QList<ShownText>& texts);

} // namespace tallix::test
