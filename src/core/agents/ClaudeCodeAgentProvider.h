#pragma once
// The agent source for Claude Code: one task per session whose program still runs, learnt
// from the session records in ~/.claude/sessions, with the phase, title and branch read
// from the end of the session's transcript, and only when the transcript changed. The
// file work runs on the thread pool.
#include "core/agents/AgentActivityFiles.h"
#include "core/agents/CodexAgentProviding.h"
#include "core/async/Clock.h"
#include "core/async/SharedTask.h"
#include "core/json/JSONValue.h"
#include "core/system/AppPaths.h"

#include <QHash>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tallix {

class ClaudeCodeAgentProvider final : public QObject, public CodexAgentProviding {
    Q_OBJECT
  public:
    // Called on the thread pool.
    using IsProcessAlive = std::function<bool(std::int32_t pid)>;

    // How much of a transcript's end one read looks at.
    static constexpr qint64 transcriptTailBytes = 128 * 1024;
    // Session records are small; anything larger is not one.
    static constexpr qint64 sessionRecordMaxBytes = 64 * 1024;

    // One session record.
    struct LiveSession {
        std::int32_t pid = 0;
        QString sessionId; // a single path component: it names the transcript
        QString cwd;
        std::optional<QString> name;

        friend bool operator==(const LiveSession&, const LiveSession&) = default;
    };

    // An empty liveness test is the signal-0 probe; no clock is the live one.
    explicit ClaudeCodeAgentProvider(const QString& claudeDirectory = AppPaths::claudeDirectory(),
                                     IsProcessAlive isProcessAlive = {},
                                     std::shared_ptr<Clock> clock = Clock::live(), QObject* parent = nullptr);

    // A task per running session, in the order the sessions folder lists them. No sessions
    // folder gives no tasks; one that is there but cannot be listed throws, so the store
    // keeps what it had. A refresh called while one runs joins it.
    QCoro::Task<QList<CodexAgentTask>> refresh() override;
    // Forgets what was read; a refresh still under way keeps nothing.
    QCoro::Task<void> stop() override;

    // The project folder Claude Code keeps a working folder's transcripts in: every
    // character that is not a letter or number becomes "-".
    static QString projectDirectoryName(const QString& workingFolder);
    // A session record's JSON as a session, or nullopt when it is not one.
    static std::optional<LiveSession> decodeSession(const JSONValue& record);

  private:
    struct CachedRecord {
        AgentActivityFiles::Attributes attributes;
        std::optional<LiveSession> session;
    };
    struct CachedTranscript {
        AgentActivityFiles::Attributes attributes;
        CodexAgentPhase phase = CodexAgentPhase::idle;
        std::optional<QString> title;
        std::optional<QString> branch;
    };
    // What one refresh carries to the pool and back.
    struct Caches {
        QHash<QString, CachedRecord> records;         // by session record file name
        QHash<QString, CachedTranscript> transcripts; // by transcript path
        QHash<QString, QString> transcriptLocations;  // transcript path by session id
    };
    struct Outcome {
        QList<CodexAgentTask> tasks;
        Caches caches;
        bool folderUnreadable = false;
    };
    struct Folders {
        QString sessions;
        QString projects;
    };

    QCoro::Task<QList<CodexAgentTask>> performRefresh();
    static Outcome read(Caches caches, const Folders& folders, const IsProcessAlive& isProcessAlive,
                        const QDateTime& now);
    // The record kept under name, read again only when its file changed; nullptr, and no
    // entry, when the file cannot be read. The pointer lasts until records changes.
    static const CachedRecord* readRecord(const QString& path, const QString& name,
                                          QHash<QString, CachedRecord>& records);
    static std::optional<QString> locateTranscript(const LiveSession& session, const Folders& folders,
                                                   QHash<QString, QString>& locations);
    static std::optional<CodexAgentTask> task(const LiveSession& session, const QString& transcript,
                                              QHash<QString, CachedTranscript>& transcripts,
                                              const QDateTime& now);

    Folders m_folders;
    IsProcessAlive m_isProcessAlive;
    std::shared_ptr<Clock> m_clock;
    Caches m_caches; // empty while a refresh holds it on the pool
    JoinableTask<QList<CodexAgentTask>> m_refreshing;
    // Bumped by stop(): a refresh it interrupted does not hand its caches back.
    quint64 m_stopCount = 0;
};

} // namespace tallix
