#pragma once
// One usage-limit window of one AI tool, the unit every usage source produces.
#include "core/domain/AIToolID.h"
#include "core/domain/QuotaWindowSnapshot.h"
#include "core/domain/RateLimitBucket.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace tallix {

struct QuotaSnapshot {
    QString id; // the limit's identifier within its tool
    AIToolID toolID;
    std::optional<QString> toolName;        // overrides the tool table's name (remote tools)
    std::optional<QUrl> toolWebURL;         // overrides the tool table's web page
    std::optional<QString> toolSystemImage; // overrides the tool table's symbol name
    QString displayName;
    double usedPercent = 0;
    double remainingPercent = 100;
    std::optional<QDateTime> resetAt;
    std::optional<int> windowDurationMinutes;
    std::optional<QString> planType;
    QDateTime updatedAt;
    std::optional<int> availableResetCount;
    std::optional<QDateTime> resetCreditExpiresAt;
    std::optional<QuotaWindowSnapshot> secondaryWindow;

    // Clamps used percent to 0...100 (NaN counts as 0), names the limit from limitName or a
    // title-cased limitID, and sets toolID "chatGPT": readers of other tools replace it.
    static QuotaSnapshot make(const RateLimitBucket& bucket, const QDateTime& updatedAt);

    // The primary window's tag, then " + " and the secondary window's tag when there is one.
    QString combinedTypeTag() const;
    QuotaWindowSnapshot primaryWindow() const;

    // Members keyed by field name; optional members only when present. Dates as ISO 8601.
    QJsonObject toJson() const;
    static std::optional<QuotaSnapshot> fromJson(const QJsonObject& object);

    friend bool operator==(const QuotaSnapshot&, const QuotaSnapshot&) = default;

    // Equal but for updatedAt, which every read renews: no view shows a difference, so none
    // needs to be rebuilt or drawn again.
    bool readsSameAs(const QuotaSnapshot& other) const;
    static bool readSame(const QList<QuotaSnapshot>& a, const QList<QuotaSnapshot>& b);
};

} // namespace tallix
