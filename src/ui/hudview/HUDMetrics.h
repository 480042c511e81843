#pragma once
// The rail's sizes and opacity, before the user's scale unless a name says otherwise.
#include "core/usage/UsageState.h"

#include <QSizeF>

namespace tallix::HUDMetrics {

inline constexpr double railWidth = 84;
inline constexpr double minimumHeight = 120;
inline constexpr double rowHeight = 84;
inline constexpr double rowGap = 10;
// Padding, divider and footer, once.
inline constexpr double chromeHeight = 65;
inline constexpr double tileColumnHeight = 120;
// What the panel leaves free of the display's visible height.
inline constexpr double screenMargin = 32;

// 84 per row, 10 per gap between rows, 65 once and 120 for the tiles; never below 120 and
// never above the cap (itself at least 120).
double railHeight(int rowCount, double maximumHeight, bool showsWorkTile);

// The tallest rail (before scale) whose scaled panel stays within the display's visible
// height less the margin; a scale of 0.1 or less counts as 0.1.
double heightCap(double visibleHeight, double scale);

// States without rows take 84 × 120; the others follow railHeight().
QSizeF desiredSize(UsageState::Kind kind, int rowCount, double visibleHeight, double scale,
                   bool showsWorkTile);

// The fallback rail: 84 × 120 without rows, else the rows' height capped like the full rail's.
QSizeF legacyDesiredSize(int rowCount, double visibleHeight, double scale);

// The panel's size on screen.
QSizeF scaled(QSizeF size, double scale);

// Fully opaque in states without rows and while hovered; otherwise the setting, raised to
// 0.92 while some limit is critical.
double opacity(UsageState::Kind kind, bool hovered, double opacitySetting, bool hasCriticalQuota);

bool showsRows(UsageState::Kind kind);

} // namespace tallix::HUDMetrics
