#pragma once
// What the session log index knows of one past agent session; kept in the branches cache.
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tallix {

struct SessionLogEntry {
    QString tool;   // "Claude Code", "Codex", "Grok Build" or "Cursor"
    QString folder; // the working folder the session ran in
    std::optional<QString> branch;
    quint64 size = 0;     // of the log when indexed (0 for Cursor)
    QDateTime modifiedAt; // of the log (Cursor: the conversation's last update)
    std::optional<QString> title;

    // branch and title are left out when absent; modifiedAt in the cache date form.
    QJsonObject toJson() const;
    // tool, folder, size and modifiedAt are required; branch and title may be missing or
    // null; any member of the wrong type fails the entry.
    static std::optional<SessionLogEntry> fromJson(const QJsonObject& object);

    friend bool operator==(const SessionLogEntry&, const SessionLogEntry&) = default;
};

} // namespace tallix
