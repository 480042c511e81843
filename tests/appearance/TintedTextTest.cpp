// Texts in a status colour or the accent on our windows: readable on every surface such a text
// is drawn on, in both schemes, in the colour's own hue, and no darker or lighter than needed.
#include "ui/drawing/SystemColors.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

double hueOf(const QColor& colour) {
    return colour.toHsl().hslHueF() * 360;
}

} // namespace

TEST(TintedText, ReadsOnTheWindowItsShadesAndTheHoverCardsInTheTintsOwnHue) {
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QColor window = SystemColors::windowBackground(scheme);
        // The window, an open card's shade, and a hover card's material over a black and a white
        // desktop.
        const QList<QColor> surfaces{
            window,
            SystemColors::over(SystemColors::withOpacity(SystemColors::primary(scheme), 0.025), window),
            SystemColors::over(SystemColors::regularMaterial(scheme), Qt::black),
            SystemColors::over(SystemColors::regularMaterial(scheme), Qt::white)};
        for (const QColor& tint : {SystemColors::orange(scheme), SystemColors::red(scheme),
                                   SystemColors::green(scheme), SystemColors::blue(scheme)}) {
            const QColor text = SystemColors::tintedText(tint, scheme);
            const std::string name =
                tint.name().toStdString() + (scheme == ColorScheme::dark ? " dark" : " light");
            for (const QColor& surface : surfaces)
                EXPECT_GE(SystemColors::contrast(text, surface), 4.5)
                    << name << " on " << surface.name().toStdString();
            EXPECT_NEAR(hueOf(text), hueOf(tint), 2) << name;
            // Left alone where it reads, else moved only as far as the deepest shade asks.
            EXPECT_TRUE(text == tint || SystemColors::contrast(text, window) < 6) << name;
        }
    }
    // A colour that already reads is left as it is.
    EXPECT_EQ(SystemColors::tintedText(Qt::black, ColorScheme::light), QColor(Qt::black));
}
