#include "ui/drawing/TextStyle.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace tallix::TextStyle {

namespace {

QFont scaled(QFont font, double ratio, QFont::Weight weight) {
    const double base = QGuiApplication::font().pointSizeF() > 0 ? QGuiApplication::font().pointSizeF() : 10;
    font.setPointSizeF(base * ratio);
    font.setWeight(weight);
    return font;
}

double relativeSize(Size size) {
    switch (size) {
    case Size::body:
        return 1.0;
    case Size::callout:
        return 0.92;
    case Size::caption:
        return 0.85;
    case Size::caption2:
        return 0.8;
    case Size::title2:
        return 1.35;
    case Size::title3:
        return 1.2;
    }
    return 1.0;
}

} // namespace

QFont font(Size size, QFont::Weight weight) {
    return scaled(QGuiApplication::font(), relativeSize(size), weight);
}

QFont body(QFont::Weight weight) {
    return font(Size::body, weight);
}

QFont headline() {
    return body(QFont::DemiBold);
}

QFont callout(QFont::Weight weight) {
    return font(Size::callout, weight);
}

QFont caption(QFont::Weight weight) {
    return font(Size::caption, weight);
}

QFont monospaced() {
    return scaled(QFontDatabase::systemFont(QFontDatabase::FixedFont), 11.0 / 13.0, QFont::Normal);
}

} // namespace tallix::TextStyle
