#pragma once
// Claude usage as quota rows for the tool "claude": a usage response in its list form
// ("limits") or window form ("five_hour", "seven_day", model windows), with its
// "extra_usage", or the bare percentages of a Claude app sample as one "All models" row.
#include "core/domain/QuotaSnapshot.h"
#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tallix::ClaudeUsageDecoding {

// Rows in bucket order: the main row first, then model or extra limits, then extra usage.
// Empty when the payload is not an object or holds nothing usable.
QList<QuotaSnapshot> snapshots(const JSONValue& payload, const std::optional<QString>& planType,
                               const QDateTime& updatedAt);

// One "All models" row (five-hour window first, seven-day as its secondary) stamped with
// `recordedAt`, or nothing when neither percentage is known.
QList<QuotaSnapshot> snapshotsFromClaudeApp(std::optional<double> sessionPercent,
                                            std::optional<double> weeklyPercent,
                                            const std::optional<QString>& planType,
                                            const QDateTime& recordedAt);

// The id part made from an extra limit's label: lower-cased letters and numbers joined by
// "_", a leading "claude" dropped when more follows; "limit" when nothing is left.
QString slug(const QString& label);

} // namespace tallix::ClaudeUsageDecoding
