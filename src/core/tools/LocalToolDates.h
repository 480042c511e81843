#pragma once
// Dates as other tools write them: ISO 8601 internet date-times, or epoch
// seconds or milliseconds as numbers or numeric text. Anything else reads as nothing.
#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tallix::LocalToolDates {

// Strict internet date-time ("2026-07-20T12:00:00Z", "…12:00:00.5+02:00"), trimmed first.
// Fractions beyond milliseconds are cut, not rounded. The result is in UTC.
std::optional<QDateTime> parse(const std::optional<QString>& text);

// A date-time text first; otherwise a number (or numeric text) of epoch seconds,
// or of milliseconds when it is past the year 3000 as seconds. Zero and below read as nothing.
std::optional<QDateTime> parseFlexible(const JSONValue* value);
std::optional<QDateTime> parseFlexible(const std::optional<JSONValue>& value);

// Whole minutes from `from` to `to` (halves away from zero); nothing unless `to` is later.
std::optional<int> windowMinutes(const std::optional<QDateTime>& from, const std::optional<QDateTime>& to);

namespace detail {
// The text with its fraction of a second cut to three digits; nothing when it has fewer than four.
std::optional<QString> truncatingFractionalSeconds(const QString& text);
} // namespace detail

} // namespace tallix::LocalToolDates
