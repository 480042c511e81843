#pragma once
// What this computer uploads to its relay channel for paired phones: every tool it shows,
// in the user's order, with its limits as remaining percentages, its reset credits and its
// agent session status.
#include "core/domain/AIToolID.h"
#include "core/domain/QuotaSnapshot.h"
#include "core/relay/RelayLimitPayload.h"
#include "core/relay/RelaySessionStatusPayload.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <map>
#include <optional>

namespace tallix {

struct RelayResetCreditsPayload {
    int availableCount = 0;
    std::optional<QDateTime> expiresAt;

    QJsonObject toJson() const;
    static std::optional<RelayResetCreditsPayload> fromJson(const QJsonObject& object);

    friend bool operator==(const RelayResetCreditsPayload&, const RelayResetCreditsPayload&) = default;
};

struct RelayToolPayload {
    QString id;
    QString name;
    QString symbolName;
    std::optional<RelayResetCreditsPayload> resetCredits;
    QList<RelayLimitPayload> limits;
    std::optional<RelaySessionStatusPayload> sessionStatus;

    QJsonObject toJson() const;

    friend bool operator==(const RelayToolPayload&, const RelayToolPayload&) = default;
};

struct RelaySnapshotPayload {
    using SessionStatuses = std::map<AIToolID, RelaySessionStatusPayload>;

    int schemaVersion = 1;
    QDateTime generatedAt;
    QList<RelayToolPayload> tools;

    // One tool entry per distinct tool id, in order of first appearance, each with all of
    // that tool's snapshots in the given order. A status whose tool has no snapshot is left out.
    static RelaySnapshotPayload make(const QList<QuotaSnapshot>& snapshots, const SessionStatuses& statuses,
                                     const QDateTime& at);

    QJsonObject toJson() const;
    // The "tools" member alone: what decides whether two uploads say the same.
    QJsonArray toolsJson() const;

    friend bool operator==(const RelaySnapshotPayload&, const RelaySnapshotPayload&) = default;
};

} // namespace tallix
