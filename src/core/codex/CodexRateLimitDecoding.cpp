#include "core/codex/CodexRateLimitDecoding.h"

#include "core/domain/RateLimitBucket.h"

#include <cmath>
#include <limits>
#include <vector>

namespace tallix::CodexRateLimitDecoding {

namespace {

std::optional<double> number(const JSONValue* value) {
    if (!value)
        return std::nullopt;
    return value->asNumber();
}

// A number with an integral value that fits an int; anything else counts as absent.
std::optional<int> integral(const JSONValue* value) {
    const auto n = number(value);
    if (!n || !std::isfinite(*n) || *n != std::round(*n))
        return std::nullopt;
    if (*n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*n);
}

std::optional<QString> text(const JSONValue* value) {
    if (!value || !value->asString())
        return std::nullopt;
    return *value->asString();
}

// A window object with a numeric "usedPercent".
const JSONValue* usableWindow(const JSONValue* window) {
    if (!window || !window->asObject() || !number(window->member(QStringLiteral("usedPercent"))))
        return nullptr;
    return window;
}

std::optional<QDateTime> dateFromSeconds(double seconds) {
    constexpr double limit = 253402300799.0; // 9999-12-31T23:59:59Z
    if (!std::isfinite(seconds) || std::fabs(seconds) > limit)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)), Qt::UTC);
}

} // namespace

std::optional<ResetCreditSummary> resetCreditSummary(const JSONValue& payload) {
    const JSONValue* credits = payload.member(QStringLiteral("rateLimitResetCredits"));
    if (!credits || !credits->asObject())
        return std::nullopt;
    const auto count = number(credits->member(QStringLiteral("availableCount")));
    if (!count || !std::isfinite(*count) || *count != std::round(*count) ||
        *count > std::numeric_limits<int>::max())
        return std::nullopt;
    ResetCreditSummary summary;
    summary.availableCount = *count < 0 ? 0 : static_cast<int>(*count);
    const JSONValue* list = credits->member(QStringLiteral("credits"));
    if (list && list->asArray()) {
        for (const JSONValue& credit : *list->asArray()) {
            if (text(credit.member(QStringLiteral("status"))) != QStringLiteral("available"))
                continue;
            if (text(credit.member(QStringLiteral("resetType"))) != QStringLiteral("codexRateLimits"))
                continue;
            const auto expiresAt = number(credit.member(QStringLiteral("expiresAt")));
            if (!expiresAt)
                continue;
            const auto date = dateFromSeconds(*expiresAt);
            if (date && (!summary.earliestExpiration || *date < *summary.earliestExpiration))
                summary.earliestExpiration = date;
        }
    }
    return summary;
}

std::optional<QuotaSnapshot> decodeBucket(const JSONValue* bucket, const QString& fallbackID,
                                          const std::optional<ResetCreditSummary>& resetCredits,
                                          const QDateTime& updatedAt) {
    if (!bucket || !bucket->asObject())
        return std::nullopt;
    const JSONValue* primary = usableWindow(bucket->member(QStringLiteral("primary")));
    const JSONValue* secondary = usableWindow(bucket->member(QStringLiteral("secondary")));
    // The server's schema allows a bucket whose only window is the secondary one (a plan
    // with only a weekly limit). That window then is the limit, with its own length, rather
    // than a whole limit being dropped.
    if (!primary) {
        primary = secondary;
        secondary = nullptr;
    }
    if (!primary)
        return std::nullopt;

    RateLimitBucket raw;
    raw.limitID = text(bucket->member(QStringLiteral("limitId"))).value_or(fallbackID);
    raw.limitName = text(bucket->member(QStringLiteral("limitName")));
    raw.usedPercent = *number(primary->member(QStringLiteral("usedPercent")));
    raw.windowDurationMinutes = integral(primary->member(QStringLiteral("windowDurationMins")));
    raw.resetsAt = number(primary->member(QStringLiteral("resetsAt")));
    raw.planType = text(bucket->member(QStringLiteral("planType")));
    if (secondary) {
        raw.secondaryUsedPercent = number(secondary->member(QStringLiteral("usedPercent")));
        raw.secondaryWindowDurationMinutes =
            integral(secondary->member(QStringLiteral("windowDurationMins")));
        raw.secondaryResetsAt = number(secondary->member(QStringLiteral("resetsAt")));
    }

    QuotaSnapshot snapshot = QuotaSnapshot::make(raw, updatedAt);
    if (resetCredits) {
        snapshot.availableResetCount = resetCredits->availableCount;
        snapshot.resetCreditExpiresAt = resetCredits->earliestExpiration;
    }
    return snapshot;
}

QList<QuotaSnapshot> decodeSnapshots(const JSONValue& payload, const QDateTime& updatedAt) {
    const auto summary = resetCreditSummary(payload);
    QList<QuotaSnapshot> snapshots;
    const JSONValue* byID = payload.member(QStringLiteral("rateLimitsByLimitId"));
    if (byID && byID->asObject()) {
        // std::map keeps its keys sorted, which is the order wanted here.
        for (const auto& [key, bucket] : *byID->asObject()) {
            if (auto snapshot = decodeBucket(&bucket, key, summary, updatedAt))
                snapshots.append(std::move(*snapshot));
        }
        return snapshots;
    }
    if (const JSONValue* single = payload.member(QStringLiteral("rateLimits"))) {
        if (auto snapshot = decodeBucket(single, QStringLiteral("codex"), summary, updatedAt))
            snapshots.append(std::move(*snapshot));
    }
    return snapshots;
}

} // namespace tallix::CodexRateLimitDecoding
