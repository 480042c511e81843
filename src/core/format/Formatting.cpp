#include "core/format/Formatting.h"

#include <algorithm>
#include <limits>

namespace tallix::Formatting {

namespace {

constexpr quint64 mebibyte = quint64(1) << 20;
constexpr quint64 gibibyte = quint64(1) << 30;

// value with at most `decimals` fraction digits, trailing zeros (and a bare separator) dropped.
QString trimmedNumber(double value, int decimals, const QLocale& locale) {
    QString text = locale.toString(value, 'f', decimals);
    const QString separator = locale.decimalPoint();
    const qsizetype point = text.lastIndexOf(separator);
    if (point < 0)
        return text;
    qsizetype end = text.size();
    while (end > point + separator.size() && text.at(end - 1) == locale.zeroDigit().at(0))
        --end;
    if (end == point + separator.size())
        end = point;
    text.truncate(end);
    return text;
}

} // namespace

QString memoryCount(quint64 bytes, const QLocale& locale) {
    bytes = std::min<quint64>(bytes, quint64(std::numeric_limits<qint64>::max()));
    if (bytes < gibibyte)
        return trimmedNumber(double(bytes) / double(mebibyte), 1, locale) + QStringLiteral(" MB");
    return trimmedNumber(double(bytes) / double(gibibyte), 2, locale) + QStringLiteral(" GB");
}

} // namespace tallix::Formatting
