#include "ui/hudview/HUDMetrics.h"

#include <algorithm>

namespace tallix::HUDMetrics {

double railHeight(int rowCount, double maximumHeight, bool showsWorkTile) {
    const int rows = std::max(rowCount, 0);
    const double wanted = rowHeight * rows + chromeHeight + rowGap * std::max(rows - 1, 0) +
                          (showsWorkTile ? tileColumnHeight : 0);
    return std::min(std::max(wanted, minimumHeight), std::max(maximumHeight, minimumHeight));
}

double heightCap(double visibleHeight, double scale) {
    const double s = scale <= 0.1 ? 0.1 : scale;
    return std::max((visibleHeight - screenMargin) / s, minimumHeight);
}

bool showsRows(UsageState::Kind kind) {
    return kind == UsageState::Kind::current || kind == UsageState::Kind::stale;
}

QSizeF desiredSize(UsageState::Kind kind, int rowCount, double visibleHeight, double scale,
                   bool showsWorkTile) {
    if (!showsRows(kind))
        return QSizeF(railWidth, minimumHeight);
    return QSizeF(railWidth, railHeight(rowCount, heightCap(visibleHeight, scale), showsWorkTile));
}

QSizeF legacyDesiredSize(int rowCount, double visibleHeight, double scale) {
    if (rowCount <= 0)
        return QSizeF(railWidth, minimumHeight);
    return QSizeF(railWidth, railHeight(rowCount, heightCap(visibleHeight, scale), false));
}

QSizeF scaled(QSizeF size, double scale) {
    return QSizeF(size.width() * scale, size.height() * scale);
}

double opacity(UsageState::Kind kind, bool hovered, double opacitySetting, bool hasCriticalQuota) {
    if (!showsRows(kind) || hovered)
        return 1;
    if (hasCriticalQuota && opacitySetting < 0.92)
        return 0.92;
    return opacitySetting;
}

} // namespace tallix::HUDMetrics
