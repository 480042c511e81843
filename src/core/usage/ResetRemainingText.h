#pragma once
// The short countdown to a limit's reset ("5H", "2D", "NOW", "—") and its spoken form.
// Every unit rounds up, so the countdown never promises a reset earlier than the real one.
// Pure: the caller passes the current time.
#include <QDateTime>
#include <QString>
#include <optional>

namespace tallix::ResetRemainingText {

// "—" without a (valid) date; "NOW" unless the reset is still ahead; otherwise whole days
// ("D") from 24 hours, whole hours ("H") from one hour, else whole minutes ("M"), at least 1.
QString compact(const std::optional<QDateTime>& until, const QDateTime& now);

// "Reset time unavailable", "Resetting now", or "Resets in " and the compact countdown.
QString accessibilityLabel(const std::optional<QDateTime>& until, const QDateTime& now);

} // namespace tallix::ResetRemainingText
