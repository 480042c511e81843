#include "core/paperweights/PaperweightConfiguration.h"

#include <limits>

namespace tallix {

qint64 PaperweightConfiguration::saturatingAdd(qint64 sum, qint64 term) {
    if (term <= 0)
        return sum;
    qint64 result = 0;
    if (__builtin_add_overflow(sum, term, &result))
        return std::numeric_limits<qint64>::max();
    return result;
}

qint64 PaperweightConfiguration::usedBytes() const {
    qint64 sum = 0;
    for (const PaperweightLayer& layer : layers)
        sum = saturatingAdd(sum, layer.bytes);
    return sum;
}

PaperweightLayer PaperweightConfiguration::freeLayer() const {
    PaperweightLayer layer;
    if (id == PaperweightID::storage) {
        layer.id = QStringLiteral("free");
        layer.title = QStringLiteral("Free space");
    } else {
        layer.id = QStringLiteral("mfree");
        layer.title = QStringLiteral("Other memory");
    }
    layer.bytes = freeBytes ? std::max<qint64>(*freeBytes, 0) : 0;
    layer.colorHex = 0xB4B2A9;
    layer.inkHex = 0x343430;
    layer.isMeasuring = !freeBytes.has_value();
    return layer;
}

} // namespace tallix
