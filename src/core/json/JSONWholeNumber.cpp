#include "core/json/JSONWholeNumber.h"

#include <cmath>

namespace tallix {

std::optional<qint64> jsonWholeNumber(const QJsonValue& value) {
    constexpr double limit = 9007199254740992.0; // 2^53
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > limit)
        return std::nullopt;
    return static_cast<qint64>(d);
}

} // namespace tallix
