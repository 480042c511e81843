#pragma once
// What the hover panel beside the rail shows, and the card made for it: the quota card of one
// limit, the live-work card or the storage card. The panel builds a new card from this value
// whenever it shows or refreshes one; the card keeps no state of its own.
#include "core/branches/DiskSpace.h"
#include "core/domain/QuotaSnapshot.h"
#include "core/livework/LiveWorkSummary.h"
#include "core/paperweights/StorageBreakdown.h"
#include "ui/rail/QuotaDetailCardShape.h"

#include <QDateTime>
#include <QImage>

#include <functional>
#include <optional>
#include <variant>

namespace tallix {

class AppearanceSource;
class DetailCardView;

struct RailDetailCard {
    struct Quota {
        QuotaSnapshot snapshot;
        QList<LiveSessionWork> work; // the live sessions of the snapshot's tool
        quint64 memoryBytes = 0;     // of that tool's processes
    };
    struct LiveWork {
        LiveWorkSummary summary;
    };
    struct Storage {
        std::optional<DiskSpace> disk;
        std::optional<StorageBreakdown> breakdown;
    };
    using Content = std::variant<Quota, LiveWork, Storage>;

    // What the cards read besides their content.
    struct Environment {
        AppearanceSource* appearance = nullptr;
        // The storage card's "Measured … ago" is as fresh as the card.
        QDateTime now;
        quint64 physicalMemory = 0;
        // The quota card's tool picture (see QuotaDetailCard).
        std::optional<QImage> toolPicture;
    };

    Content content;
    ArrowEdge arrowEdge = ArrowEdge::leading;
    double arrowOffset = 0;
    // When set, each card shows its link button, which calls it.
    std::function<void()> openBranches;

    // The card for the content, owned by the caller.
    DetailCardView* make(const Environment& environment) const;
};

} // namespace tallix
