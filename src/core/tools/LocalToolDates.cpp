#include "core/tools/LocalToolDates.h"

#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <limits>

namespace tallix::LocalToolDates {

namespace {

constexpr double millisecondsThreshold = 3.250368e10; // 3000-01-01T00:00:00Z in epoch seconds

enum class Fraction { Without, With };

// Full date "T" full time, then "Z" or a ±hh:mm offset; nothing looser.
std::optional<QDateTime> readInternetDateTime(const QString& text, Fraction fraction) {
    static const QRegularExpression withoutFraction(
        QStringLiteral("\\A([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})()(Z|[+-][0-9]{2}"
                       ":[0-9]{2})\\z"));
    static const QRegularExpression withFraction(
        QStringLiteral("\\A([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})\\.([0-9]{1,3})("
                       "Z|[+-][0-9]{2}:[0-9]{2})\\z"));
    const auto match = (fraction == Fraction::With ? withFraction : withoutFraction).match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };

    const QDate date(number(1), number(2), number(3));
    int milliseconds = 0;
    if (fraction == Fraction::With) {
        QString digits = match.captured(7);
        digits.resize(3, u'0');
        milliseconds = digits.toInt();
    }
    const QTime time(number(4), number(5), number(6), milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    int offsetSeconds = 0;
    const QStringView zone = match.capturedView(8);
    if (zone != u"Z") {
        const int hours = zone.sliced(1, 2).toInt();
        const int minutes = zone.sliced(4, 2).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 60 + minutes) * 60 * (zone.front() == u'-' ? -1 : 1);
    }
    const QDateTime result = QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

std::optional<QDateTime> fromEpochSeconds(double seconds) {
    constexpr double latestMilliseconds = 253402300799999.0; // 9999-12-31T23:59:59.999Z
    const double milliseconds = std::round(seconds * 1000);
    // Later than a date-time text can write: a garbled number, not a date.
    if (!(milliseconds <= latestMilliseconds))
        return std::nullopt;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

namespace detail {

std::optional<QString> truncatingFractionalSeconds(const QString& text) {
    const qsizetype dot = text.indexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    // Walk code points, so digits outside the basic plane count as one each.
    qsizetype position = dot + 1;
    qsizetype endOfThird = position;
    int count = 0;
    while (position < text.size()) {
        char32_t codePoint = text.at(position).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(codePoint) && position + 1 < text.size() &&
            text.at(position + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(position), text.at(position + 1));
            width = 2;
        }
        if (!QChar::isNumber(codePoint))
            break;
        position += width;
        if (++count == 3)
            endOfThird = position;
    }
    if (count < 4)
        return std::nullopt;
    return text.first(endOfThird) + text.sliced(position);
}

} // namespace detail

std::optional<QDateTime> parse(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (auto date = readInternetDateTime(trimmed, Fraction::Without))
        return date;
    if (auto date = readInternetDateTime(trimmed, Fraction::With))
        return date;
    if (const auto shortened = detail::truncatingFractionalSeconds(trimmed))
        return readInternetDateTime(*shortened, Fraction::With);
    return std::nullopt;
}

std::optional<QDateTime> parseFlexible(const JSONValue* value) {
    if (!value)
        return std::nullopt;
    std::optional<double> number;
    if (const QString* text = value->asString()) {
        if (auto date = parse(*text))
            return date;
        number = value->lenientNumber();
    } else {
        number = value->asNumber();
    }
    if (!number || !std::isfinite(*number) || *number <= 0)
        return std::nullopt;
    return fromEpochSeconds(*number > millisecondsThreshold ? *number / 1000 : *number);
}

std::optional<QDateTime> parseFlexible(const std::optional<JSONValue>& value) {
    return parseFlexible(value ? &*value : nullptr);
}

std::optional<int> windowMinutes(const std::optional<QDateTime>& from, const std::optional<QDateTime>& to) {
    if (!from || !to || !from->isValid() || !to->isValid() || *to <= *from)
        return std::nullopt;
    const double minutes = std::round(static_cast<double>(from->msecsTo(*to)) / 60000.0);
    // Only absurd dates get here; an int cannot hold them.
    if (minutes > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(minutes);
}

} // namespace tallix::LocalToolDates
