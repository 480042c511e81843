#pragma once
// The Claude app's usage history and the bridge files, written as their writers would.
#include "ClaudeCacheFixture.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tallix::test {

inline QString iso(const QDateTime& date) {
    return date.toUTC().toString(Qt::ISODateWithMs);
}

// One entry of "plan-usage-history.json".
inline QJsonObject historyEntry(const QDateTime& at, const QJsonValue& org, const QJsonValue& fh,
                                const QJsonValue& sd = QJsonValue::Undefined) {
    QJsonObject usage;
    if (!fh.isUndefined())
        usage.insert("fh", fh);
    if (!sd.isUndefined())
        usage.insert("sd", sd);
    QJsonObject entry{{"t", double(at.toMSecsSinceEpoch())}, {"u", usage}};
    if (!org.isUndefined())
        entry.insert("org", org);
    return entry;
}

inline QByteArray historyBytes(const QJsonArray& samples) {
    return QJsonDocument(QJsonObject{{"samples", samples}, {"version", 1}}).toJson(QJsonDocument::Compact);
}

// A usage response in the window form whose windows reset after `now`.
inline QJsonObject usageResponse(const QDateTime& now, double fiveHour, double sevenDay) {
    return QJsonObject{
        {"five_hour", QJsonObject{{"utilization", fiveHour}, {"resets_at", iso(now.addSecs(3600))}}},
        {"seven_day", QJsonObject{{"utilization", sevenDay}, {"resets_at", iso(now.addDays(3))}}},
        {"seven_day_opus", QJsonObject{{"utilization", 12}, {"resets_at", iso(now.addDays(3))}}},
    };
}

inline QByteArray bridgeResponse(const QDateTime& observedAt, const QJsonObject& usage,
                                 const QString& org = QString::fromLatin1(organization),
                                 const QJsonValue& schemaVersion = 1) {
    return QJsonDocument(QJsonObject{{"schemaVersion", schemaVersion},
                                     {"observedAt", iso(observedAt)},
                                     {"organizationID", org},
                                     {"usage", usage}})
        .toJson(QJsonDocument::Compact);
}

inline QByteArray bridgeStatus(const QDateTime& checkedAt, const QString& state,
                               const QJsonValue& org = QJsonValue::Undefined,
                               const QJsonValue& schemaVersion = 1) {
    QJsonObject status{{"schemaVersion", schemaVersion}, {"checkedAt", iso(checkedAt)}, {"state", state}};
    if (!org.isUndefined())
        status.insert("organizationID", org);
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
}

// A cache entry holding `response`, received at `received`, for the organization.
inline CacheEntry cachedResponse(const QDateTime& received, const QJsonObject& response) {
    CacheEntry entry;
    entry.body = QJsonDocument(response).toJson(QJsonDocument::Compact);
    entry.info.responseTime = windowsTime(received);
    return entry;
}

} // namespace tallix::test
