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

} // namespace

QFont body(QFont::Weight weight) {
    return scaled(QGuiApplication::font(), 1.0, weight);
}

QFont headline() {
    return body(QFont::DemiBold);
}

QFont callout(QFont::Weight weight) {
    return scaled(QGuiApplication::font(), 0.92, weight);
}

QFont caption(QFont::Weight weight) {
    return scaled(QGuiApplication::font(), 0.85, weight);
}

QFont monospaced() {
    return scaled(QFontDatabase::systemFont(QFontDatabase::FixedFont), 11.0 / 13.0, QFont::Normal);
}

} // namespace tallix::TextStyle
