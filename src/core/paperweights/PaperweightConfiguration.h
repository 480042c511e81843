#pragma once
// One filled paperweight: a vessel of fixed capacity, its consumer layers bottom first, and
// the part not in use, which is drawn as a pale layer on top of them.
#include "core/paperweights/PaperweightID.h"
#include "core/paperweights/PaperweightLayer.h"

#include <QList>

#include <optional>

namespace tallix {

struct PaperweightConfiguration {
    PaperweightID id = PaperweightID::memory;
    // Physical memory, or the disk's total size (0 when the disk is unknown).
    qint64 capacityBytes = 0;
    QList<PaperweightLayer> layers;
    std::optional<qint64> freeBytes; // none without a disk reading
    // The layers did not fit the vessel as measured and were scaled, or exceed the used space.
    bool allocationIsEstimated = false;
    std::optional<qint64> measuredBytes; // the consumers before any scaling

    friend bool operator==(const PaperweightConfiguration&, const PaperweightConfiguration&) = default;

    // The layers' bytes, negative ones skipped, stopping at the largest qint64.
    qint64 usedBytes() const;
    // The synthetic top layer of the part not in use; never part of layers.
    PaperweightLayer freeLayer() const;

    // Adds the non-negative terms, staying at the largest qint64 once that is passed.
    static qint64 saturatingAdd(qint64 sum, qint64 term);
};

} // namespace tallix
