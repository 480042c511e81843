#pragma once
// The storage tile's one-layer paperweight and the colour of a volume by how full it is.
#include "core/branches/DiskSpace.h"
#include "core/paperweights/PaperweightConfiguration.h"

#include <optional>

namespace tallix::RailPaperweightData {

// One layer "used" titled "Storage", filled to the used share of the volume; without a
// reading an empty vessel with no free amount.
PaperweightConfiguration storage(const std::optional<DiskSpace>& disk);

// 0xRRGGBB: the calm blue of an empty volume blended towards green, orange, red and deep red
// as the free share falls through the usage rows' ladder.
quint32 storageColor(double usedFraction);

// used / total limited to 0...1, or 0 without a reading or for a total below 1.
double usedFraction(const std::optional<DiskSpace>& disk);

} // namespace tallix::RailPaperweightData
