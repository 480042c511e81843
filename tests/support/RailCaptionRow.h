#pragma once
// What the rail tiles' caption row keeps to itself: the plate the captions lie on, the round
// of its corners, and how many times a label has fitted its captions' fonts.
#include "ui/cards/RailResourcePaperweight.h"

#include <QRectF>

namespace tallix::test {

struct RailCaptionRow {
    static QRectF plate() { return RailResourcePaperweight::captionPlate(); }
    static constexpr double plateRadius = RailResourcePaperweight::plateRadius;
    static int fits(const RailResourcePaperweight& label) { return label.m_fits; }
};

} // namespace tallix::test
