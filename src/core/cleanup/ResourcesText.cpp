#include "core/cleanup/ResourcesText.h"

#include "core/format/Formatting.h"
#include "core/livework/LiveWorkText.h"

#include <QSet>

#include <limits>

namespace tallix::ResourcesText {

const QString overviewTitle = QStringLiteral("Local workspace usage");

QString resourceName(PaperweightID id) {
    return id == PaperweightID::storage ? QStringLiteral("Storage") : QStringLiteral("Memory");
}

QString resourceSymbol(PaperweightID id) {
    return id == PaperweightID::storage ? QStringLiteral("internaldrive") : QStringLiteral("memorychip");
}

QString overviewValue(PaperweightID front, const PaperweightConfiguration& memory,
                      const PaperweightConfiguration& storage, bool hasLiveWork) {
    if (front == PaperweightID::storage)
        return storage.freeBytes ? Formatting::fileCount(*storage.freeBytes) + QStringLiteral(" free")
                                 : QStringLiteral("Measuring\u2026");
    if (!hasLiveWork)
        return QStringLiteral("Unavailable");
    if (!memory.freeBytes)
        return QStringLiteral("Measuring\u2026");
    return Formatting::fileCount(memory.usedBytes()) + QStringLiteral(" in use");
}

QString overviewNote(PaperweightID front, bool preview) {
    if (front == PaperweightID::memory)
        return QStringLiteral("AI tools and repository work form the ocean\u2019s layers.");
    if (preview)
        return QStringLiteral("Preview after clearing the default selection.");
    return QStringLiteral("Click an ocean layer to explore what\u2019s using this computer.");
}

QString paperweightCaption(const PaperweightConfiguration& configuration) {
    if (!configuration.freeBytes || configuration.capacityBytes < 1)
        return QStringLiteral("Measuring\u2026");
    return LiveWorkText::percent(double(configuration.usedBytes()) / double(configuration.capacityBytes)) +
           QStringLiteral(" used");
}

std::optional<QString> selectionOnPress(const PaperweightConfiguration& configuration, PaperweightID front) {
    if (configuration.id == front)
        return std::nullopt;
    if (configuration.id == PaperweightID::storage)
        return QStringLiteral("wt");
    return configuration.layers.isEmpty() ? configuration.freeLayer().id : configuration.layers.first().id;
}

quint32 layerDotColor(const PaperweightLayer& layer) {
    if (layer.id == QLatin1String("mfree"))
        return 0x63A6BC;
    if (layer.id == QLatin1String("free"))
        return 0x7CC2C6;
    if (layer.id == QLatin1String("other"))
        return 0x447F9C;
    return layer.colorHex;
}

QList<PaperweightLayer> oceanLayers(const PaperweightConfiguration& configuration) {
    QList<PaperweightLayer> layers = configuration.layers;
    layers.append(configuration.freeLayer());
    return layers;
}

QString layerAmount(const PaperweightLayer& layer) {
    return layer.amountText();
}

QString memoryHeadline(bool hasLiveWork, quint64 aiToolBytes) {
    if (!hasLiveWork)
        return QStringLiteral("Memory isn't available");
    return QStringLiteral("AI tools use ") + Formatting::memoryCount(aiToolBytes) +
           QStringLiteral(" of memory");
}

QString memorySentence(bool hasLiveWork, quint64 aiToolBytes, quint64 physicalMemory) {
    if (!hasLiveWork)
        return QStringLiteral("No memory reading is available.");
    return LiveWorkText::memorySentence(aiToolBytes, physicalMemory);
}

std::optional<QString> devServersLine(const PaperweightConfiguration& memory) {
    for (const PaperweightLayer& layer : memory.layers)
        if (layer.id == QLatin1String("dev"))
            return QStringLiteral("Other repository work uses ") + Formatting::fileCount(layer.bytes) + u'.';
    return std::nullopt;
}

QString previewTitle(bool preview) {
    return preview ? QStringLiteral("Show today") : QStringLiteral("Preview clearing");
}

bool previewEnabled(qint64 pickedBytes, bool isDeleting) {
    return pickedBytes >= 1 && !isDeleting;
}

quint64 memoryBytes(const WorkItem& item) {
    QSet<qint32> seen;
    quint64 total = 0;
    for (const WorkProcess& process : item.processes) {
        if (seen.contains(process.id))
            continue;
        seen.insert(process.id);
        if (__builtin_add_overflow(total, process.memoryBytes, &total))
            return std::numeric_limits<quint64>::max();
    }
    return total;
}

} // namespace tallix::ResourcesText
