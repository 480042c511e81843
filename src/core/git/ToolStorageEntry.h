#pragma once
// One measured folder (or file) of what AI and developer tools keep in the home folder.
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tallix {

enum class ToolStorageKind {
    rebuildable, // caches the tool fills again by itself
    history,     // transcripts, session histories and tool state
    runtime,     // installed tool versions, bundles, packages and plugins
    review,      // application data and project folders: look before deleting
};

// The case name, which is also how the kind is stored; nothing for any other text.
QString rawValue(ToolStorageKind kind);
std::optional<ToolStorageKind> toolStorageKind(const QString& rawValue);

struct ToolStorageEntry {
    QString name; // also its identity
    std::optional<QString> path;
    qint64 bytes = 0;
    ToolStorageKind kind = ToolStorageKind::rebuildable;

    const QString& id() const { return name; }

    // "path" left out when absent.
    QJsonObject toJson() const;
    // Nothing when a key is missing or malformed, the kind included.
    static std::optional<ToolStorageEntry> fromJson(const QJsonObject& object);

    friend bool operator==(const ToolStorageEntry&, const ToolStorageEntry&) = default;
};

} // namespace tallix
