#pragma once
// An AI tool on another machine, paired through the relay, with the limits it last uploaded.
#include "core/domain/QuotaSnapshot.h"
#include "core/relay/RelayLimitPayload.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tallix {

// What a remote tool uploaded, as the relay hands it back.
struct RelayRemoteToolSnapshot {
    qint64 schemaVersion = 1; // read; nothing depends on it
    QDateTime generatedAt;
    QList<RelayLimitPayload> limits;

    QJsonObject toJson() const;
    static std::optional<RelayRemoteToolSnapshot> fromJson(const QJsonObject& object);

    friend bool operator==(const RelayRemoteToolSnapshot&, const RelayRemoteToolSnapshot&) = default;
};

struct RelayRemoteTool {
    QString id; // the relay's id, also the tool's AIToolID
    QString name;
    QString symbolName; // a key into our icon table; an unknown one draws the fallback
    // Only an http(s) address is kept: the page may be opened in the browser.
    std::optional<QUrl> websiteURL;
    QDateTime createdAt;
    std::optional<QDateTime> lastUploadAt;
    std::optional<RelayRemoteToolSnapshot> snapshot; // absent before its first upload

    static std::optional<RelayRemoteTool> fromJson(const QJsonObject& object);

    // One snapshot per uploaded limit, in order, with id "<tool id>:<limit id>" and the tool's
    // own name, symbol and page; updated at the upload's generatedAt however old it is.
    QList<QuotaSnapshot> quotaSnapshots() const;

    friend bool operator==(const RelayRemoteTool&, const RelayRemoteTool&) = default;
};

} // namespace tallix
