#include "core/format/Formatting.h"

#include <algorithm>
#include <array>
#include <cmath>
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

QString fileCount(qint64 bytes, const QLocale& locale) {
    const QString sign = bytes < 0 ? locale.negativeSign() : QString();
    const quint64 magnitude = bytes < 0 ? quint64(0) - quint64(bytes) : quint64(bytes);
    if (magnitude < 1000)
        return sign + locale.toString(magnitude) +
               (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    static const std::array<const char*, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};
    static const std::array<int, 6> decimals{0, 1, 2, 2, 2, 2};
    std::size_t unit = 0;
    double value = double(magnitude) / 1000;
    while (unit + 1 < units.size() && value >= 1000) {
        value /= 1000;
        ++unit;
    }
    const double scale = std::pow(10.0, decimals[unit]);
    if (unit + 1 < units.size() && std::round(value * scale) / scale >= 1000) {
        value /= 1000;
        ++unit;
    }
    return sign + trimmedNumber(value, decimals[unit], locale) + QLatin1Char(' ') +
           QLatin1String(units[unit]);
}

namespace {

// Whole calendar months from earlier to later (earlier <= later), counted down.
qint64 wholeMonths(const QDateTime& earlier, const QDateTime& later) {
    const QDate a = earlier.date();
    const QDate b = later.date();
    qint64 months = qint64(b.year() - a.year()) * 12 + (b.month() - a.month());
    if (months > 0 && earlier.addMonths(int(months)) > later)
        --months;
    return std::max<qint64>(months, 0);
}

} // namespace

QString relativeDate(const QDateTime& date, const QDateTime& now) {
    if (!date.isValid() || !now.isValid())
        return {};
    const bool isLater = date > now;
    const QDateTime earlier = (isLater ? now : date).toUTC();
    const QDateTime later = (isLater ? date : now).toUTC();
    const qint64 seconds = earlier.secsTo(later);
    const qint64 months = wholeMonths(earlier, later);
    qint64 count = 0;
    const char* unit = "second";
    if (months >= 12) {
        count = months / 12;
        unit = "year";
    } else if (months >= 1) {
        count = months;
        unit = "month";
    } else if (seconds >= 7 * 86400) {
        count = seconds / (7 * 86400);
        unit = "week";
    } else if (seconds >= 86400) {
        count = seconds / 86400;
        unit = "day";
    } else if (seconds >= 3600) {
        count = seconds / 3600;
        unit = "hour";
    } else if (seconds >= 60) {
        count = seconds / 60;
        unit = "minute";
    } else {
        count = seconds;
    }
    const QString amount = QString::number(count) + QLatin1Char(' ') + QLatin1String(unit) +
                           (count == 1 ? QString() : QStringLiteral("s"));
    return isLater ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

QString counted(qint64 count, const char* one, const char* many) {
    return QString::number(count) + u' ' + QLatin1String(count == 1 ? one : many);
}

std::chrono::milliseconds untilRelativeDateChanges(const QDateTime& date, const QDateTime& now) {
    using namespace std::chrono;
    if (!date.isValid() || !now.isValid())
        return hours(1);
    const qint64 age = std::max<qint64>(0, date.msecsTo(now));
    const qint64 second = 1000, minute = 60 * second, hour = 60 * minute;
    qint64 unit = hour;
    if (age < minute)
        unit = second;
    else if (age < hour)
        unit = minute;
    // Past a day, the hour's turn is soon enough for days, weeks and calendar months.
    return milliseconds(unit - age % unit);
}

QString wholePercent(double percent) {
    if (std::isnan(percent))
        return QStringLiteral("0");
    const double rounded = std::round(percent);
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 0);
}

QString list(const QStringList& phrases) {
    switch (phrases.size()) {
    case 0:
        return {};
    case 1:
        return phrases.first();
    case 2:
        return phrases.first() + QStringLiteral(" and ") + phrases.last();
    default:
        return phrases.mid(0, phrases.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(", and ") +
               phrases.last();
    }
}

} // namespace tallix::Formatting
