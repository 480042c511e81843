#include "ui/drawing/GaussianBlur.h"

#include <array>
#include <cmath>
#include <vector>

namespace tallix::GaussianBlur {

namespace {

// Box widths whose three passes approximate a Gaussian of deviation sigma.
std::array<int, 3> boxSizes(double sigma) {
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m =
        std::round((12 * sigma * sigma - 3 * lower * lower - 4 * 3 * lower - 3 * 3) / (-4 * lower - 4));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[i] = i < m ? lower : upper;
    return sizes;
}

// One running-sum box pass over `count` samples spaced by `stride`, edges treated as empty.
void boxLine(uchar* line, int count, qsizetype stride, int radius, std::vector<uchar>& scratch) {
    scratch.resize(count);
    for (int i = 0; i < count; ++i)
        scratch[i] = line[i * stride];
    const int width = 2 * radius + 1;
    int sum = 0;
    for (int i = 0; i < std::min(radius, count); ++i)
        sum += scratch[i];
    for (int i = 0; i < count; ++i) {
        const int incoming = i + radius;
        const int outgoing = i - radius - 1;
        if (incoming < count)
            sum += scratch[incoming];
        if (outgoing >= 0)
            sum -= scratch[outgoing];
        line[i * stride] = static_cast<uchar>((sum + width / 2) / width);
    }
}

} // namespace

void blurAlpha(QImage& mask, double sigma) {
    if (mask.format() != QImage::Format_Alpha8)
        mask = mask.convertToFormat(QImage::Format_Alpha8);
    if (!(sigma > 0.2) || mask.isNull())
        return;
    const int width = mask.width();
    const int height = mask.height();
    const qsizetype stride = mask.bytesPerLine();
    uchar* bits = mask.bits();
    std::vector<uchar> scratch;
    for (int size : boxSizes(sigma)) {
        const int radius = (size - 1) / 2;
        if (radius <= 0)
            continue;
        for (int y = 0; y < height; ++y)
            boxLine(bits + y * stride, width, 1, radius, scratch);
        for (int x = 0; x < width; ++x)
            boxLine(bits + x, height, stride, radius, scratch);
    }
}

} // namespace tallix::GaussianBlur
