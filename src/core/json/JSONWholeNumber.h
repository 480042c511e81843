#pragma once
// A JSON number read as a whole number. Qt reads every JSON number as a double, and 2^53
// bounds the whole numbers a double holds exactly.
#include <QJsonValue>

#include <optional>

namespace tallix {

// The number when it is whole and |n| ≤ 2^53; nothing for fractions, larger numbers and
// other types.
std::optional<qint64> jsonWholeNumber(const QJsonValue& value);

} // namespace tallix
