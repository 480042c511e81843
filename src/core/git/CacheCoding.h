#pragma once
// How values are written into our cache files: dates as seconds since 2001-01-01 UTC (a
// double), and integers that must be whole JSON numbers in range.
#include <QDateTime>
#include <QJsonValue>

#include <optional>

namespace tallix::CacheCoding {

double date(const QDateTime& date);
std::optional<QDateTime> date(const QJsonValue& value);

// Whole numbers only: 1.5, "1", true and out-of-range values give nothing.
std::optional<qint64> integer(const QJsonValue& value);
std::optional<quint64> unsignedInteger(const QJsonValue& value);

} // namespace tallix::CacheCoding
