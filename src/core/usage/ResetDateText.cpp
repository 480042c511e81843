#include "core/usage/ResetDateText.h"

#include <QRegularExpression>

namespace tallix::ResetDateText {

QString mediumDatePattern(const QLocale& locale) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // The weekday ("dddd") and the separators that join it to the rest, on either side.
    static const QRegularExpression weekday(QStringLiteral("^dddd[\\s,.،、]*|[\\s,.،、]*dddd"));
    pattern.remove(weekday);
    pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    pattern = pattern.trimmed();
    if (pattern.isEmpty())
        return locale.dateFormat(QLocale::ShortFormat);
    return pattern;
}

QString shortTimePattern(const QLocale& locale) {
    const QString pattern = locale.timeFormat(QLocale::ShortFormat);
    QString kept;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && (c == QLatin1Char('s') || c == QLatin1Char('z'))) {
            // The seconds and their fraction go with the separator that led to them.
            while (i + 1 < pattern.size() && pattern.at(i + 1) == c)
                ++i;
            if (!kept.isEmpty() && QStringLiteral(":.,").contains(kept.back()))
                kept.chop(1);
            continue;
        }
        kept.append(c);
    }
    kept = kept.trimmed();
    return kept.isEmpty() ? pattern : kept;
}

QString format(const std::optional<QDateTime>& date, const QLocale& locale, const QTimeZone& timeZone) {
    if (!date || !date->isValid())
        return QStringLiteral("Unavailable");
    const QDateTime local = date->toTimeZone(timeZone);
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    // Join date and time the way the locale's own short date-and-time pattern does.
    QString pattern = locale.dateTimeFormat(QLocale::ShortFormat);
    const qsizetype datePosition = pattern.indexOf(shortDate);
    if (datePosition >= 0 && pattern.contains(time)) {
        pattern.replace(datePosition, shortDate.size(), mediumDatePattern(locale));
        pattern.replace(time, shortTimePattern(locale));
    } else {
        pattern = mediumDatePattern(locale) + QLatin1Char(' ') + shortTimePattern(locale);
    }
    return locale.toString(local, pattern);
}

QString format(const std::optional<QDateTime>& date) {
    return format(date, QLocale(), QTimeZone::systemTimeZone());
}

} // namespace tallix::ResetDateText
