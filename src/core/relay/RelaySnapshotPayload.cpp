#include "core/relay/RelaySnapshotPayload.h"

#include "core/domain/AIToolDescriptor.h"
#include "core/relay/RelayDate.h"
#include "core/relay/RelayJSONReader.h"

namespace tallix {

namespace {

RelayWindowPayload windowOf(double remainingPercent, const std::optional<QDateTime>& resetAt,
                            std::optional<int> windowDurationMinutes) {
    return RelayWindowPayload{remainingPercent, resetAt, windowDurationMinutes};
}

RelayToolPayload toolPayload(const AIToolID& tool, const QList<const QuotaSnapshot*>& snapshots,
                             const RelaySnapshotPayload::SessionStatuses& statuses) {
    const QuotaSnapshot& first = *snapshots.front();
    const AIToolDescriptor row = AIToolDescriptor::descriptor(tool);
    RelayToolPayload payload;
    payload.id = tool.rawValue;
    payload.name = first.toolName.value_or(row.name);
    payload.symbolName = first.toolSystemImage.value_or(row.systemImage);

    // The first count and the first expiry, each wherever it is found.
    std::optional<int> count;
    std::optional<QDateTime> expiry;
    for (const QuotaSnapshot* s : snapshots) {
        if (!count && s->availableResetCount)
            count = s->availableResetCount;
        if (!expiry && s->resetCreditExpiresAt)
            expiry = s->resetCreditExpiresAt;
    }
    if (count)
        payload.resetCredits = RelayResetCreditsPayload{*count, expiry};

    payload.limits.reserve(snapshots.size());
    for (const QuotaSnapshot* s : snapshots) {
        RelayLimitPayload limit;
        limit.id = s->id;
        limit.name = s->displayName;
        limit.planType = s->planType;
        limit.primary = windowOf(s->remainingPercent, s->resetAt, s->windowDurationMinutes);
        if (s->secondaryWindow) {
            const QuotaWindowSnapshot& w = *s->secondaryWindow;
            limit.secondary = windowOf(w.remainingPercent, w.resetAt, w.windowDurationMinutes);
        }
        payload.limits.append(std::move(limit));
    }
    if (const auto status = statuses.find(tool); status != statuses.end())
        payload.sessionStatus = status->second;
    return payload;
}

} // namespace

QJsonObject RelayResetCreditsPayload::toJson() const {
    QJsonObject o{{QStringLiteral("availableCount"), availableCount}};
    if (expiresAt)
        o.insert(QStringLiteral("expiresAt"), RelayDate::format(*expiresAt));
    return o;
}

std::optional<RelayResetCreditsPayload> RelayResetCreditsPayload::fromJson(const QJsonObject& object) {
    RelayJSONReader r(object);
    RelayResetCreditsPayload credits;
    const qint64 count = r.requiredInteger(QStringLiteral("availableCount"));
    credits.expiresAt = r.optionalDate(QStringLiteral("expiresAt"));
    if (!r.ok() || count < std::numeric_limits<int>::min() || count > std::numeric_limits<int>::max())
        return std::nullopt;
    credits.availableCount = int(count);
    return credits;
}

QJsonObject RelayToolPayload::toJson() const {
    QJsonArray limitArray;
    for (const RelayLimitPayload& limit : limits)
        limitArray.append(limit.toJson());
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("symbolName"), symbolName},
                  {QStringLiteral("limits"), limitArray}};
    if (resetCredits)
        o.insert(QStringLiteral("resetCredits"), resetCredits->toJson());
    if (sessionStatus)
        o.insert(QStringLiteral("sessionStatus"), sessionStatus->toJson());
    return o;
}

RelaySnapshotPayload RelaySnapshotPayload::make(const QList<QuotaSnapshot>& snapshots,
                                                const SessionStatuses& statuses, const QDateTime& at) {
    QList<AIToolID> order;
    QHash<AIToolID, QList<const QuotaSnapshot*>> byTool;
    for (const QuotaSnapshot& s : snapshots) {
        auto& list = byTool[s.toolID];
        if (list.isEmpty())
            order.append(s.toolID);
        list.append(&s);
    }
    RelaySnapshotPayload payload;
    payload.generatedAt = at;
    payload.tools.reserve(order.size());
    for (const AIToolID& tool : order)
        payload.tools.append(toolPayload(tool, byTool.value(tool), statuses));
    return payload;
}

QJsonArray RelaySnapshotPayload::toolsJson() const {
    QJsonArray array;
    for (const RelayToolPayload& tool : tools)
        array.append(tool.toJson());
    return array;
}

QJsonObject RelaySnapshotPayload::toJson() const {
    return QJsonObject{{QStringLiteral("schemaVersion"), schemaVersion},
                       {QStringLiteral("generatedAt"), RelayDate::format(generatedAt)},
                       {QStringLiteral("tools"), toolsJson()}};
}

} // namespace tallix
