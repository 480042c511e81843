#include "core/paperweights/PaperweightLayer.h"

#include "core/format/Formatting.h"

namespace tallix {

QString PaperweightLayer::amountText() const {
    if (isMeasuring)
        return QStringLiteral("Measuring\u2026");
    if (isPartial && bytes < 1)
        return QStringLiteral("Size not read");
    const QString amount = Formatting::fileCount(bytes);
    if (isEarlier)
        return QStringLiteral("Last measured ") + (isPartial ? QStringLiteral("at least ") : QString()) +
               amount;
    return isPartial ? QStringLiteral("At least ") + amount : amount;
}

} // namespace tallix
