#pragma once
// The program-wide model of AI agent work. Polls every agent source (once a second,
// more slowly after failures), keeps each tool's latest task list, reduces it to one
// aggregate per tool, remembers which attention states the user has seen, and announces
// every task that newly enters one. Main thread only.
#include "core/agents/CodexAgentAcknowledgement.h"
#include "core/agents/CodexAgentAggregate.h"
#include "core/agents/CodexAgentProviding.h"
#include "core/async/CancelToken.h"
#include "core/async/Clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tallix {

class CodexAgentStore : public QObject {
    Q_OBJECT
  public:
    struct Source {
        AIToolID toolID; // every source has its own; everything is kept per tool
        std::shared_ptr<CodexAgentProviding> provider;
    };

    // Acknowledgements of one tool, by task id.
    using Acknowledgements = QHash<QString, CodexAgentAcknowledgement>;
    using Aggregates = std::map<AIToolID, CodexAgentAggregate>;

    static constexpr std::chrono::seconds pollInterval{1};
    // Pauses after 1, 2, 3, ... consecutive failures; the last one repeats.
    static constexpr std::chrono::seconds backOffDelays[] = {
        std::chrono::seconds(2),  std::chrono::seconds(4),  std::chrono::seconds(8),
        std::chrono::seconds(16), std::chrono::seconds(30), std::chrono::seconds(60)};

    explicit CodexAgentStore(QList<Source> sources, std::shared_ptr<Clock> clock = Clock::live(),
                             QObject* parent = nullptr);
    // Polling loops end by themselves; providers are not stopped (that is shutdown()).
    ~CodexAgentStore() override;

    // One entry per tool published at least once.
    const Aggregates& aggregatesByTool() const { return m_aggregatesByTool; }
    const QList<Source>& sources() const { return m_sources; }

    // Called once for every new attention state (complete, needsInput, error), after the
    // store has applied the list that brought it.
    std::function<void(const CodexAgentTask&)> onAttentionEvent;

    // One polling loop per source that has none; each begins with an immediate refresh.
    void start();
    // Every source once, concurrently; each result is applied as it arrives. Failure
    // counts move as in polling.
    QCoro::Task<void> refresh();
    // Ends polling, then stops each provider in source order. Published values stay;
    // results of refreshes still under way are dropped.
    QCoro::Task<void> shutdown();

    // The tasks that count as live work: those with a process, and the unacknowledged
    // ones that are not idle and were active within the last 24 hours.
    QList<CodexAgentTask> currentTasks(const QDateTime& now) const;
    // The tool's (every source's, when none is given) attention states up to viewedAt
    // count as seen, now and whenever a list arrives with one of them.
    void acknowledgeAttentionStates(const std::optional<AIToolID>& tool, const QDateTime& viewedAt);
    // Marks the present attention state of every listed task with this id as seen.
    void acknowledge(const QString& taskID);
    // idle for a tool never published.
    CodexAgentPhase phase(const AIToolID& tool) const;
    std::optional<CodexAgentTask> targetTask(const AIToolID& tool) const;

    // The rules, free of store state.
    static bool isAttentionPhase(CodexAgentPhase phase);
    static std::chrono::milliseconds pauseAfter(int consecutiveFailures);
    // The most urgent non-idle task (error, complete, needsInput, thinking; later activity
    // first); idle with no task when there is none.
    static CodexAgentAggregate aggregateStatus(const QList<CodexAgentTask>& tasks);
    static QList<CodexAgentTask> unacknowledgedTasks(const QList<CodexAgentTask>& tasks,
                                                     const Acknowledgements& acknowledgements);
    static Acknowledgements acknowledgementsAfterAcknowledgingAttention(const QList<CodexAgentTask>& tasks,
                                                                        Acknowledgements existing,
                                                                        const QDateTime& viewedAt);
    // Tasks in an attention phase that the previous list did not already show in that
    // phase with the same or a later activity time.
    static QList<CodexAgentTask> newAttentionTasks(const QList<CodexAgentTask>& tasks,
                                                   const QHash<QString, CodexAgentTask>& previous);

  signals:
    // When a tool's aggregate changed, or a tool was published for the first time.
    void aggregatesByToolChanged();

  private:
    QCoro::Task<void> poll(Source source, CancelToken token);
    QCoro::Task<void> refreshSource(Source source);
    void updateTasks(QList<CodexAgentTask> tasks, const AIToolID& tool);
    void publishAggregate(const AIToolID& tool);

    const QList<Source> m_sources;
    std::shared_ptr<Clock> m_clock;

    Aggregates m_aggregatesByTool;
    QHash<AIToolID, CancelToken> m_monitorTasks;
    QHash<AIToolID, QList<CodexAgentTask>> m_tasksByTool;
    QHash<AIToolID, Acknowledgements> m_acknowledgementsByTool;
    QHash<AIToolID, QDateTime> m_lastViewedAtByTool;
    // A tool's first successful list is the baseline and raises no events.
    QSet<AIToolID> m_loadedTools;
    QHash<AIToolID, int> m_consecutiveFailuresByTool;
    // Bumped by shutdown(): refreshes that were under way then are not applied.
    quint64 m_generation = 0;
};

} // namespace tallix
