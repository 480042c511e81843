#include "core/git/CacheCoding.h"

#include <cmath>

namespace tallix::CacheCoding {

namespace {

const QDateTime& referenceDate() {
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

// 2^63 and 2^64 are exact doubles; anything at or past them does not fit.
constexpr double twoTo63 = 9223372036854775808.0;
constexpr double twoTo64 = 18446744073709551616.0;

} // namespace

double date(const QDateTime& date) {
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

std::optional<QDateTime> date(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double seconds = value.toDouble();
    // Beyond what a QDateTime holds in milliseconds.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e14)
        return std::nullopt;
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

std::optional<qint64> integer(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < -twoTo63 || d >= twoTo63)
        return std::nullopt;
    // toInteger keeps every digit of an integer written in the file.
    return value.toInteger(qint64(d));
}

std::optional<quint64> unsignedInteger(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < 0 || d >= twoTo64)
        return std::nullopt;
    if (d < twoTo63)
        return quint64(value.toInteger(qint64(d)));
    return quint64(d);
}

} // namespace tallix::CacheCoding
