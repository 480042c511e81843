#include "core/format/RailResourceText.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tallix::RailResourceText {

QString freeSpace(qint64 bytes) {
    static const std::array<const char*, 7> units{"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(std::max<qint64>(bytes, 0));
    std::size_t unit = 0;
    if (bytes >= 1000) {
        value /= 1000;
        unit = 1;
        while (value >= 999.5 && unit < 6) {
            value /= 1000;
            ++unit;
        }
    }
    return QString::number(std::round(value), 'f', 0) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace tallix::RailResourceText
