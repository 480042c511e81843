#pragma once
// A Gaussian blur of an alpha mask, close enough for glows and shadows: three box blurs in
// each direction. Runs once per cached image, never per paint.
#include <QImage>

namespace tallix::GaussianBlur {

// Blurs an Alpha8 image in place with the standard deviation sigma, in device pixels.
// Other formats are converted to Alpha8 first.
void blurAlpha(QImage& mask, double sigma);

// Radii as our views state them, turned into a standard deviation in logical points: a blur
// of radius r spreads like a Gaussian of deviation r, a shadow of radius r like one of r / 2.
inline double blurSigma(double radius) {
    return radius;
}
inline double shadowSigma(double radius) {
    return radius / 2;
}

} // namespace tallix::GaussianBlur
