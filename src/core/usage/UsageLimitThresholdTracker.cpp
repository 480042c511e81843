#include "core/usage/UsageLimitThresholdTracker.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tallix {

QString rawValue(UsageLimitWindowKind kind) {
    return kind == UsageLimitWindowKind::primary ? QStringLiteral("primary") : QStringLiteral("secondary");
}

QString rawValue(UsageLimitNotificationKind kind) {
    return kind == UsageLimitNotificationKind::threshold ? QStringLiteral("threshold")
                                                         : QStringLiteral("reset");
}

namespace {

double clampedPercent(double value) {
    if (!(value >= 0)) // also NaN
        return 0;
    return std::min(value, 100.0);
}

} // namespace

bool UsageLimitThresholdTracker::resetDateAdvanced(const std::optional<QDateTime>& from,
                                                   const std::optional<QDateTime>& to,
                                                   std::optional<int> windowDurationMinutes) {
    if (!from || !to || !from->isValid() || !to->isValid())
        return false;
    const double halfWindow = windowDurationMinutes ? double(*windowDurationMinutes) * 60.0 * 0.5 : 0.0;
    const double minimum = std::max(halfWindow, 60.0);
    const double advanced = double(from->msecsTo(*to)) / 1000.0;
    return advanced >= minimum;
}

QList<UsageLimitThresholdEvent> UsageLimitThresholdTracker::events(const QList<QuotaSnapshot>& snapshots) {
    QList<UsageLimitThresholdEvent> result;
    std::set<WindowKey> seen;

    auto run = [&](const Window& window) {
        seen.insert(window.key);
        if (auto event = evaluate(window))
            result.append(*event);
    };

    for (const QuotaSnapshot& s : snapshots) {
        run(Window{{s.toolID, s.id, UsageLimitWindowKind::primary},
                   s.displayName,
                   s.usedPercent,
                   s.remainingPercent,
                   s.resetAt,
                   s.windowDurationMinutes,
                   s.availableResetCount,
                   s.primaryWindow().typeTag()});
        if (const auto& w = s.secondaryWindow) {
            run(Window{{s.toolID, s.id, UsageLimitWindowKind::secondary},
                       s.displayName,
                       w->usedPercent,
                       w->remainingPercent,
                       w->resetAt,
                       w->windowDurationMinutes,
                       s.availableResetCount,
                       w->typeTag()});
        }
    }

    std::erase_if(m_observations, [&](const auto& entry) { return !seen.contains(entry.first); });
    return result;
}

std::optional<UsageLimitThresholdEvent> UsageLimitThresholdTracker::evaluate(const Window& window) {
    const int step = m_stepPercent;
    const int maxBand = 100 / step;
    const double used = clampedPercent(window.usedPercent);
    const double remaining = clampedPercent(window.remainingPercent);
    const int band = std::clamp(int(std::floor(used / step)), 0, maxBand);

    auto makeEvent = [&](UsageLimitNotificationKind kind, int threshold) {
        return UsageLimitThresholdEvent{window.key.toolID,  window.key.bucketID,
                                        window.displayName, window.key.windowKind,
                                        window.tag,         kind,
                                        threshold,          used,
                                        remaining,          window.resetAt};
    };

    const auto found = m_observations.find(window.key);
    if (found == m_observations.end()) {
        m_observations.emplace(window.key, Observation{used, band, band, window.resetAt,
                                                       window.availableResetCount, false, false});
        return std::nullopt;
    }
    const Observation prev = found->second;
    Observation& next = found->second;

    const bool advanced = resetDateAdvanced(prev.resetAt, window.resetAt, window.windowDurationMinutes);
    const double drop = prev.usedPercent - used;
    const bool bandFell = band < prev.band;

    bool signal = false;
    if (!bandFell)
        signal = advanced && prev.pendingReset;
    else if (prev.resetAt && window.resetAt)
        signal = advanced;
    else
        signal = drop >= 50 || (used <= step && drop >= 1);

    bool creditUsed = false;
    bool creditGained = false;
    if (prev.availableResetCount && window.availableResetCount) {
        creditUsed = *window.availableResetCount < *prev.availableResetCount;
        creditGained = *window.availableResetCount > *prev.availableResetCount;
    }

    if ((bandFell && (signal || prev.pendingResetCredit || creditUsed)) || (!bandFell && signal)) {
        next = Observation{used, band, band, window.resetAt, window.availableResetCount, false, false};
        return makeEvent(UsageLimitNotificationKind::reset, 0);
    }

    next.usedPercent = used;
    next.band = band;
    next.highWaterBand = std::max(band, prev.highWaterBand);
    next.pendingReset = bandFell ? true : (prev.pendingReset && band < prev.highWaterBand);
    next.pendingResetCredit = creditGained ? false : (creditUsed ? true : prev.pendingResetCredit);
    next.resetAt = window.resetAt;
    next.availableResetCount = window.availableResetCount;

    if (!bandFell && band > prev.highWaterBand && band >= 1)
        return makeEvent(UsageLimitNotificationKind::threshold, band * step);
    return std::nullopt;
}

} // namespace tallix
