#include "core/paperweights/StorageBreakdown.h"
#include "core/git/CacheCoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace tallix {

std::optional<StorageBreakdown> StorageBreakdown::load(const QSettings& defaults) {
    const QVariant value = defaults.value(QLatin1String(defaultsKey));
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return decode(value.toByteArray());
}

std::optional<StorageBreakdown> StorageBreakdown::decode(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto worktree = CacheCoding::integer(object.value(QLatin1String("worktreeBytes")));
    const auto cache = CacheCoding::integer(object.value(QLatin1String("cacheBytes")));
    const auto tool = CacheCoding::integer(object.value(QLatin1String("toolBytes")));
    const auto freeable = CacheCoding::integer(object.value(QLatin1String("freeableBytes")));
    const auto measuredAt = CacheCoding::date(object.value(QLatin1String("measuredAt")));
    if (!worktree || !cache || !tool || !freeable || !measuredAt)
        return std::nullopt;
    return StorageBreakdown{*worktree, *cache, *tool, *freeable, *measuredAt};
}

QByteArray StorageBreakdown::encoded() const {
    QJsonObject object;
    object.insert(QLatin1String("worktreeBytes"), worktreeBytes);
    object.insert(QLatin1String("cacheBytes"), cacheBytes);
    object.insert(QLatin1String("toolBytes"), toolBytes);
    object.insert(QLatin1String("freeableBytes"), freeableBytes);
    object.insert(QLatin1String("measuredAt"), CacheCoding::date(measuredAt));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void StorageBreakdown::save(QSettings& defaults) const {
    defaults.setValue(QLatin1String(defaultsKey), encoded());
}

bool StorageBreakdown::sameAmounts(const std::optional<StorageBreakdown>& other) const {
    return other && other->worktreeBytes == worktreeBytes && other->cacheBytes == cacheBytes &&
           other->toolBytes == toolBytes && other->freeableBytes == freeableBytes;
}

std::optional<StorageBreakdown> StorageBreakdown::make(const PaperweightConfiguration& storage,
                                                       qint64 freeableBytes, const QDateTime& measuredAt) {
    if (!storage.freeBytes || storage.layers.isEmpty())
        return std::nullopt;
    for (const PaperweightLayer& layer : storage.layers) {
        if (layer.isMeasuring || layer.isPartial)
            return std::nullopt;
    }
    auto bytesOf = [&](const QString& id) -> qint64 {
        for (const PaperweightLayer& layer : storage.layers) {
            if (layer.id == id)
                return std::max<qint64>(layer.bytes, 0);
        }
        return 0;
    };
    return StorageBreakdown{bytesOf(QStringLiteral("wt")), bytesOf(QStringLiteral("cache")),
                            bytesOf(QStringLiteral("tool")), std::max<qint64>(freeableBytes, 0), measuredAt};
}

} // namespace tallix
