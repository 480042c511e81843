#include "core/git/ToolStorageEntry.h"

#include "core/git/CacheCoding.h"

namespace tallix {

QString rawValue(ToolStorageKind kind) {
    switch (kind) {
    case ToolStorageKind::rebuildable:
        return QStringLiteral("rebuildable");
    case ToolStorageKind::history:
        return QStringLiteral("history");
    case ToolStorageKind::runtime:
        return QStringLiteral("runtime");
    case ToolStorageKind::review:
        return QStringLiteral("review");
    }
    return {};
}

std::optional<ToolStorageKind> toolStorageKind(const QString& raw) {
    for (ToolStorageKind kind : {ToolStorageKind::rebuildable, ToolStorageKind::history,
                                 ToolStorageKind::runtime, ToolStorageKind::review})
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

QJsonObject ToolStorageEntry::toJson() const {
    QJsonObject object{{QStringLiteral("name"), name},
                       {QStringLiteral("bytes"), bytes},
                       {QStringLiteral("kind"), rawValue(kind)}};
    if (path)
        object.insert(QStringLiteral("path"), *path);
    return object;
}

std::optional<ToolStorageEntry> ToolStorageEntry::fromJson(const QJsonObject& object) {
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue path = object.value(QStringLiteral("path"));
    const QJsonValue kind = object.value(QStringLiteral("kind"));
    const std::optional<qint64> bytes = CacheCoding::integer(object.value(QStringLiteral("bytes")));
    if (!name.isString() || !bytes || !kind.isString())
        return std::nullopt;
    const std::optional<ToolStorageKind> known = toolStorageKind(kind.toString());
    if (!known)
        return std::nullopt;
    ToolStorageEntry entry{name.toString(), std::nullopt, *bytes, *known};
    if (!path.isUndefined() && !path.isNull()) {
        if (!path.isString())
            return std::nullopt;
        entry.path = path.toString();
    }
    return entry;
}

} // namespace tallix
