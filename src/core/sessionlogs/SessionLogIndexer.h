#pragma once
// The index of past AI agent sessions that ties worktrees and branches to the sessions
// that worked on them: one entry per Claude Code transcript, Codex session file, Grok
// Build session item and recent Cursor conversation found under a home folder. It only
// reads other tools' files, within fixed bounds, and never fails: a log that cannot be
// read is left out. A plain value that keeps nothing between passes; the caller hands the
// last index back in so that unchanged logs are not read again. Every operation blocks:
// run it on the thread pool.
#include "core/git/SessionLogEntry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

namespace tallix {

class OutsideFileHandle;

// Keyed by the path of the session's log, or "cursor:" and the conversation id.
using SessionLogIndex = QHash<QString, SessionLogEntry>;

struct SessionLogIndexer {
    QString home;
    // Cursor's state database; none is ~/.config/Cursor/User/globalStorage/state.vscdb
    // under home.
    std::optional<QString> cursorDatabase;

    // A log's head, its extension when a transcript's working folder lies beyond the head,
    // and a transcript's tail.
    static constexpr qint64 headBytes = 64 * 1024;
    static constexpr qint64 headExtensionBytes = 1024 * 1024;
    static constexpr qint64 tailBytes = 64 * 1024;
    // Only the end of Codex's thread names is read; later lines win anyway.
    static constexpr qint64 threadNamesMaxBytes = 32 * 1024 * 1024;
    static constexpr int cursorConversationLimit = 1000;
    // In grapheme clusters.
    static constexpr qsizetype titleMaxLength = 200;

    // Each adds one entry per session to index, replacing one under the same key. Entries of
    // previous whose size and modification time match the log's are taken over unread.
    void indexClaudeCode(const SessionLogIndex& previous, SessionLogIndex& index) const;
    void indexCodex(const SessionLogIndex& previous, SessionLogIndex& index) const;
    void indexGrokBuild(SessionLogIndex& index) const;
    void indexCursor(SessionLogIndex& index) const;

    // The four above, in that order, from an empty index: what one scan makes. Logs gone
    // since previous have no entry.
    SessionLogIndex index(const SessionLogIndex& previous) const;

    QString cursorDatabasePath() const;

    // A transcript's first "cwd", looked for in its head and, when not there, in a head
    // extended once; with the head it was found in.
    struct WorkingFolder {
        QString folder;
        QByteArray head;
    };
    static std::optional<WorkingFolder> claudeWorkingFolder(const OutsideFileHandle& file);

    // The last "customTitle", else the last "aiTitle", each looked for in the tail before
    // the head.
    static std::optional<QString> claudeTitle(std::optional<QByteArrayView> head,
                                              std::optional<QByteArrayView> tail);

    // The first non-empty line, trimmed, cut to 200 grapheme clusters; none when blank.
    static std::optional<QString> cleanTitle(const std::optional<QString>& text);

    // Thread names by lower-case thread id from the lines of Codex's session index. A later
    // line's name replaces an earlier one; a blank name leaves it.
    static QHash<QString, QString> codexThreadNames(QByteArrayView bytes);

    // The lower-case UUID that ends a session file's name before its extension, when at
    // least one character comes before it.
    static std::optional<QString> codexThreadID(const QString& fileName);
};

} // namespace tallix
