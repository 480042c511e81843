#pragma once
// The largest difference of any one channel between two pictures of the same size.
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>

namespace tallix::test {

enum class Alpha { Compared, Ignored };

// Over `area` (the whole picture when empty).
inline int largestChannelDifference(const QImage& a, const QImage& b, Alpha alpha = Alpha::Compared,
                                    QRect area = {}) {
    if (area.isEmpty())
        area = a.rect();
    // The channels as `pixel` gives them: a 32-bit pixel as it is stored, opaque without alpha.
    const auto stored = [](const QImage& image) {
        return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
               image.format() == QImage::Format_ARGB32_Premultiplied;
    };
    const bool direct = stored(a) && stored(b);
    const QRgb opaqueA = a.format() == QImage::Format_RGB32 ? 0xff000000 : 0;
    const QRgb opaqueB = b.format() == QImage::Format_RGB32 ? 0xff000000 : 0;
    const int channels = alpha == Alpha::Compared ? 4 : 3;
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* lineA = direct ? reinterpret_cast<const QRgb*>(a.constScanLine(y)) : nullptr;
        const QRgb* lineB = direct ? reinterpret_cast<const QRgb*>(b.constScanLine(y)) : nullptr;
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = direct ? lineA[x] | opaqueA : a.pixel(x, y);
            const QRgb q = direct ? lineB[x] | opaqueB : b.pixel(x, y);
            for (int channel = 0; channel < channels; ++channel) {
                const int shift = 8 * channel;
                const int difference = std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff));
                if (difference > most)
                    most = difference;
            }
        }
    }
    return most;
}

} // namespace tallix::test
