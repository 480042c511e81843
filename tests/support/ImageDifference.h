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
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
            if (alpha == Alpha::Compared)
                most = std::max(most, std::abs(qAlpha(p) - qAlpha(q)));
        }
    }
    return most;
}

} // namespace tallix::test
