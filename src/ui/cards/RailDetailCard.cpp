#include "ui/cards/RailDetailCard.h"
#include "ui/cards/LiveWorkCard.h"
#include "ui/cards/QuotaDetailCard.h"
#include "ui/cards/StorageCard.h"

namespace tallix {

DetailCardView* RailDetailCard::make(const Environment& environment) const {
    if (const auto* quota = std::get_if<Quota>(&content))
        return new QuotaDetailCard(quota->snapshot, quota->work, quota->memoryBytes, arrowEdge, arrowOffset,
                                   openBranches, environment.toolPicture, environment.appearance);
    if (const auto* liveWork = std::get_if<LiveWork>(&content))
        return new LiveWorkCard(liveWork->summary, environment.physicalMemory, arrowEdge, arrowOffset,
                                openBranches, environment.appearance);
    const auto& storage = std::get<Storage>(content);
    return new StorageCard(storage.disk, storage.breakdown, environment.now, arrowEdge, arrowOffset,
                           openBranches, environment.appearance);
}

} // namespace tallix
