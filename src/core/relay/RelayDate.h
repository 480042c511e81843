#pragma once
// Dates on the relay's wire: ISO 8601 internet date-times with whole seconds. We write UTC
// with "Z"; we read "Z" or a "+hh:mm" offset, and nothing with fractional seconds (Qt's own
// parser takes fractions and more, so the form is checked here).
#include <QDateTime>
#include <QString>

#include <optional>

namespace tallix::RelayDate {

// "2026-07-19T12:00:00Z"; a fraction of a second is dropped.
QString format(const QDateTime& date);

// The date in UTC, or nothing when the text is not exactly that form or names no real time.
std::optional<QDateTime> parse(const QString& text);

} // namespace tallix::RelayDate
