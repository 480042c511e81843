#include "ui/hudview/HUDRailValues.h"
#include "core/settings/HUDSettings.h"

#include <cmath>
#include <optional>

namespace tallix::HUDRailValues {

QList<QuotaSnapshot> snapshots(const UsageState& state) {
    if (state.kind() == UsageState::Kind::current || state.kind() == UsageState::Kind::stale)
        return state.snapshots();
    return {};
}

QList<QuotaSnapshot> rows(const UsageState& state, const HUDSettings& settings) {
    return settings.ordered(snapshots(state));
}

QList<QuotaSnapshot> shownRows(const UsageState& state, HUDSettings* settings,
                               std::optional<QStringList>* registeredIDs) {
    if (!settings)
        return snapshots(state);
    if (registeredIDs) {
        const QStringList ids = snapshotIDs(state);
        if (ids != *registeredIDs) {
            *registeredIDs = ids;
            settings->registerBuckets(snapshots(state));
        }
    }
    return rows(state, *settings);
}

QStringList snapshotIDs(const UsageState& state) {
    QStringList ids;
    for (const QuotaSnapshot& snapshot : snapshots(state))
        ids.append(snapshot.id);
    return ids;
}

bool hasCriticalQuota(const QList<QuotaSnapshot>& rows) {
    for (const QuotaSnapshot& row : rows) {
        if (row.remainingPercent <= 10)
            return true;
        if (row.secondaryWindow && row.secondaryWindow->remainingPercent <= 10)
            return true;
    }
    return false;
}

QuotaSeverity currentLimitSeverity(const QList<QuotaSnapshot>& rows) {
    std::optional<double> lowest;
    auto consider = [&](double remaining) {
        if (std::isnan(remaining))
            return;
        if (!lowest || remaining < *lowest)
            lowest = remaining;
    };
    for (const QuotaSnapshot& row : rows) {
        consider(row.remainingPercent);
        if (row.secondaryWindow)
            consider(row.secondaryWindow->remainingPercent);
    }
    return lowest ? quotaSeverity(*lowest) : QuotaSeverity::abundant;
}

} // namespace tallix::HUDRailValues
