#pragma once
// The texts and choices of the resources section: the overview of the front paperweight,
// the paperweight buttons, the ocean layer buttons, the memory headline and the clearing
// preview toggle.
#include "core/git/WorkItem.h"
#include "core/paperweights/PaperweightConfiguration.h"

#include <QString>

#include <optional>

namespace tallix::ResourcesText {

// "Local workspace usage", shown above the overview when the page has the usage overview.
extern const QString overviewTitle;
// "Storage" or "Memory".
QString resourceName(PaperweightID id);
// "internaldrive" or "memorychip".
QString resourceSymbol(PaperweightID id);
// The large value: storage "<free> free" or "Measuring…"; memory "Unavailable" without a
// live-work monitor, "Measuring…" without free bytes, else "<used> in use".
QString overviewValue(PaperweightID front, const PaperweightConfiguration& memory,
                      const PaperweightConfiguration& storage, bool hasLiveWork);
QString overviewNote(PaperweightID front, bool preview);

// "Measuring…" while the free bytes are not known or the capacity is below 1, else "42% used".
QString paperweightCaption(const PaperweightConfiguration& configuration);
// The layer selected when the button of configuration is pressed with front in front:
// nothing when it is in front already; "wt" for storage (whether or not it exists); the
// first layer of memory, else its free layer.
std::optional<QString> selectionOnPress(const PaperweightConfiguration& configuration, PaperweightID front);

// The dot: 0x63A6BC for "mfree", 0x7CC2C6 for "free", 0x447F9C for "other", else the layer's colour.
quint32 layerDotColor(const PaperweightLayer& layer);
// The layers in order and then the free layer.
QList<PaperweightLayer> oceanLayers(const PaperweightConfiguration& configuration);
// What the layer's rows say (PaperweightLayer::amountText).
QString layerAmount(const PaperweightLayer& layer);

// "AI tools use 3.2 GB of memory" or "Memory isn't available".
QString memoryHeadline(bool hasLiveWork, quint64 aiToolBytes);
// The memory sentence of the AI tools' figure, or "No memory reading is available.".
QString memorySentence(bool hasLiveWork, quint64 aiToolBytes, quint64 physicalMemory);
// "Other repository work uses 1.2 GB." from the first "dev" layer; none without one.
std::optional<QString> devServersLine(const PaperweightConfiguration& memory);

// "Show today" while previewing, else "Preview clearing"; off for picks below 1 byte or
// while a clearing or restore runs.
QString previewTitle(bool preview);
bool previewEnabled(qint64 pickedBytes, bool isDeleting);

// The memory of the processes running in the item's folder, each process id once.
quint64 memoryBytes(const WorkItem& item);

} // namespace tallix::ResourcesText
