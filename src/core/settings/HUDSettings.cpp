#include "core/settings/HUDSettings.h"

#include "core/settings/SettingsFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include <QHash>
#include <QSettings>

namespace tallix {

namespace {

const QString& key() {
    static const QString k = QString::fromLatin1(HUDSettings::storageKey);
    return k;
}

// The record's text in a value of the defaults.
std::optional<QByteArray> recordText(const QVariant& value) {
    if (!value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().toUtf8();
    case QMetaType::QByteArray:
        return value.toByteArray();
    default:
        // Something else stands under the key: unreadable, not absent.
        return QByteArray();
    }
}

// The record's one merge: the settings file runs it where another Tallix saved the record since.
QVariant mergedRecord(const QVariant& base, const QVariant& mine, const QVariant& theirs) {
    const std::optional<QByteArray> myRecord = recordText(mine);
    const std::optional<QByteArray> theirRecord = recordText(theirs);
    if (!myRecord || !theirRecord)
        return mine;
    return QString::fromUtf8(HUDSettingsPayload::merged(recordText(base), *myRecord, *theirRecord));
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Literal comparison in which runs of digits compare by their numeric value.
int compareNumeric(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie]))
                ++ie;
            while (je < b.size() && isDigit(b[je]))
                ++je;
            qsizetype is = i, js = j;
            while (is < ie - 1 && a[is] == u'0')
                ++is;
            while (js < je - 1 && b[js] == u'0')
                ++js;
            const qsizetype la = ie - is, lb = je - js;
            if (la != lb)
                return la < lb ? -1 : 1;
            for (qsizetype k = 0; k < la; ++k)
                if (a[is + k] != b[js + k])
                    return a[is + k] < b[js + k] ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

struct PreferredBucketDefault {
    AIToolID tool;
    QString bucketID;
};

const QList<PreferredBucketDefault>& preferredBucketDefaults() {
    static const QList<PreferredBucketDefault> table{
        {AIToolID::chatGPT(), QStringLiteral("codex")},
        {AIToolID::claude(), QStringLiteral("claude")},
    };
    return table;
}

// The snapshot named by `preferredID`, else the one with the greatest display
// name (the first of equals). `snapshots` is not empty.
const QuotaSnapshot& preferredDefaultBucket(const QList<const QuotaSnapshot*>& snapshots,
                                            const QString& preferredID) {
    for (const QuotaSnapshot* s : snapshots)
        if (s->id == preferredID)
            return *s;
    const QuotaSnapshot* best = snapshots.front();
    for (const QuotaSnapshot* s : snapshots)
        if (compareNumeric(best->displayName, s->displayName) < 0)
            best = s;
    return *best;
}

} // namespace

HUDSettings::HUDSettings(std::shared_ptr<QSettings> defaults, QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)) {
    SettingsFile::mergeKeyWith(key(), mergedRecord);
    if (m_defaults)
        m_stored = m_defaults->value(key());
    m_payload = Payload::load(recordText(m_stored));
    m_synced = m_payload;
}

HUDSettings::~HUDSettings() = default;

std::shared_ptr<QSettings> HUDSettings::standardDefaults() {
    return SettingsFile::open();
}

void HUDSettings::save() {
    if (!m_defaults)
        return;
    const std::optional<QByteArray> json = m_payload.encode();
    // A record that cannot be encoded stays in memory; the stored one is kept.
    if (!json)
        return;
    // This build read none of a later build's record: its changes are those to what it holds.
    const std::optional<QByteArray> stored = recordText(m_stored);
    const QVariant base =
        stored && Payload::isOfALaterBuild(*stored) ? QString::fromUtf8(*m_synced.encode()) : m_stored;
    SettingsFile::setValue(*m_defaults, key(), QString::fromUtf8(*json), base);
    tookSave(SettingsFile::save(*m_defaults));
    // The save keeps what another Tallix saved meanwhile: this record takes it too, unless it is a
    // later build's.
    m_stored = m_defaults->value(key());
    const std::optional<QByteArray> now = recordText(m_stored);
    if (now == *json || (now && Payload::isOfALaterBuild(*now))) {
        m_synced = m_payload;
        return;
    }
    const Payload before = std::exchange(m_payload, Payload::load(now));
    m_synced = m_payload;
    if (m_payload != before)
        emitChangesSince(before);
}

void HUDSettings::tookSave(const std::optional<QString>& reason) {
    std::optional<QString> failure;
    if (reason)
        failure = QStringLiteral("Tallix couldn't save this setting: %1.").arg(*reason);
    // Said once: a slider dragged on a full disk fails at every step.
    if (failure == m_saveFailure)
        return;
    m_saveFailure = std::move(failure);
    emit saveFailureChanged();
}

void HUDSettings::setBucketOrder(const QStringList& order) {
    m_payload.bucketOrder = stableUnique(order);
    save();
    emit bucketOrderChanged();
    emit changed();
}

void HUDSettings::setHiddenBucketIDs(const QSet<QString>& ids) {
    m_payload.hiddenBucketIDs = ids;
    save();
    emit hiddenBucketIDsChanged();
    emit changed();
}

void HUDSettings::setToolOrder(const QList<AIToolID>& order) {
    m_payload.toolOrder = stableUnique(order);
    save();
    emit toolOrderChanged();
    emit changed();
}

void HUDSettings::setHiddenToolIDs(const QSet<AIToolID>& ids) {
    m_payload.hiddenToolIDs = ids;
    save();
    emit hiddenToolIDsChanged();
    emit changed();
}

void HUDSettings::setScale(double scale) {
    // NaN would pass any clamp and break the rail's layout.
    if (std::isnan(scale))
        return;
    m_payload.scale = Payload::clampedScale(scale);
    save();
    emit scaleChanged();
    emit changed();
}

void HUDSettings::setOpacity(double opacity) {
    if (std::isnan(opacity))
        return;
    m_payload.opacity = Payload::clampedOpacity(opacity);
    save();
    emit opacityChanged();
    emit changed();
}

void HUDSettings::setShowsResetCredits(bool shows) {
    m_payload.showsResetCredits = shows;
    save();
    emit showsResetCreditsChanged();
    emit changed();
}

void HUDSettings::setUsageAlertIntervalPercent(int percent) {
    if (!Payload::isAllowedAlertInterval(percent))
        return;
    m_payload.usageAlertIntervalPercent = percent;
    save();
    emit usageAlertIntervalPercentChanged();
    emit changed();
}

void HUDSettings::setMagnetEnabled(bool enabled) {
    m_payload.magnetEnabled = enabled;
    save();
    emit magnetEnabledChanged();
    emit changed();
}

void HUDSettings::setPosition(QPointF bottomLeft, std::optional<MagnetEdge> edge, const QString& displayKey) {
    m_payload.positions.insert(displayKey, HUDPosition{bottomLeft.x(), bottomLeft.y(), edge});
    m_payload.lastDisplayKey = displayKey;
    save();
    emit positionsChanged();
    emit changed();
}

std::optional<QPointF> HUDSettings::position(const QString& displayKey) const {
    const auto it = m_payload.positions.constFind(displayKey);
    if (it == m_payload.positions.constEnd())
        return std::nullopt;
    return QPointF(it->x, it->y);
}

QList<QuotaSnapshot> HUDSettings::ordered(const QList<QuotaSnapshot>& snapshots) const {
    QHash<AIToolID, int> toolIndex;
    for (const AIToolID& tool : m_payload.toolOrder)
        if (!toolIndex.contains(tool))
            toolIndex.insert(tool, static_cast<int>(toolIndex.size()));
    QHash<QString, int> bucketIndex;
    for (const QString& bucket : m_payload.bucketOrder)
        if (!bucketIndex.contains(bucket))
            bucketIndex.insert(bucket, static_cast<int>(bucketIndex.size()));

    constexpr int unknown = std::numeric_limits<int>::max();
    using Key = std::tuple<int, QString, int, QString>;
    auto keyOf = [&](const QuotaSnapshot& s) {
        const auto tool = toolIndex.constFind(s.toolID);
        const auto bucket = bucketIndex.constFind(s.id);
        const bool hasTool = tool != toolIndex.constEnd();
        const bool hasBucket = bucket != bucketIndex.constEnd();
        return Key{hasTool ? *tool : unknown, hasTool ? QString() : s.toolID.rawValue,
                   hasBucket ? *bucket : unknown, hasBucket ? QString() : s.id};
    };

    // The input position breaks ties, which keeps the sort stable.
    QList<std::tuple<Key, qsizetype, const QuotaSnapshot*>> keyed;
    for (qsizetype i = 0; i < snapshots.size(); ++i) {
        const QuotaSnapshot& s = snapshots[i];
        if (m_payload.hiddenBucketIDs.contains(s.id) || m_payload.hiddenToolIDs.contains(s.toolID))
            continue;
        keyed.append({keyOf(s), i, &s});
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });

    QList<QuotaSnapshot> result;
    result.reserve(keyed.size());
    for (const auto& entry : keyed)
        result.append(*std::get<2>(entry));
    return result;
}

void HUDSettings::registerBuckets(const QList<QuotaSnapshot>& snapshots) {
    Payload next = m_payload;

    QSet<QString> knownBuckets(next.bucketOrder.begin(), next.bucketOrder.end());
    QSet<AIToolID> knownTools(next.toolOrder.begin(), next.toolOrder.end());
    for (const QuotaSnapshot& s : snapshots) {
        if (!knownBuckets.contains(s.id)) {
            knownBuckets.insert(s.id);
            next.bucketOrder.append(s.id);
        }
        if (!knownTools.contains(s.toolID)) {
            knownTools.insert(s.toolID);
            next.toolOrder.append(s.toolID);
        }
    }

    for (const PreferredBucketDefault& row : preferredBucketDefaults()) {
        if (next.primaryBucketDefaultToolIDs.contains(row.tool))
            continue;
        QList<const QuotaSnapshot*> toolSnapshots;
        for (const QuotaSnapshot& s : snapshots)
            if (s.toolID == row.tool)
                toolSnapshots.append(&s);
        if (toolSnapshots.size() < 2)
            continue;
        const QuotaSnapshot& preferred = preferredDefaultBucket(toolSnapshots, row.bucketID);
        for (const QuotaSnapshot* s : toolSnapshots)
            if (s != &preferred)
                next.hiddenBucketIDs.insert(s->id);
        next.hiddenBucketIDs.remove(preferred.id);
        next.primaryBucketDefaultToolIDs.insert(row.tool);
        next.didApplyPrimaryBucketDefault = next.primaryBucketDefaultToolIDs.contains(AIToolID::chatGPT());
    }

    if (next == m_payload)
        return;
    const Payload before = std::exchange(m_payload, std::move(next));
    save();
    emitChangesSince(before);
}

void HUDSettings::moveBucket(const QString& bucketID, int offset, const QStringList& among) {
    QHash<QString, qsizetype> slotOf;
    for (qsizetype i = 0; i < m_payload.bucketOrder.size(); ++i)
        if (!slotOf.contains(m_payload.bucketOrder[i]))
            slotOf.insert(m_payload.bucketOrder[i], i);

    QStringList ids;
    for (const QString& id : stableUnique(among))
        if (slotOf.contains(id))
            ids.append(id);
    std::sort(ids.begin(), ids.end(),
              [&](const QString& a, const QString& b) { return slotOf.value(a) < slotOf.value(b); });

    const qsizetype found = ids.indexOf(bucketID);
    if (found < 0)
        return;
    const qsizetype last = ids.size() - 1;
    const qsizetype target = std::clamp<qsizetype>(found + static_cast<qsizetype>(offset), 0, last);
    if (target == found)
        return;

    QList<qsizetype> slotIndexes;
    for (const QString& id : ids)
        slotIndexes.append(slotOf.value(id));
    ids.swapItemsAt(found, target);
    QStringList order = m_payload.bucketOrder;
    for (qsizetype i = 0; i < ids.size(); ++i)
        order[slotIndexes[i]] = ids[i];
    setBucketOrder(order);
}

void HUDSettings::emitChangesSince(const Payload& before) {
    if (before.bucketOrder != m_payload.bucketOrder)
        emit bucketOrderChanged();
    if (before.hiddenBucketIDs != m_payload.hiddenBucketIDs)
        emit hiddenBucketIDsChanged();
    if (before.toolOrder != m_payload.toolOrder)
        emit toolOrderChanged();
    if (before.hiddenToolIDs != m_payload.hiddenToolIDs)
        emit hiddenToolIDsChanged();
    if (before.scale != m_payload.scale)
        emit scaleChanged();
    if (before.opacity != m_payload.opacity)
        emit opacityChanged();
    if (before.showsResetCredits != m_payload.showsResetCredits)
        emit showsResetCreditsChanged();
    if (before.usageAlertIntervalPercent != m_payload.usageAlertIntervalPercent)
        emit usageAlertIntervalPercentChanged();
    if (before.magnetEnabled != m_payload.magnetEnabled)
        emit magnetEnabledChanged();
    if (before.positions != m_payload.positions || before.lastDisplayKey != m_payload.lastDisplayKey)
        emit positionsChanged();
    emit changed();
}

} // namespace tallix
