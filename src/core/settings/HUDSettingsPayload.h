#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/domain/AIToolID.h"
#include "core/settings/HUDPosition.h"

namespace tallix {

// Keeps the first occurrence of each element, in first-seen order.
template <class T> QList<T> stableUnique(const QList<T>& items) {
    QList<T> result;
    QSet<T> seen;
    for (const T& item : items) {
        if (!seen.contains(item)) {
            seen.insert(item);
            result.append(item);
        }
    }
    return result;
}

// The persisted HUD settings record, stored as JSON text. Fields keep their
// JSON key names; a new record holds the defaults below at the current version.
struct HUDSettingsPayload {
    static constexpr int currentVersion = 9;

    int version = currentVersion;
    QStringList bucketOrder;
    QSet<QString> hiddenBucketIDs;
    QList<AIToolID> toolOrder = defaultToolOrder();
    QSet<AIToolID> hiddenToolIDs;
    double scale = 1.0;
    double opacity = 0.92;
    bool showsResetCredits = true;
    int usageAlertIntervalPercent = 10;
    bool magnetEnabled = true;
    // Only read when migrating versions 5 to 7.
    bool didApplyLatestBucketDefault = false;
    bool didApplyPrimaryBucketDefault = false;
    QSet<AIToolID> primaryBucketDefaultToolIDs;
    QMap<QString, HUDPosition> positions;
    std::optional<QString> lastDisplayKey;
    // Ids of an old list of remote tools; always empty once loaded.
    QList<AIToolID> remoteTools;
    // Fields of the record this build does not know (another build's): written back as read.
    QJsonObject otherFields;

    static QList<AIToolID> defaultToolOrder();
    static bool isAllowedAlertInterval(qint64 percent);
    static double clampedScale(double scale);
    static double clampedOpacity(double opacity);

    // Strict decode: absent or null keys take the defaults (version 1 when absent);
    // any other wrong shape fails the whole record. No migration.
    static std::optional<HUDSettingsPayload> decode(const QByteArray& json);
    // Compact JSON; nullopt when a number is not finite.
    std::optional<QByteArray> encode() const;

    // The record to store where this holder changed `base` (the record it last read or wrote;
    // none: there was none) into `mine` while another wrote `theirs`: field by field, theirs
    // where only they changed a field, mine where this holder did (a field both changed: mine,
    // the later save), except that a set both changed keeps what each added or removed, and the
    // positions both changed keep each display's own change. Fields this build does not know are
    // merged alike. The version is the later of the two: a later build's record stays one. Where
    // mine or theirs is no record, or theirs is an earlier version's, the whole record is mine.
    static QByteArray merged(const std::optional<QByteArray>& base, const QByteArray& mine,
                             const QByteArray& theirs);

    // Whether json is a record of a version above this build's, which it loads as a new record.
    static bool isOfALaterBuild(const QByteArray& json);

    // The record to use for what is stored (nullopt: nothing stored): decoded,
    // migrated to the current version and normalised; a new record when unreadable.
    static HUDSettingsPayload load(const std::optional<QByteArray>& stored);
    // Brings a decoded record of an older version up to the current one.
    void migrate();
    // Clamps, allowed alert step, no remote tools, orders without duplicates.
    void normalize();

    friend bool operator==(const HUDSettingsPayload&, const HUDSettingsPayload&) = default;
};

} // namespace tallix
