#pragma once
// What the rail's memory and storage tiles show and say, from the live-work monitor's
// readings: the label's content, the help text and the accessible description.
#include "core/branches/DiskSpace.h"
#include "core/livework/LiveWorkSummary.h"
#include "ui/cards/RailResourcePaperweight.h"

#include <optional>

namespace tallix {

struct ResourceTileModel {
    RailResourcePaperweight::Content label;
    QString help; // empty: no help text
    QString accessibleName;
    QString accessibleValue;
    QString accessibleHint;

    // The memory tile: the AI tools' share of physical memory and the number of places with a
    // session ("Idle" without sessions). ship: the stored ship name.
    static ResourceTileModel memory(const LiveWorkSummary& summary, quint64 physicalMemory,
                                    const QString& ship, bool isMoving);
    // The storage tile: how full the volume is and its free space, "–" twice without a reading.
    static ResourceTileModel storage(const std::optional<DiskSpace>& disk, const QString& ship,
                                     bool isMoving);
};

} // namespace tallix
