#pragma once
// What the rail derives from the usage state and the settings on every change.
#include "core/domain/QuotaSnapshot.h"
#include "core/usage/QuotaSeverity.h"
#include "core/usage/UsageState.h"

#include <QList>
#include <QStringList>

namespace tallix {

class HUDSettings;

namespace HUDRailValues {

// The state's snapshots when current or stale; empty otherwise.
QList<QuotaSnapshot> snapshots(const UsageState& state);
// The snapshots as the user orders them, hidden limits and tools left out.
QList<QuotaSnapshot> rows(const UsageState& state, const HUDSettings& settings);
// Every snapshot's id in the state's order, hidden ones included.
QStringList snapshotIDs(const UsageState& state);
// Some row has a window (primary or secondary) with 10 % or less left.
bool hasCriticalQuota(const QList<QuotaSnapshot>& rows);
// The grade of the lowest remaining percent among every row's windows; abundant without rows.
QuotaSeverity currentLimitSeverity(const QList<QuotaSnapshot>& rows);

} // namespace HUDRailValues

} // namespace tallix
