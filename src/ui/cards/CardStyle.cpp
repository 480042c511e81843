#include "ui/cards/CardStyle.h"
#include "ui/drawing/SystemColors.h"

#include <QFontDatabase>

namespace tallix::CardStyle {

QFont caption() {
    QFont font;
    font.setPixelSize(11);
    return font;
}

QFont caption(QFont::Weight weight) {
    QFont font = caption();
    font.setWeight(weight);
    return font;
}

QFont monospacedCaption(QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    font.setWeight(weight);
    return font;
}

QFont headline() {
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor link(ColorScheme scheme) {
    return SystemColors::blue(scheme);
}

QColor divider(ColorScheme scheme) {
    return SystemColors::separator(scheme);
}

} // namespace tallix::CardStyle
