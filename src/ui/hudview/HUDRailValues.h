#pragma once
// What the rail derives from the usage state and the settings on every change.
#include "core/domain/QuotaSnapshot.h"
#include "core/usage/QuotaSeverity.h"
#include "core/usage/UsageState.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace tallix {

class HUDSettings;

namespace HUDRailValues {

// The state's snapshots when current or stale; empty otherwise.
QList<QuotaSnapshot> snapshots(const UsageState& state);
// The snapshots as the user orders them, hidden limits and tools left out.
QList<QuotaSnapshot> rows(const UsageState& state, const HUDSettings& settings);
// The rows a rail shows: rows() with settings, every snapshot without. With registeredIDs (a
// rail that has appeared), new limits and tools first join the saved order whenever the
// state's ids differ from the ones registered last, which registeredIDs then holds.
QList<QuotaSnapshot> shownRows(const UsageState& state, HUDSettings* settings,
                               std::optional<QStringList>* registeredIDs);
// Every snapshot's id in the state's order, hidden ones included.
QStringList snapshotIDs(const UsageState& state);
// Some row has a window (primary or secondary) with 10 % or less left.
bool hasCriticalQuota(const QList<QuotaSnapshot>& rows);
// The grade of the lowest remaining percent among every row's windows; abundant without rows.
QuotaSeverity currentLimitSeverity(const QList<QuotaSnapshot>& rows);

} // namespace HUDRailValues

} // namespace tallix
