#include "core/paperweights/PaperweightLayer.h"

#include "core/format/Formatting.h"

namespace tallix {

QString PaperweightLayer::amountText() const {
    if (isMeasuring)
        return QStringLiteral("Measuring\u2026");
    if (!isPartial)
        return Formatting::fileCount(bytes);
    return bytes >= 1 ? QStringLiteral("At least ") + Formatting::fileCount(bytes)
                      : QStringLiteral("Size not read");
}

} // namespace tallix
