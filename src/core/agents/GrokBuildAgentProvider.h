#pragma once
// The agent source for Grok Build: one task per session seen in the tool's unified log
// whose process still runs, newest first. The log's end is read only when the log
// changed, and sessions are kept from one read to the next, so a session stays listed
// after its lines have scrolled out of the tail. The file work runs on the thread pool.
#include "core/agents/AgentActivityFiles.h"
#include "core/agents/CodexAgentProviding.h"
#include "core/agents/GrokBuildLogDecoder.h"
#include "core/async/Clock.h"
#include "core/async/SharedTask.h"
#include "core/system/AppPaths.h"

#include <QHash>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tallix {

class GrokBuildAgentProvider final : public QObject, public CodexAgentProviding {
    Q_OBJECT
  public:
    // Called on the thread pool.
    using IsProcessAlive = std::function<bool(std::int32_t pid)>;

    // How much of the log's end one read looks at.
    static constexpr qint64 logTailBytes = 256 * 1024;

    // An empty liveness test is the signal-0 probe; no clock is the live one.
    explicit GrokBuildAgentProvider(const QString& grokDirectory = AppPaths::grokDirectory(),
                                    IsProcessAlive isProcessAlive = {},
                                    std::shared_ptr<Clock> clock = Clock::live(), QObject* parent = nullptr);

    // A task per known session whose process runs, latest activity first. Never throws: a
    // log that is missing or cannot be read brings no new lines, and the sessions known
    // are still reported. A refresh called while one runs joins it.
    QCoro::Task<QList<CodexAgentTask>> refresh() override;
    // Forgets the sessions and where they work; the next refresh reads the log afresh.
    QCoro::Task<void> stop() override;

    // Strict percent-decoding to UTF-8 text; nullopt for a stray "%" or bytes that are
    // not UTF-8.
    static std::optional<QString> percentDecoded(const QString& text);

  private:
    // What one refresh carries to the pool and back.
    struct State {
        std::optional<AgentActivityFiles::Attributes> logAttributes; // at the last tail read
        QHash<QString, GrokBuildLogDecoder::SessionState> sessions;  // by session id
        QHash<QString, QString> workspaceFolders;                    // by session id
    };
    struct Outcome {
        QList<CodexAgentTask> tasks;
        State state;
    };
    struct Paths {
        QString log;
        QString sessions;
    };

    QCoro::Task<QList<CodexAgentTask>> performRefresh();
    static Outcome read(State state, const Paths& paths, const IsProcessAlive& isProcessAlive,
                        const QDateTime& now);
    static std::optional<QString> workspaceFolder(const QString& sessionID, const Paths& paths,
                                                  QHash<QString, QString>& known);

    Paths m_paths;
    IsProcessAlive m_isProcessAlive;
    std::shared_ptr<Clock> m_clock;
    State m_state; // empty while a refresh holds it on the pool
    JoinableTask<QList<CodexAgentTask>> m_refreshing;
    // Bumped by stop(): a refresh it interrupted does not hand its state back.
    quint64 m_stopCount = 0;
};

} // namespace tallix
