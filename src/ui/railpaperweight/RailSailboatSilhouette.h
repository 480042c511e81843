#pragma once
// The flat sailboat drawn where no ship picture can be had: hull, mast, mainsail and jib, its
// deck on the same line as a ship picture's waterline.
#include <QPainterPath>
#include <QSizeF>

namespace tallix::RailSailboatSilhouette {

// The deck line as a share of the height from the top.
constexpr double deckLine = 0.711639549436796;

// In a box of the given size with its origin at the top left.
QPainterPath path(const QSizeF& size);

} // namespace tallix::RailSailboatSilhouette
