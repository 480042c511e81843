#include "core/git/FolderSize.h"

#include "core/git/CacheCoding.h"
#include "core/git/DecimalInteger.h"

#include <QJsonArray>

#include <algorithm>

#include <sys/stat.h>

namespace tallix {

namespace {

const QHash<QString, IgnoredLook::Unmeasured>& unmeasuredNames() {
    static const QHash<QString, IgnoredLook::Unmeasured> names = {
        {QStringLiteral("tooMany"), IgnoredLook::Unmeasured::tooMany},
        {QStringLiteral("tooDeep"), IgnoredLook::Unmeasured::tooDeep},
        {QStringLiteral("unreadable"), IgnoredLook::Unmeasured::unreadable},
        {QStringLiteral("tooSlow"), IgnoredLook::Unmeasured::tooSlow},
    };
    return names;
}

// What a cache holds of a look at the ignored entries; none where it reads otherwise.
std::optional<IgnoredLook> ignoredLookOf(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    IgnoredLook look;
    const QJsonValue entries = object.value(QStringLiteral("entries"));
    if (!entries.isObject())
        return std::nullopt;
    const QJsonObject measured = entries.toObject();
    for (auto it = measured.constBegin(); it != measured.constEnd(); ++it) {
        const QJsonArray fields = it.value().toArray();
        if (fields.size() != 3)
            return std::nullopt;
        const auto files = decimalInteger(fields[0].toString());
        const auto bytes = decimalInteger(fields[1].toString());
        const auto newest = decimalInteger(fields[2].toString());
        if (!files || !bytes || !newest)
            return std::nullopt;
        look.entries.insert(it.key(), IgnoredEntry{*files, *bytes, *newest});
    }
    const QJsonValue unmeasured = object.value(QStringLiteral("unmeasured"));
    if (!unmeasured.isUndefined()) {
        const auto why = unmeasuredNames().constFind(unmeasured.toString());
        if (why == unmeasuredNames().cend())
            return std::nullopt;
        look.unmeasured = *why;
        look.unmeasuredEntry = object.value(QStringLiteral("entry")).toString();
    }
    return look;
}

} // namespace

std::optional<FolderSize::Folder> FolderSize::Folder::of(const FileStamp& stamp) {
    if (!stamp.exists || !S_ISDIR(stamp.mode))
        return std::nullopt;
    return Folder{stamp.device, stamp.inode, stamp.changedNs, stamp.bornNs};
}

QJsonObject FolderSize::toJson() const {
    QJsonObject byName;
    for (auto it = cacheBytesByName.cbegin(); it != cacheBytesByName.cend(); ++it)
        byName.insert(it.key(), it.value());
    QJsonObject object;
    object.insert(QStringLiteral("totalBytes"), totalBytes);
    object.insert(QStringLiteral("cacheBytes"), cacheBytes);
    object.insert(QStringLiteral("cacheBytesByName"), byName);
    object.insert(QStringLiteral("ignored"), QJsonArray::fromStringList(ignored));
    object.insert(QStringLiteral("ignoredAsListed"), true);
    object.insert(QStringLiteral("otherIgnoredBytes"), otherIgnoredBytes);
    object.insert(QStringLiteral("measuredAt"), CacheCoding::date(measuredAt));
    if (isPartial)
        object.insert(QStringLiteral("partial"), true);
    QJsonObject measured;
    for (auto it = ignoredLook.entries.cbegin(); it != ignoredLook.entries.cend(); ++it)
        measured.insert(it.key(), QJsonArray{QString::number(it->files), QString::number(it->bytes),
                                             QString::number(it->newestChangeNs)});
    QJsonObject look{{QStringLiteral("entries"), measured}};
    if (ignoredLook.unmeasured != IgnoredLook::Unmeasured::none) {
        look.insert(QStringLiteral("unmeasured"), unmeasuredNames().key(ignoredLook.unmeasured));
        look.insert(QStringLiteral("entry"), ignoredLook.unmeasuredEntry);
    }
    object.insert(QStringLiteral("ignoredLook"), look);
    if (folder) {
        QJsonObject stamp{{QStringLiteral("device"), QString::number(folder->device)},
                          {QStringLiteral("inode"), QString::number(folder->inode)},
                          {QStringLiteral("changedNs"), QString::number(folder->changedNs)}};
        if (folder->bornNs != 0)
            stamp.insert(QStringLiteral("bornNs"), QString::number(folder->bornNs));
        object.insert(QStringLiteral("folder"), stamp);
    }
    return object;
}

std::optional<FolderSize> FolderSize::fromJson(const QJsonObject& object) {
    FolderSize size;
    const auto total = CacheCoding::integer(object.value(QStringLiteral("totalBytes")));
    const auto cache = CacheCoding::integer(object.value(QStringLiteral("cacheBytes")));
    const auto other = CacheCoding::integer(object.value(QStringLiteral("otherIgnoredBytes")));
    const auto measuredAt = CacheCoding::date(object.value(QStringLiteral("measuredAt")));
    const QJsonValue byName = object.value(QStringLiteral("cacheBytesByName"));
    const QJsonValue ignored = object.value(QStringLiteral("ignored"));
    const QJsonValue partial = object.value(QStringLiteral("partial"));
    if (!total || !cache || !other || !measuredAt || !byName.isObject() || !ignored.isArray())
        return std::nullopt;
    if (!partial.isUndefined() && !partial.isBool())
        return std::nullopt;
    if (const QJsonValue folder = object.value(QStringLiteral("folder")); !folder.isUndefined()) {
        const QJsonObject stamp = folder.toObject();
        // Device and inode numbers fill 64 bits, past what a JSON number holds exactly: written in
        // decimal (a value that is no text reads as none).
        const auto device = unsignedDecimal(stamp.value(QStringLiteral("device")).toString());
        const auto inode = unsignedDecimal(stamp.value(QStringLiteral("inode")).toString());
        const auto changed = decimalInteger(stamp.value(QStringLiteral("changedNs")).toString());
        const QJsonValue bornValue = stamp.value(QStringLiteral("bornNs"));
        const auto born =
            bornValue.isUndefined() ? std::optional<qint64>(0) : decimalInteger(bornValue.toString());
        if (!folder.isObject() || !device || !inode || !changed ||
            !stamp.value(QStringLiteral("changedNs")).isString() || !born ||
            (!bornValue.isUndefined() && !bornValue.isString()))
            return std::nullopt;
        size.folder = Folder{*device, *inode, *changed, *born};
    }
    const QJsonObject names = byName.toObject();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        const auto bytes = CacheCoding::integer(it.value());
        if (!bytes)
            return std::nullopt;
        size.cacheBytesByName.insert(it.key(), *bytes);
    }
    for (const QJsonValue& entry : ignored.toArray()) {
        if (!entry.isString())
            return std::nullopt;
        size.ignored.append(entry.toString());
    }
    const QJsonValue look = object.value(QStringLiteral("ignoredLook"));
    if (!look.isUndefined()) {
        std::optional<IgnoredLook> read = ignoredLookOf(look);
        if (!read)
            return std::nullopt;
        size.ignoredLook = std::move(*read);
    }
    // Earlier builds measured none of the entries, or listed folders without their "/", so that
    // nothing tells a cache folder from a file: such a size holds for no folder.
    if ((look.isUndefined() || !object.value(QStringLiteral("ignoredAsListed")).toBool()) &&
        std::any_of(size.ignored.cbegin(), size.ignored.cend(), IgnoredEntries::byContents))
        size.folder.reset();
    size.totalBytes = *total;
    size.cacheBytes = *cache;
    size.otherIgnoredBytes = *other;
    size.measuredAt = *measuredAt;
    size.isPartial = partial.toBool(false);
    return size;
}

} // namespace tallix
