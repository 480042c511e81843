#include "core/relay/RelayRemoteTool.h"

#include "core/domain/AIToolDescriptor.h"
#include "core/domain/RateLimitBucket.h"
#include "core/relay/RelayDate.h"
#include "core/relay/RelayJSONReader.h"

#include <QJsonArray>

namespace tallix {

namespace {

std::optional<double> epochSeconds(const std::optional<QDateTime>& date) {
    if (!date)
        return std::nullopt;
    return double(date->toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

QJsonObject RelayRemoteToolSnapshot::toJson() const {
    QJsonArray array;
    for (const RelayLimitPayload& limit : limits)
        array.append(limit.toJson());
    return QJsonObject{{QStringLiteral("schemaVersion"), double(schemaVersion)},
                       {QStringLiteral("generatedAt"), RelayDate::format(generatedAt)},
                       {QStringLiteral("limits"), array}};
}

std::optional<RelayRemoteToolSnapshot> RelayRemoteToolSnapshot::fromJson(const QJsonObject& object) {
    RelayJSONReader r(object);
    RelayRemoteToolSnapshot snapshot;
    snapshot.schemaVersion = r.requiredInteger(QStringLiteral("schemaVersion"));
    snapshot.generatedAt = r.requiredDate(QStringLiteral("generatedAt"));
    snapshot.limits =
        r.list<RelayLimitPayload>(r.requiredArray(QStringLiteral("limits")), RelayLimitPayload::fromJson);
    if (!r.ok())
        return std::nullopt;
    return snapshot;
}

std::optional<RelayRemoteTool> RelayRemoteTool::fromJson(const QJsonObject& object) {
    RelayJSONReader r(object);
    RelayRemoteTool tool;
    tool.id = r.requiredString(QStringLiteral("id"));
    tool.name = r.requiredString(QStringLiteral("name"));
    tool.symbolName = r.requiredString(QStringLiteral("symbolName"));
    tool.websiteURL = r.optionalURL(QStringLiteral("websiteURL"));
    tool.createdAt = r.requiredDate(QStringLiteral("createdAt"));
    tool.lastUploadAt = r.optionalDate(QStringLiteral("lastUploadAt"));
    if (const std::optional<QJsonObject> snapshot = r.optionalObject(QStringLiteral("snapshot"))) {
        tool.snapshot = RelayRemoteToolSnapshot::fromJson(*snapshot);
        if (!tool.snapshot)
            r.fail();
    }
    if (!r.ok())
        return std::nullopt;
    // Another scheme (file:, javascript:, a custom handler) is not a web page.
    if (tool.websiteURL && !AIToolDescriptor::isWebAddress(*tool.websiteURL))
        tool.websiteURL.reset();
    return tool;
}

QList<QuotaSnapshot> RelayRemoteTool::quotaSnapshots() const {
    QList<QuotaSnapshot> snapshots;
    if (!snapshot)
        return snapshots;
    snapshots.reserve(snapshot->limits.size());
    for (const RelayLimitPayload& limit : snapshot->limits) {
        RateLimitBucket bucket;
        bucket.limitID = id + QLatin1Char(':') + limit.id;
        bucket.limitName = limit.name;
        bucket.usedPercent = 100 - limit.primary.remainingPercent;
        bucket.windowDurationMinutes = limit.primary.windowDurationMinutes;
        bucket.resetsAt = epochSeconds(limit.primary.resetAt);
        bucket.planType = limit.planType;
        if (limit.secondary) {
            bucket.secondaryUsedPercent = 100 - limit.secondary->remainingPercent;
            bucket.secondaryWindowDurationMinutes = limit.secondary->windowDurationMinutes;
            bucket.secondaryResetsAt = epochSeconds(limit.secondary->resetAt);
        }
        QuotaSnapshot s = QuotaSnapshot::make(bucket, snapshot->generatedAt);
        s.toolID = AIToolID(id);
        s.toolName = name;
        s.toolWebURL = websiteURL;
        s.toolSystemImage = symbolName;
        snapshots.append(std::move(s));
    }
    return snapshots;
}

} // namespace tallix
