#pragma once
// Turns the app-server's rate-limit payloads (the result of "account/rateLimits/read" and
// the params of "account/rateLimits/updated") into Codex quota snapshots. Pure functions.
#include "core/domain/QuotaSnapshot.h"
#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QList>
#include <optional>

namespace tallix {

struct ResetCreditSummary {
    int availableCount = 0; // never negative
    std::optional<QDateTime> earliestExpiration;

    friend bool operator==(const ResetCreditSummary&, const ResetCreditSummary&) = default;
};

namespace CodexRateLimitDecoding {

// The payload's "rateLimitResetCredits"; none unless its "availableCount" is an integral number.
std::optional<ResetCreditSummary> resetCreditSummary(const JSONValue& payload);

// One bucket object; none unless it has a window with a numeric "usedPercent".
std::optional<QuotaSnapshot> decodeBucket(const JSONValue* bucket, const QString& fallbackID,
                                          const std::optional<ResetCreditSummary>& resetCredits,
                                          const QDateTime& updatedAt);

// "rateLimitsByLimitId" in key order when it is an object, else the single "rateLimits"
// bucket (fallback id "codex"), else nothing.
QList<QuotaSnapshot> decodeSnapshots(const JSONValue& payload, const QDateTime& updatedAt);

} // namespace CodexRateLimitDecoding

} // namespace tallix
