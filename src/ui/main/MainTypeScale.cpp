#include "ui/main/MainTypeScale.h"

#include "ui/settings/SettingsStyle.h"

namespace tallix::MainTypeScale {

// The settings' scale, so both windows size their text alike.
QFont title2() {
    return SettingsStyle::font(SettingsStyle::Size::title2);
}

QFont title3() {
    return SettingsStyle::font(SettingsStyle::Size::title3);
}

QFont headline() {
    return SettingsStyle::font(SettingsStyle::Size::body, QFont::DemiBold);
}

QFont callout() {
    return SettingsStyle::font(SettingsStyle::Size::callout);
}

QFont caption() {
    return SettingsStyle::font(SettingsStyle::Size::caption);
}

QFont largeFigure() {
    QFont font = monospacedDigits(SettingsStyle::font(SettingsStyle::Size::body, QFont::Light));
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
