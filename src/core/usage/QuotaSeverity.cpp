#include "core/usage/QuotaSeverity.h"

#include <algorithm>

namespace tallix {

QuotaSeverity quotaSeverity(double r) {
    // Each test fails for NaN, which therefore falls through to abundant.
    if (r <= 10)
        return QuotaSeverity::critical;
    if (r <= 20)
        return QuotaSeverity::low;
    if (r <= 40)
        return QuotaSeverity::caution;
    if (r <= 60)
        return QuotaSeverity::healthy;
    return QuotaSeverity::abundant;
}

QuotaSeverity quotaSeverityOfShare(double share) {
    if (share <= 0)
        return quotaSeverity(100);
    return quotaSeverity((1 - std::min(share, 1.0)) * 100);
}

std::optional<QuotaSeverity> secondarySeverity(const QuotaSnapshot& snapshot) {
    if (!snapshot.secondaryWindow)
        return std::nullopt;
    return quotaSeverity(snapshot.secondaryWindow->remainingPercent);
}

QuotaSeverity lowestSeverity(const QuotaSnapshot& snapshot) {
    if (!snapshot.secondaryWindow)
        return quotaSeverity(snapshot.remainingPercent);
    return quotaSeverity(std::min(snapshot.remainingPercent, snapshot.secondaryWindow->remainingPercent));
}

} // namespace tallix
