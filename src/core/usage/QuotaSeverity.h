#pragma once
// How close a usage limit is to exhaustion, graded from the remaining percent of one window.
// The cases have no order on purpose: the worse of two windows is found by taking the smaller
// remaining percent and grading that, never by comparing severities.
#include "core/domain/QuotaSnapshot.h"

#include <optional>

namespace tallix {

enum class QuotaSeverity {
    abundant, // more than 60 % left, or no number at all
    healthy,  // more than 40 % and at most 60 % left
    caution,  // more than 20 % and at most 40 % left
    low,      // more than 10 % and at most 20 % left
    critical, // 10 % or less left, zero and negative included
};

// Total over every double: values beyond 0...100 grade like their nearest end, NaN is abundant.
QuotaSeverity quotaSeverity(double remainingPercent);

// A memory or storage share (0...1 used) graded on the same ladder: nothing used is 100 %
// left, a share above 1 counts as 1.
QuotaSeverity quotaSeverityOfShare(double share);

// The secondary window's own severity; nothing without a secondary window.
std::optional<QuotaSeverity> secondarySeverity(const QuotaSnapshot& snapshot);

// One severity for the whole limit: the smaller of the two windows' remaining percents.
QuotaSeverity lowestSeverity(const QuotaSnapshot& snapshot);

} // namespace tallix
