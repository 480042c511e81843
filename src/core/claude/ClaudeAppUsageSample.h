#pragma once
// One observation of the Claude app's plan usage: the five-hour and seven-day used
// percentages at a time, with the full usage response when one agrees with it.
#include "core/claude/ClaudeDesktopCachedUsage.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tallix {

struct ClaudeAppUsageSample {
    enum class Origin {
        desktop, // the Claude app's usage history, with its HTTP cache
        bridge,  // the bridge files in our own folder
    };

    QDateTime recordedAt;
    std::optional<double> sessionPercent;  // five-hour window, unclamped
    std::optional<double> weeklyPercent;   // seven-day window, unclamped
    std::optional<QString> organizationID; // lower-case canonical UUID
    std::optional<ClaudeDesktopCachedUsage> cachedUsage;
    Origin origin = Origin::desktop;

    friend bool operator==(const ClaudeAppUsageSample&, const ClaudeAppUsageSample&) = default;
};

} // namespace tallix
