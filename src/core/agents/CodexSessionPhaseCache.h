#pragma once
// The last phase read from each Codex session file, kept by the file's size, modification
// time and identity: an unchanged file is not read again, a grown one only at its end, and
// a new, shrunken or replaced one is searched from its end backwards. A plain value that
// blocks on file reads: a caller copies it to the thread pool and takes the copy back.
#include "core/agents/CodexAgentPhase.h"
#include "core/files/OutsideFileHandle.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace tallix {

class CodexSessionPhaseCache {
  public:
    // The session's phase, a finished one reading as idle once its activity is more than
    // an hour old; the phase kept is the file's own, so newer activity can bring it back.
    CodexAgentPhase phase(const QString& path, const QDateTime& updatedAt, const QDateTime& now);

    // Forgets every file not in the set.
    void retainOnly(const QSet<QString>& paths);
    void clear() { m_entries.clear(); }
    qsizetype size() const { return m_entries.size(); }
    // The phase kept for a file, before the age rule.
    std::optional<CodexAgentPhase> cachedPhase(const QString& path) const;

  private:
    struct Entry {
        std::optional<OutsideFileHandle::Status> status; // none: the file could not be opened
        CodexAgentPhase phase = CodexAgentPhase::idle;
    };
    QHash<QString, Entry> m_entries;
};

} // namespace tallix
