#pragma once
// How full the disk is now and would be after the ticked items are cleared, as the two
// water levels of a small tank with a colour, a large percentage and a label. The compact
// form (the clear review's) shows the share after clearing, the regular one the share now.
#include "core/branches/DiskSpace.h"
#include "core/usage/QuotaSeverity.h"

#include <QString>

#include <optional>

namespace tallix {

struct DiskTank {
    std::optional<DiskSpace> disk;
    qint64 freeing = 0;
    bool compact = false;

    // Used ÷ total, and (used − freeing) ÷ total, clamped to 0...1; both 0 without a disk
    // or a total below 1. Used is total − available, at least 0.
    double nowShare() const;
    double afterShare() const;
    // The front (darker) water stands at the share after clearing, the back at today's.
    double level() const { return afterShare(); }
    double secondaryLevel() const { return nowShare(); }
    // The severity of today's share, which picks the water's colour.
    QuotaSeverity severity() const;
    // "–" without a disk; else the share after clearing (compact) or now (regular) as a percentage.
    QString percent() const;
    // "after" or "disk used".
    QString label() const;
    // "Not read", or "<now> used, <available> free" and ", <after> after clearing" when
    // something is freed.
    QString accessibilityText() const;
};

} // namespace tallix
