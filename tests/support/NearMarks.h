#pragma once
// Which pixels of a region lie near a mark: any non-zero pixel of a mask in the square `distance`
// pixels around them (the mask's edge cuts the square). Worked out from running sums, the rows'
// runs first, then the columns' (a square is a row's run of columns' runs), so a test that looks
// around thousands of pixels pays a few reads for each.
#include <QImage>
#include <QRect>

#include <algorithm>
#include <vector>

namespace tallix::test {

class NearMarks {
  public:
    NearMarks(const QImage& mask, const QRect& region, int distance)
        : m_region(region),
          m_near(size_t(std::max(region.width(), 0)) * size_t(std::max(region.height(), 0))) {
        const QRect read = region.adjusted(-distance, -distance, distance, distance) & mask.rect();
        const int w = read.width();
        const int h = read.height();
        if (m_near.empty() || w <= 0 || h <= 0)
            return;
        std::vector<int> sums(size_t(std::max(w, h)) + 1);
        int* sum = sums.data();
        std::vector<uchar> across(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y) {
            const uchar* line = mask.constScanLine(read.top() + y) + read.left();
            uchar* out = across.data() + size_t(y) * size_t(w);
            for (int x = 0; x < w; ++x)
                sum[x + 1] = sum[x] + (line[x] != 0);
            for (int x = 0; x < w; ++x)
                out[x] = sum[std::min(x + distance, w - 1) + 1] != sum[std::max(x - distance, 0)];
        }
        uchar* near = m_near.data();
        for (int x = std::max(region.left(), read.left()); x <= std::min(region.right(), read.right()); ++x) {
            const int column = x - read.left();
            for (int y = 0; y < h; ++y)
                sum[y + 1] = sum[y] + across[size_t(y) * size_t(w) + size_t(column)];
            for (int y = std::max(region.top(), read.top()); y <= std::min(region.bottom(), read.bottom());
                 ++y) {
                const int row = y - read.top();
                near[size_t(y - region.top()) * size_t(region.width()) + size_t(x - region.left())] =
                    sum[std::min(row + distance, h - 1) + 1] != sum[std::max(row - distance, 0)];
            }
        }
    }

    // For a pixel of the region.
    bool at(int x, int y) const {
        return m_near[size_t(y - m_region.top()) * size_t(m_region.width()) + size_t(x - m_region.left())];
    }

  private:
    QRect m_region;
    std::vector<uchar> m_near;
};

} // namespace tallix::test
