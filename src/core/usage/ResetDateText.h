#pragma once
// The absolute time of a limit's reset, as the detail card and the settings show it.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace tallix::ResetDateText {

// "Unavailable" without a (valid) date; otherwise the date in a medium style (abbreviated
// month, no weekday) and the time in the locale's short style (no seconds), in the given time
// zone.
QString format(const std::optional<QDateTime>& date, const QLocale& locale, const QTimeZone& timeZone);

// The same with the user's current locale and the system's time zone.
QString format(const std::optional<QDateTime>& date);

// The locale's date pattern in the medium style. Qt knows only a short and a long style, so
// the medium one is the long one without its weekday and with abbreviated month names.
QString mediumDatePattern(const QLocale& locale);

// The locale's time pattern in the short style: hours and minutes. Qt's C locale gives
// seconds there ("HH:mm:ss"); they are left out, with the separator before them.
QString shortTimePattern(const QLocale& locale);

} // namespace tallix::ResetDateText
