#include "core/git/SessionLogEntry.h"

#include "core/git/CacheCoding.h"

#include <limits>

namespace tallix {

namespace {

// Missing or null: none. Anything but text: a failure (the outer optional empty).
std::optional<std::optional<QString>> optionalText(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return std::nullopt;
    return std::optional<QString>(value.toString());
}

} // namespace

QJsonObject SessionLogEntry::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("tool"), tool);
    object.insert(QStringLiteral("folder"), folder);
    if (branch)
        object.insert(QStringLiteral("branch"), *branch);
    object.insert(QStringLiteral("size"), size <= quint64(std::numeric_limits<qint64>::max())
                                              ? QJsonValue(qint64(size))
                                              : QJsonValue(double(size)));
    object.insert(QStringLiteral("modifiedAt"), CacheCoding::date(modifiedAt));
    if (title)
        object.insert(QStringLiteral("title"), *title);
    return object;
}

std::optional<SessionLogEntry> SessionLogEntry::fromJson(const QJsonObject& object) {
    const QJsonValue tool = object.value(QStringLiteral("tool"));
    const QJsonValue folder = object.value(QStringLiteral("folder"));
    const std::optional<quint64> size = CacheCoding::unsignedInteger(object.value(QStringLiteral("size")));
    const std::optional<QDateTime> modifiedAt = CacheCoding::date(object.value(QStringLiteral("modifiedAt")));
    const auto branch = optionalText(object, QStringLiteral("branch"));
    const auto title = optionalText(object, QStringLiteral("title"));
    if (!tool.isString() || !folder.isString() || !size || !modifiedAt || !branch || !title)
        return std::nullopt;
    return SessionLogEntry{tool.toString(), folder.toString(), *branch, *size, *modifiedAt, *title};
}

} // namespace tallix
