#include "core/agents/CodexAgentStore.h"

#include "core/async/Detached.h"
#include "core/async/WhenAll.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace tallix {

namespace {

using std::chrono::milliseconds;

// Urgency, most urgent first: a finished task outranks one waiting for input.
int rank(CodexAgentPhase phase) {
    switch (phase) {
    case CodexAgentPhase::error:
        return 0;
    case CodexAgentPhase::complete:
        return 1;
    case CodexAgentPhase::needsInput:
        return 2;
    case CodexAgentPhase::thinking:
        return 3;
    case CodexAgentPhase::idle:
        return 4;
    }
    return 4;
}

// By id, the later of two tasks with the same id winning.
QHash<QString, CodexAgentTask> byID(const QList<CodexAgentTask>& tasks) {
    QHash<QString, CodexAgentTask> map;
    map.reserve(tasks.size());
    for (const CodexAgentTask& task : tasks)
        map.insert(task.id, task);
    return map;
}

bool isAcknowledged(const CodexAgentTask& task, const CodexAgentStore::Acknowledgements& acknowledgements) {
    const auto found = acknowledgements.constFind(task.id);
    return found != acknowledgements.constEnd() && found->phase == task.phase &&
           !(found->updatedAt < task.updatedAt);
}

constexpr qint64 kLiveWorkWindowMs = 86400 * 1000;

} // namespace

CodexAgentStore::CodexAgentStore(QList<Source> sources, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)), m_clock(clock ? std::move(clock) : Clock::live()) {}

CodexAgentStore::~CodexAgentStore() {
    // Sleeping loops wake here and end without touching the store.
    for (const CancelToken& token : std::as_const(m_monitorTasks))
        token.cancel();
}

void CodexAgentStore::start() {
    for (const Source& source : m_sources) {
        if (m_monitorTasks.contains(source.toolID))
            continue;
        const CancelToken token;
        m_monitorTasks.insert(source.toolID, token);
        runDetached(poll(source, token), "polling an agent source");
    }
}

QCoro::Task<void> CodexAgentStore::poll(Source source, CancelToken token) {
    QPointer<CodexAgentStore> self(this);
    const std::shared_ptr<Clock> clock = m_clock;
    while (!token.isCancelled() && self) {
        // Counted from the start of the read: the sources' reads take turns on one thread and
        // end one after another, and pauses counted from their ends would spread the next
        // polls over as many wake-ups. From their common start, they fall due together.
        const QDateTime started = clock->now();
        co_await refreshSource(source);
        if (token.isCancelled() || !self)
            co_return;
        const milliseconds pause = pauseAfter(m_consecutiveFailuresByTool.value(source.toolID));
        // A read longer than the pause waits for the next of its turns.
        const milliseconds spent(std::max<qint64>(started.msecsTo(clock->now()), 0) % pause.count());
        co_await clock->sleep(pause - spent, token);
    }
}

QCoro::Task<void> CodexAgentStore::refresh() {
    std::vector<QCoro::Task<void>> children;
    children.reserve(std::size_t(m_sources.size()));
    for (const Source& source : m_sources)
        children.push_back(refreshSource(source));
    // The children never throw: a provider's failure is counted, not passed on.
    co_await whenAll(std::move(children));
}

QCoro::Task<void> CodexAgentStore::refreshSource(Source source) {
    QPointer<CodexAgentStore> self(this);
    const quint64 generation = m_generation;
    std::optional<QList<CodexAgentTask>> tasks;
    try {
        tasks = co_await source.provider->refresh();
    } catch (...) {
        // No view shows a provider's error; only the fact of the failure counts.
        tasks.reset();
    }
    if (!self || generation != m_generation)
        co_return;
    if (tasks) {
        m_consecutiveFailuresByTool.insert(source.toolID, 0);
        updateTasks(std::move(*tasks), source.toolID);
    } else {
        // The last good list stays on show; only the pause grows.
        m_consecutiveFailuresByTool[source.toolID] += 1;
    }
}

QCoro::Task<void> CodexAgentStore::shutdown() {
    for (const CancelToken& token : std::as_const(m_monitorTasks))
        token.cancel();
    m_monitorTasks.clear();
    ++m_generation;
    // A copy: the providers must outlive their stop() even if the store does not.
    const QList<Source> sources = m_sources;
    for (const Source& source : sources) {
        try {
            co_await source.provider->stop();
        } catch (...) {
            // One provider that fails to stop must not keep the others running.
        }
    }
}

void CodexAgentStore::updateTasks(QList<CodexAgentTask> tasks, const AIToolID& tool) {
    for (CodexAgentTask& task : tasks)
        task.toolID = tool;

    QList<CodexAgentTask> events;
    if (m_loadedTools.contains(tool))
        events = newAttentionTasks(tasks, byID(m_tasksByTool.value(tool)));
    else
        m_loadedTools.insert(tool);

    // An acknowledgement lapses when its task goes, changes phase or shows newer activity.
    const QHash<QString, CodexAgentTask> current = byID(tasks);
    Acknowledgements kept;
    const Acknowledgements previous = m_acknowledgementsByTool.value(tool);
    for (auto it = previous.constBegin(); it != previous.constEnd(); ++it) {
        const auto task = current.constFind(it.key());
        if (task != current.constEnd() && task->phase == it->phase && !(it->updatedAt < task->updatedAt))
            kept.insert(it.key(), *it);
    }
    // A state that dates from before the user last looked at the tool counts as seen.
    if (const auto viewed = m_lastViewedAtByTool.constFind(tool); viewed != m_lastViewedAtByTool.constEnd())
        kept = acknowledgementsAfterAcknowledgingAttention(tasks, std::move(kept), *viewed);

    m_tasksByTool.insert(tool, std::move(tasks));
    m_acknowledgementsByTool.insert(tool, std::move(kept));
    publishAggregate(tool);

    // Announced after the store shows the new list, so a callback reads a settled state.
    // Events do not depend on acknowledgements.
    QPointer<CodexAgentStore> self(this);
    for (const CodexAgentTask& task : std::as_const(events)) {
        if (!self || !onAttentionEvent)
            return;
        // A consumer's failure must not cut the store's own work short.
        runContained("announcing an agent's attention state", [&] { onAttentionEvent(task); });
    }
}

void CodexAgentStore::publishAggregate(const AIToolID& tool) {
    const QList<CodexAgentTask> unacknowledged =
        unacknowledgedTasks(m_tasksByTool.value(tool), m_acknowledgementsByTool.value(tool));
    CodexAgentAggregate aggregate = aggregateStatus(unacknowledged);
    const auto [entry, isNew] = m_aggregatesByTool.try_emplace(tool);
    // Polled every second: only a real change reaches the views and the relay.
    if (!isNew && entry->second == aggregate)
        return;
    entry->second = std::move(aggregate);
    emit aggregatesByToolChanged();
}

QList<CodexAgentTask> CodexAgentStore::currentTasks(const QDateTime& now) const {
    QList<CodexAgentTask> current;
    for (const Source& source : m_sources) {
        const QList<CodexAgentTask> tasks = m_tasksByTool.value(source.toolID);
        QSet<QString> unacknowledged;
        for (const CodexAgentTask& task :
             unacknowledgedTasks(tasks, m_acknowledgementsByTool.value(source.toolID)))
            unacknowledged.insert(task.id);
        for (const CodexAgentTask& task : tasks) {
            const bool live = task.phase != CodexAgentPhase::idle && unacknowledged.contains(task.id) &&
                              task.updatedAt.msecsTo(now) < kLiveWorkWindowMs;
            if (task.processID || live)
                current.append(task);
        }
    }
    return current;
}

void CodexAgentStore::acknowledgeAttentionStates(const std::optional<AIToolID>& tool,
                                                 const QDateTime& viewedAt) {
    QList<AIToolID> tools;
    if (tool) {
        tools.append(*tool);
    } else {
        for (const Source& source : m_sources)
            tools.append(source.toolID);
    }
    for (const AIToolID& id : std::as_const(tools)) {
        const auto stored = m_lastViewedAtByTool.constFind(id);
        // The stored time never moves back.
        if (stored == m_lastViewedAtByTool.constEnd() || *stored < viewedAt)
            m_lastViewedAtByTool.insert(id, viewedAt);
        m_acknowledgementsByTool.insert(
            id, acknowledgementsAfterAcknowledgingAttention(m_tasksByTool.value(id),
                                                            m_acknowledgementsByTool.value(id), viewedAt));
        publishAggregate(id);
    }
}

void CodexAgentStore::acknowledge(const QString& taskID) {
    const QList<AIToolID> tools = m_tasksByTool.keys();
    for (const AIToolID& tool : tools) {
        const QList<CodexAgentTask>& tasks = m_tasksByTool[tool];
        const auto task =
            std::find_if(tasks.begin(), tasks.end(), [&](const CodexAgentTask& t) { return t.id == taskID; });
        if (task == tasks.end() || !isAttentionPhase(task->phase))
            continue;
        m_acknowledgementsByTool[tool].insert(taskID,
                                              CodexAgentAcknowledgement{task->phase, task->updatedAt});
        publishAggregate(tool);
    }
}

CodexAgentPhase CodexAgentStore::phase(const AIToolID& tool) const {
    const auto found = m_aggregatesByTool.find(tool);
    return found == m_aggregatesByTool.end() ? CodexAgentPhase::idle : found->second.phase;
}

std::optional<CodexAgentTask> CodexAgentStore::targetTask(const AIToolID& tool) const {
    const auto found = m_aggregatesByTool.find(tool);
    return found == m_aggregatesByTool.end() ? std::nullopt : found->second.task;
}

bool CodexAgentStore::isAttentionPhase(CodexAgentPhase phase) {
    return phase == CodexAgentPhase::complete || phase == CodexAgentPhase::needsInput ||
           phase == CodexAgentPhase::error;
}

milliseconds CodexAgentStore::pauseAfter(int consecutiveFailures) {
    if (consecutiveFailures < 1)
        return pollInterval;
    const int last = int(std::size(backOffDelays));
    return backOffDelays[std::min(consecutiveFailures, last) - 1];
}

CodexAgentAggregate CodexAgentStore::aggregateStatus(const QList<CodexAgentTask>& tasks) {
    // The first of a stable sort by rank, then later activity: a minimum whose ties keep
    // list order.
    const CodexAgentTask* best = nullptr;
    for (const CodexAgentTask& task : tasks) {
        if (task.phase == CodexAgentPhase::idle)
            continue;
        if (!best || rank(task.phase) < rank(best->phase) ||
            (rank(task.phase) == rank(best->phase) && best->updatedAt < task.updatedAt))
            best = &task;
    }
    if (!best)
        return CodexAgentAggregate{CodexAgentPhase::idle, std::nullopt};
    return CodexAgentAggregate{best->phase, *best};
}

QList<CodexAgentTask> CodexAgentStore::unacknowledgedTasks(const QList<CodexAgentTask>& tasks,
                                                           const Acknowledgements& acknowledgements) {
    QList<CodexAgentTask> unacknowledged;
    for (const CodexAgentTask& task : tasks) {
        if (!isAcknowledged(task, acknowledgements))
            unacknowledged.append(task);
    }
    return unacknowledged;
}

CodexAgentStore::Acknowledgements CodexAgentStore::acknowledgementsAfterAcknowledgingAttention(
    const QList<CodexAgentTask>& tasks, Acknowledgements existing, const QDateTime& viewedAt) {
    for (const CodexAgentTask& task : tasks) {
        if (isAttentionPhase(task.phase) && !(viewedAt < task.updatedAt))
            existing.insert(task.id, CodexAgentAcknowledgement{task.phase, task.updatedAt});
    }
    return existing;
}

QList<CodexAgentTask> CodexAgentStore::newAttentionTasks(const QList<CodexAgentTask>& tasks,
                                                         const QHash<QString, CodexAgentTask>& previous) {
    QList<CodexAgentTask> fresh;
    for (const CodexAgentTask& task : tasks) {
        if (!isAttentionPhase(task.phase))
            continue;
        const auto before = previous.constFind(task.id);
        const bool alreadyShown = before != previous.constEnd() && before->phase == task.phase &&
                                  !(before->updatedAt < task.updatedAt);
        if (!alreadyShown)
            fresh.append(task);
    }
    return fresh;
}

} // namespace tallix
