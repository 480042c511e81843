#pragma once
// Stand-in for the storage paperweight's builder and the resource weather until the
// paperweights arrive: the disk in four layers (the rest of the disk, tool storage, build
// cache, worktrees), and the weather the free share of the disk gives.
#include "core/branches/BranchesBoard.h"
#include "core/branches/DiskSpace.h"
#include "core/git/ToolStorageEntry.h"
#include "core/paperweights/PaperweightConfiguration.h"
#include "core/weather/CruiseWeather.h"

#include <QList>
#include <QString>

#include <optional>

namespace tallix {

namespace StandInPaperweightData {

// freeing, freeingCacheBytes: what a previewed clean-up would free, and its build-cache part.
PaperweightConfiguration storage(const std::optional<DiskSpace>& disk, const BranchesBoard& board,
                                 const QList<ToolStorageEntry>& toolStorage, bool isMeasuring, qint64 freeing,
                                 qint64 freeingCacheBytes);

} // namespace StandInPaperweightData

struct ResourceWeatherStatus {
    CruiseWeather weather = CruiseWeather::cloudy;
    QString text;

    friend bool operator==(const ResourceWeatherStatus&, const ResourceWeatherStatus&) = default;

    // Storm up to 5 % free, rain up to 10 %, cloudy up to 20 %, sunny above.
    static ResourceWeatherStatus storage(const std::optional<DiskSpace>& disk);
};

} // namespace tallix
