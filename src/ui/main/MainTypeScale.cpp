#include "ui/main/MainTypeScale.h"

#include "ui/drawing/TextStyle.h"

namespace tallix::MainTypeScale {

// The settings' scale, so both windows size their text alike.
QFont title2() {
    return TextStyle::font(TextStyle::Size::title2);
}

QFont title3() {
    return TextStyle::font(TextStyle::Size::title3);
}

QFont headline() {
    return TextStyle::font(TextStyle::Size::body, QFont::DemiBold);
}

QFont callout() {
    return TextStyle::font(TextStyle::Size::callout);
}

QFont caption() {
    return TextStyle::font(TextStyle::Size::caption);
}

QFont largeFigure() {
    QFont font = monospacedDigits(TextStyle::font(TextStyle::Size::body, QFont::Light));
    font.setPointSizeF(font.pointSizeF() * 32 / 13);
    return font;
}

QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont monospacedDigits(QFont font) {
    // Qt 6.4 cannot ask a font for its tabular figures; the desktops' sans fonts (DejaVu,
    // Cantarell, Noto) draw digits of one width by default.
    return font;
}

} // namespace tallix::MainTypeScale
