#include "ui/cards/ResourceTileModel.h"
#include "core/format/Formatting.h"
#include "core/format/RailResourceText.h"
#include "core/livework/LiveWorkText.h"
#include "core/paperweights/PaperweightData.h"
#include "core/paperweights/RailPaperweightData.h"

#include <algorithm>

namespace tallix {

namespace {

const QString dash = QStringLiteral("\u2013");

} // namespace

ResourceTileModel ResourceTileModel::memory(const LiveWorkSummary& summary, quint64 physicalMemory,
                                            const QString& ship, bool isMoving) {
    const quint64 used = summary.memoryBytes();
    const double share = physicalMemory == 0 ? 0 : std::min(double(used) / double(physicalMemory), 1.0);
    ResourceTileModel model;
    model.label.configuration = PaperweightData::memory(summary, {}, physicalMemory);
    model.label.ship = ship;
    model.label.value = LiveWorkText::percent(share);
    model.label.symbol = QStringLiteral("memorychip");
    model.label.detail =
        summary.sessions.isEmpty() ? QStringLiteral("Idle") : QString::number(summary.placeCount());
    model.label.isMoving = isMoving;
    model.help = LiveWorkText::tileHelp(summary, physicalMemory);
    model.accessibleName = LiveWorkText::headline(summary);
    model.accessibleValue = LiveWorkText::memorySentence(used, physicalMemory);
    model.accessibleHint = QStringLiteral("Opens Memory in branches and worktrees");
    return model;
}

ResourceTileModel ResourceTileModel::storage(const std::optional<DiskSpace>& disk, const QString& ship,
                                             bool isMoving) {
    ResourceTileModel model;
    model.label.configuration = RailPaperweightData::storage(disk);
    model.label.ship = ship;
    model.label.symbol = QStringLiteral("internaldrive");
    model.label.isMoving = isMoving;
    model.accessibleName = QStringLiteral("Storage");
    model.accessibleHint = QStringLiteral("Opens Storage in branches and worktrees");
    if (!disk) {
        model.label.value = dash;
        model.label.detail = dash;
        model.accessibleValue = QStringLiteral("Disk space unavailable");
        return model;
    }
    const QString percent = LiveWorkText::percent(RailPaperweightData::usedFraction(disk));
    model.label.value = percent;
    model.label.detail = RailResourceText::freeSpace(disk->availableBytes);
    model.accessibleValue = percent + QStringLiteral(" full, ") +
                            Formatting::fileCount(disk->availableBytes) + QStringLiteral(" free");
    return model;
}

} // namespace tallix
