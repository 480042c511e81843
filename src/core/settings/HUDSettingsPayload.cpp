#include "core/settings/HUDSettingsPayload.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace tallix {

namespace {

// Decoding helpers: each returns false when the value has the wrong shape.
// Absent and null members leave the target at its default.

bool isMissing(const QJsonValue& v) {
    return v.isUndefined() || v.isNull();
}

bool readDouble(const QJsonValue& v, double& out) {
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!std::isfinite(d))
        return false;
    out = d;
    return true;
}

bool readInteger(const QJsonValue& v, qint64& out) {
    double d = 0;
    if (!readDouble(v, d))
        return false;
    // Integral values only, inside the 64-bit range (2^63 itself is out).
    if (std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return false;
    out = static_cast<qint64>(d);
    return true;
}

bool readString(const QJsonValue& v, QString& out) {
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

bool readStringList(const QJsonValue& v, QStringList& out) {
    if (!v.isArray())
        return false;
    QStringList list;
    for (const QJsonValue& item : v.toArray()) {
        QString s;
        if (!readString(item, s))
            return false;
        list.append(s);
    }
    out = list;
    return true;
}

bool readToolList(const QJsonValue& v, QList<AIToolID>& out) {
    QStringList raw;
    if (!readStringList(v, raw))
        return false;
    out.clear();
    for (const QString& s : raw)
        out.append(AIToolID(s));
    return true;
}

// Which corner a saved position names: "corner" absent means an earlier build's top-left.
enum class PositionReading { read, unreadable, unknownCorner };

PositionReading readPosition(const QJsonValue& v, HUDPosition& out) {
    if (!v.isObject())
        return PositionReading::unreadable;
    const QJsonObject o = v.toObject();
    HUDPosition p;
    if (!readDouble(o.value(u"x"), p.x) || !readDouble(o.value(u"y"), p.y))
        return PositionReading::unreadable;
    const QJsonValue edge = o.value(u"edge");
    if (!isMissing(edge)) {
        if (!edge.isString())
            return PositionReading::unreadable;
        p.edge = magnetEdgeFromName(edge.toString());
        if (!p.edge)
            return PositionReading::unreadable;
    }
    const QJsonValue corner = o.value(u"corner");
    if (isMissing(corner))
        p.isTopLeft = true;
    else if (corner != QJsonValue(QStringLiteral("bottomLeft")))
        return PositionReading::unknownCorner;
    out = p;
    return PositionReading::read;
}

// The fields this build reads and writes.
const QStringList& knownFields() {
    static const QStringList fields{
        QStringLiteral("version"),
        QStringLiteral("bucketOrder"),
        QStringLiteral("hiddenBucketIDs"),
        QStringLiteral("toolOrder"),
        QStringLiteral("hiddenToolIDs"),
        QStringLiteral("scale"),
        QStringLiteral("opacity"),
        QStringLiteral("showsResetCredits"),
        QStringLiteral("usageAlertIntervalPercent"),
        QStringLiteral("magnetEnabled"),
        QStringLiteral("didApplyLatestBucketDefault"),
        QStringLiteral("didApplyPrimaryBucketDefault"),
        QStringLiteral("primaryBucketDefaultToolIDs"),
        QStringLiteral("positions"),
        QStringLiteral("lastDisplayKey"),
        QStringLiteral("remoteTools"),
    };
    return fields;
}

// Fields written from a set, in whatever order the set gave.
bool isSetField(const QString& field) {
    return field == u"hiddenBucketIDs" || field == u"hiddenToolIDs" ||
           field == u"primaryBucketDefaultToolIDs";
}

QJsonArray toArray(const QStringList& list) {
    QJsonArray a;
    for (const QString& s : list)
        a.append(s);
    return a;
}

QJsonArray toArray(const QSet<QString>& set) {
    QJsonArray a;
    for (const QString& s : set)
        a.append(s);
    return a;
}

QJsonArray toArray(const QList<AIToolID>& list) {
    QJsonArray a;
    for (const AIToolID& id : list)
        a.append(id.rawValue);
    return a;
}

QJsonArray toArray(const QSet<AIToolID>& set) {
    QJsonArray a;
    for (const AIToolID& id : set)
        a.append(id.rawValue);
    return a;
}

// A set field's elements; none where it is absent. Nothing when it is no list of texts.
std::optional<QStringList> elementsOf(const QJsonValue& value) {
    QStringList elements;
    if (!isMissing(value) && !readStringList(value, elements))
        return std::nullopt;
    return elements;
}

bool sameField(const QString& field, const QJsonValue& a, const QJsonValue& b) {
    if (a == b)
        return true;
    if (!isSetField(field))
        return false;
    std::optional<QStringList> left = elementsOf(a);
    std::optional<QStringList> right = elementsOf(b);
    if (!left || !right)
        return false;
    return QSet<QString>(left->begin(), left->end()) == QSet<QString>(right->begin(), right->end());
}

// How a member both holders changed is kept.
using BothChanged = std::function<QJsonValue(const QString& key, const QJsonValue& was,
                                             const QJsonValue& mine, const QJsonValue& their)>;
using SameMember = std::function<bool(const QString& key, const QJsonValue& a, const QJsonValue& b)>;

// Member by member: theirs where only they changed it since base, else mine; an absent member
// stays absent.
QJsonObject mergedMembers(const QJsonObject& base, const QJsonObject& mine, const QJsonObject& theirs,
                          const SameMember& same, const BothChanged& both) {
    QJsonObject result = mine;
    QStringList keys = mine.keys() + theirs.keys() + base.keys();
    keys.removeDuplicates();
    for (const QString& key : std::as_const(keys)) {
        const QJsonValue was = base.value(key);
        const QJsonValue my = mine.value(key);
        const QJsonValue their = theirs.value(key);
        if (same(key, their, was))
            continue;
        const QJsonValue kept = same(key, my, was) ? their : both(key, was, my, their);
        if (kept.isUndefined())
            result.remove(key);
        else
            result.insert(key, kept);
    }
    return result;
}

// A set both changed: theirs, with what this holder added and without what it removed.
QJsonValue mergedSet(const QJsonValue& base, const QJsonValue& mine, const QJsonValue& theirs) {
    const std::optional<QStringList> was = elementsOf(base);
    const std::optional<QStringList> my = elementsOf(mine);
    const std::optional<QStringList> their = elementsOf(theirs);
    if (!was || !my || !their)
        return mine;
    QStringList result = *their;
    for (const QString& element : *my)
        if (!was->contains(element) && !result.contains(element))
            result.append(element);
    result.removeIf([&](const QString& element) { return was->contains(element) && !my->contains(element); });
    return toArray(result);
}

// Positions both changed: display by display; a display both changed holds this holder's.
QJsonValue mergedPositions(const QJsonValue& base, const QJsonValue& mine, const QJsonValue& theirs) {
    const auto objectOrNone = [](const QJsonValue& value) { return isMissing(value) || value.isObject(); };
    if (!objectOrNone(base) || !mine.isObject() || !objectOrNone(theirs))
        return mine;
    return mergedMembers(
        base.toObject(), mine.toObject(), theirs.toObject(),
        [](const QString&, const QJsonValue& a, const QJsonValue& b) { return a == b; },
        [](const QString&, const QJsonValue&, const QJsonValue& my, const QJsonValue&) { return my; });
}

// Whether the holder of record saved a position since base: the display it names as its last, or that
// display's position, changed (a move on the display that was already the last is one too).
bool movedSince(const QJsonObject& base, const QJsonObject& record) {
    const QJsonValue last = record.value(u"lastDisplayKey");
    if (!last.isString())
        return false;
    return last != base.value(u"lastDisplayKey") ||
           record.value(u"positions")[last.toString()] != base.value(u"positions")[last.toString()];
}

// A record's version; nothing when it is no whole number (absent reads as the first).
std::optional<qint64> versionOf(const QJsonObject& record) {
    const QJsonValue value = record.value(u"version");
    qint64 version = 1;
    if (!isMissing(value) && !readInteger(value, version))
        return std::nullopt;
    return version;
}

std::optional<QJsonObject> recordIn(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

QList<AIToolID> HUDSettingsPayload::defaultToolOrder() {
    return {AIToolID::chatGPT(), AIToolID::claude(), AIToolID::gemini(), AIToolID::cursor(),
            AIToolID::grok()};
}

bool HUDSettingsPayload::isAllowedAlertInterval(qint64 percent) {
    return percent == 5 || percent == 10 || percent == 20 || percent == 50;
}

double HUDSettingsPayload::clampedScale(double scale) {
    return std::clamp(scale, 0.5, 2.5);
}

double HUDSettingsPayload::clampedOpacity(double opacity) {
    return std::clamp(opacity, 0.1, 1.0);
}

std::optional<HUDSettingsPayload> HUDSettingsPayload::decode(const QByteArray& json) {
    const std::optional<QJsonObject> record = recordIn(json);
    if (!record)
        return std::nullopt;
    const QJsonObject& o = *record;

    HUDSettingsPayload p;
    p.version = 1;
    auto member = [&o](const char16_t* key) { return o.value(QStringView(key)); };

    if (QJsonValue v = member(u"version"); !isMissing(v)) {
        qint64 version = 0;
        if (!readInteger(v, version))
            return std::nullopt;
        // Unknown versions all read as 0, which loading rejects; this keeps them in int range.
        p.version = (version < 1 || version > currentVersion) ? 0 : static_cast<int>(version);
    }
    if (QJsonValue v = member(u"bucketOrder"); !isMissing(v) && !readStringList(v, p.bucketOrder))
        return std::nullopt;
    if (QJsonValue v = member(u"hiddenBucketIDs"); !isMissing(v)) {
        QStringList ids;
        if (!readStringList(v, ids))
            return std::nullopt;
        p.hiddenBucketIDs = QSet<QString>(ids.begin(), ids.end());
    }
    if (QJsonValue v = member(u"toolOrder"); !isMissing(v) && !readToolList(v, p.toolOrder))
        return std::nullopt;
    if (QJsonValue v = member(u"hiddenToolIDs"); !isMissing(v)) {
        QList<AIToolID> ids;
        if (!readToolList(v, ids))
            return std::nullopt;
        p.hiddenToolIDs = QSet<AIToolID>(ids.begin(), ids.end());
    }
    if (QJsonValue v = member(u"scale"); !isMissing(v) && !readDouble(v, p.scale))
        return std::nullopt;
    if (QJsonValue v = member(u"opacity"); !isMissing(v) && !readDouble(v, p.opacity))
        return std::nullopt;
    if (QJsonValue v = member(u"showsResetCredits"); !isMissing(v)) {
        if (!v.isBool())
            return std::nullopt;
        p.showsResetCredits = v.toBool();
    }
    if (QJsonValue v = member(u"usageAlertIntervalPercent"); !isMissing(v)) {
        qint64 percent = 0;
        if (!readInteger(v, percent))
            return std::nullopt;
        // Out-of-range steps become a value normalisation replaces.
        p.usageAlertIntervalPercent = isAllowedAlertInterval(percent) ? static_cast<int>(percent) : 0;
    }
    if (QJsonValue v = member(u"magnetEnabled"); !isMissing(v)) {
        if (!v.isBool())
            return std::nullopt;
        p.magnetEnabled = v.toBool();
    }
    if (QJsonValue v = member(u"didApplyLatestBucketDefault"); !isMissing(v)) {
        if (!v.isBool())
            return std::nullopt;
        p.didApplyLatestBucketDefault = v.toBool();
    }
    if (QJsonValue v = member(u"didApplyPrimaryBucketDefault"); !isMissing(v)) {
        if (!v.isBool())
            return std::nullopt;
        p.didApplyPrimaryBucketDefault = v.toBool();
    }
    if (QJsonValue v = member(u"primaryBucketDefaultToolIDs"); !isMissing(v)) {
        QList<AIToolID> ids;
        if (!readToolList(v, ids))
            return std::nullopt;
        p.primaryBucketDefaultToolIDs = QSet<AIToolID>(ids.begin(), ids.end());
    }
    if (QJsonValue v = member(u"positions"); !isMissing(v)) {
        if (!v.isObject())
            return std::nullopt;
        const QJsonObject positions = v.toObject();
        for (auto it = positions.begin(); it != positions.end(); ++it) {
            HUDPosition position;
            const PositionReading reading = readPosition(it.value(), position);
            if (reading == PositionReading::unreadable)
                return std::nullopt;
            // A corner some other build named: that display opens at the default place, and
            // every other setting stays.
            if (reading == PositionReading::read)
                p.positions.insert(it.key(), position);
        }
    }
    if (QJsonValue v = member(u"lastDisplayKey"); !isMissing(v)) {
        QString key;
        if (!readString(v, key))
            return std::nullopt;
        p.lastDisplayKey = key;
    }
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!knownFields().contains(it.key()))
            p.otherFields.insert(it.key(), it.value());
    if (QJsonValue v = member(u"remoteTools"); !isMissing(v)) {
        if (!v.isArray())
            return std::nullopt;
        for (const QJsonValue& item : v.toArray()) {
            if (!item.isObject())
                return std::nullopt;
            QString id;
            if (!readString(item.toObject().value(u"id"), id))
                return std::nullopt;
            p.remoteTools.append(AIToolID(id));
        }
    }
    return p;
}

std::optional<QByteArray> HUDSettingsPayload::encode() const {
    if (!std::isfinite(scale) || !std::isfinite(opacity))
        return std::nullopt;
    QJsonObject o = otherFields;
    o.insert(u"version", version);
    o.insert(u"bucketOrder", toArray(bucketOrder));
    o.insert(u"hiddenBucketIDs", toArray(hiddenBucketIDs));
    o.insert(u"toolOrder", toArray(toolOrder));
    o.insert(u"hiddenToolIDs", toArray(hiddenToolIDs));
    o.insert(u"scale", scale);
    o.insert(u"opacity", opacity);
    o.insert(u"showsResetCredits", showsResetCredits);
    o.insert(u"usageAlertIntervalPercent", usageAlertIntervalPercent);
    o.insert(u"magnetEnabled", magnetEnabled);
    o.insert(u"didApplyLatestBucketDefault", didApplyLatestBucketDefault);
    o.insert(u"didApplyPrimaryBucketDefault", didApplyPrimaryBucketDefault);
    o.insert(u"primaryBucketDefaultToolIDs", toArray(primaryBucketDefaultToolIDs));
    QJsonObject positionsObject;
    for (auto it = positions.begin(); it != positions.end(); ++it) {
        const HUDPosition& p = it.value();
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return std::nullopt;
        QJsonObject po{{QStringLiteral("x"), p.x}, {QStringLiteral("y"), p.y}};
        if (p.edge)
            po.insert(u"edge", magnetEdgeName(*p.edge));
        if (!p.isTopLeft)
            po.insert(u"corner", QStringLiteral("bottomLeft"));
        positionsObject.insert(it.key(), po);
    }
    o.insert(u"positions", positionsObject);
    if (lastDisplayKey)
        o.insert(u"lastDisplayKey", *lastDisplayKey);
    QJsonArray remote;
    for (const AIToolID& id : remoteTools)
        remote.append(QJsonObject{{QStringLiteral("id"), id.rawValue}});
    o.insert(u"remoteTools", remote);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray HUDSettingsPayload::merged(const std::optional<QByteArray>& base, const QByteArray& mine,
                                      const QByteArray& theirs) {
    const std::optional<QJsonObject> mineRecord = recordIn(mine);
    const std::optional<QJsonObject> theirRecord = recordIn(theirs);
    if (!mineRecord || !theirRecord)
        return mine;
    const std::optional<qint64> myVersion = versionOf(*mineRecord);
    const std::optional<qint64> theirVersion = versionOf(*theirRecord);
    // An earlier build's fields are not this version's: this build migrates such a record whole.
    if (!myVersion || !theirVersion || *theirVersion < *myVersion)
        return mine;
    // Where there was no record this holder could read, it started from a new one.
    std::optional<QJsonObject> baseRecord = base ? recordIn(*base) : std::nullopt;
    if (!baseRecord)
        baseRecord = recordIn(*load(std::nullopt).encode());
    QJsonObject result = mergedMembers(
        *baseRecord, *mineRecord, *theirRecord, sameField,
        [](const QString& field, const QJsonValue& was, const QJsonValue& my, const QJsonValue& their) {
            if (isSetField(field))
                return mergedSet(was, my, their);
            if (field == u"positions")
                return mergedPositions(was, my, their);
            return my;
        });
    // The last display is the one of the later move, even where that display was the last before.
    if (movedSince(*baseRecord, *mineRecord))
        result.insert(u"lastDisplayKey", mineRecord->value(u"lastDisplayKey"));
    // A later build's record stays one: its version is never written down.
    result.insert(u"version", std::max(*myVersion, *theirVersion));
    return QJsonDocument(result).toJson(QJsonDocument::Compact);
}

bool HUDSettingsPayload::isOfALaterBuild(const QByteArray& json) {
    const std::optional<QJsonObject> record = recordIn(json);
    const std::optional<qint64> version = record ? versionOf(*record) : std::nullopt;
    return version && *version > currentVersion;
}

void HUDSettingsPayload::migrate() {
    const int v = version;
    const QString codexBucket = QStringLiteral("codex");
    auto applyLatestFlag = [&] {
        didApplyPrimaryBucketDefault =
            didApplyLatestBucketDefault ? !hiddenBucketIDs.contains(codexBucket) : true;
    };
    auto dropRemoteTools = [&] {
        const QSet<AIToolID> remote(remoteTools.begin(), remoteTools.end());
        remoteTools.clear();
        if (remote.isEmpty())
            return;
        toolOrder.removeIf([&](const AIToolID& id) { return remote.contains(id); });
        for (const AIToolID& id : remote)
            hiddenToolIDs.remove(id);
        auto isRemoteBucket = [&](const QString& bucket) {
            for (const AIToolID& id : remote)
                if (bucket.startsWith(id.rawValue + u':'))
                    return true;
            return false;
        };
        bucketOrder.removeIf(isRemoteBucket);
        hiddenBucketIDs.removeIf(isRemoteBucket);
    };

    if (v >= 1 && v <= 4) {
        didApplyPrimaryBucketDefault = true;
        dropRemoteTools();
    } else if (v == 5 || v == 6) {
        applyLatestFlag();
        dropRemoteTools();
    } else if (v == 7) {
        applyLatestFlag();
    }
    if (v != currentVersion && didApplyPrimaryBucketDefault)
        primaryBucketDefaultToolIDs.insert(AIToolID::chatGPT());
    didApplyPrimaryBucketDefault = primaryBucketDefaultToolIDs.contains(AIToolID::chatGPT());
    version = currentVersion;
}

void HUDSettingsPayload::normalize() {
    scale = clampedScale(scale);
    opacity = clampedOpacity(opacity);
    if (!isAllowedAlertInterval(usageAlertIntervalPercent))
        usageAlertIntervalPercent = 10;
    remoteTools.clear();
    toolOrder = stableUnique(toolOrder);
    bucketOrder = stableUnique(bucketOrder);
}

HUDSettingsPayload HUDSettingsPayload::load(const std::optional<QByteArray>& stored) {
    HUDSettingsPayload payload;
    if (stored) {
        if (std::optional<HUDSettingsPayload> decoded = decode(*stored);
            decoded && decoded->version >= 1 && decoded->version <= currentVersion) {
            payload = std::move(*decoded);
            payload.migrate();
        }
    }
    payload.normalize();
    return payload;
}

} // namespace tallix
