#include "core/agents/GrokBuildAgentProvider.h"

#include "core/agents/AgentActivityFiles.h"
#include "core/agents/AgentPaths.h"
#include "core/agents/AgentReadThread.h"
#include "core/agents/CodexAgentSessionDecoder.h"
#include "core/agents/ProcessLiveness.h"
#include "core/files/Utf8Text.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <sys/stat.h>

namespace tallix {

namespace {

const QString kTitle = QStringLiteral("Grok Build session");
const QString kGrokWorkspace = QStringLiteral("Grok Build");

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

GrokBuildAgentProvider::GrokBuildAgentProvider(const QString& grokDirectory, IsProcessAlive isProcessAlive,
                                               std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_paths{QDir(grokDirectory).filePath(QStringLiteral("logs/unified.jsonl")),
                               QDir(grokDirectory).filePath(QStringLiteral("sessions"))},
      m_isProcessAlive(isProcessAlive ? std::move(isProcessAlive)
                                      : [](std::int32_t pid) { return ProcessLiveness::isAlive(pid); }),
      m_clock(clock ? std::move(clock) : Clock::live()) {}

std::optional<QString> GrokBuildAgentProvider::percentDecoded(const QString& text) {
    // QUrl's decoding never fails; a name that is not percent-encoding must stay as it is.
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            const qsizetype run = text.indexOf(u'%', i);
            const qsizetype end = run < 0 ? text.size() : run;
            bytes.append(QStringView(text).sliced(i, end - i).toUtf8());
            i = end - 1;
            continue;
        }
        const int high = i + 2 < text.size() ? hexValue(text[i + 1].unicode()) : -1;
        const int low = i + 2 < text.size() ? hexValue(text[i + 2].unicode()) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    return Utf8Text::strict(bytes, Utf8Text::ByteOrderMark::kept);
}

std::optional<QString> GrokBuildAgentProvider::workspaceFolder(const QString& sessionID, const Paths& paths,
                                                               QHash<QString, QString>& known) {
    if (const auto found = known.constFind(sessionID); found != known.constEnd())
        return *found;
    // The id becomes part of a path; one that could step out of a workspace folder names none.
    if (!AgentPaths::isSingleComponent(sessionID))
        return std::nullopt;
    const AgentPaths::Listing workspaces = AgentPaths::list(paths.sessions);
    for (const QString& workspace : workspaces.names) {
        if (!AgentActivityFiles::exists(paths.sessions + u'/' + workspace + u'/' + sessionID))
            continue;
        const QString folder = percentDecoded(workspace).value_or(workspace);
        known.insert(sessionID, folder);
        return folder;
    }
    return std::nullopt;
}

GrokBuildAgentProvider::Outcome GrokBuildAgentProvider::read(State state, const Paths& paths,
                                                             const IsProcessAlive& isProcessAlive,
                                                             const QDateTime& now) {
    // A log that is missing or cannot be read brings no new lines; the sessions already
    // known are not forgotten for it.
    const std::optional<AgentActivityFiles::Attributes> attributes =
        AgentActivityFiles::attributes(paths.log);
    if (attributes && attributes != state.logAttributes) {
        if (const std::optional<AgentActivityFiles::Tail> tail =
                AgentActivityFiles::tail(paths.log, logTailBytes)) {
            const GrokBuildLogDecoder::Decoded decoded =
                GrokBuildLogDecoder::decode(tail->data, tail->startsMidLine);
            for (auto session = decoded.sessions.constBegin(); session != decoded.sessions.constEnd();
                 ++session)
                state.sessions.insert(session.key(), session.value());
            // A process's end also ends its sessions read before, unless they moved on since.
            for (GrokBuildLogDecoder::SessionState& session : state.sessions) {
                const auto ended = decoded.processEndTimes.constFind(session.pid);
                if (ended != decoded.processEndTimes.constEnd() && *ended >= session.updatedAt)
                    session = GrokBuildLogDecoder::SessionState{session.pid, CodexAgentPhase::idle, *ended};
            }
            state.logAttributes = attributes;
        }
    }
    state.sessions.removeIf([&](const QHash<QString, GrokBuildLogDecoder::SessionState>::iterator& session) {
        return !isProcessAlive(session->pid);
    });

    Outcome outcome;
    outcome.tasks.reserve(state.sessions.size());
    for (auto session = state.sessions.constBegin(); session != state.sessions.constEnd(); ++session) {
        CodexAgentTask task;
        task.id = session.key();
        task.title = kTitle;
        task.folder = workspaceFolder(session.key(), paths, state.workspaceFolders);
        const QString workspace = task.folder ? AgentPaths::lastComponent(*task.folder) : QString();
        task.workspaceName = workspace.isEmpty() ? kGrokWorkspace : workspace;
        task.updatedAt = session->updatedAt;
        // The stored state keeps the raw phase; age is applied in every answer.
        task.phase = CodexAgentSessionDecoder::applyingAge(session->phase, session->updatedAt, now);
        task.toolID = AIToolID::grok();
        task.processID = session->pid;
        outcome.tasks.append(std::move(task));
    }
    // The map has no order of its own, so equal times have none either.
    std::sort(outcome.tasks.begin(), outcome.tasks.end(),
              [](const CodexAgentTask& a, const CodexAgentTask& b) { return a.updatedAt > b.updatedAt; });
    outcome.state = std::move(state);
    return outcome;
}

QCoro::Task<QList<CodexAgentTask>> GrokBuildAgentProvider::refresh() {
    return m_refreshing.join([this] { return performRefresh(); });
}

QCoro::Task<QList<CodexAgentTask>> GrokBuildAgentProvider::performRefresh() {
    QPointer<GrokBuildAgentProvider> self(this);
    const quint64 stopCount = m_stopCount;
    const QDateTime now = m_clock->now();
    // The pool takes the state and hands it back; overlapping refreshes join this one, so
    // nothing else needs it meanwhile.
    Outcome outcome = co_await AgentReadThread::run(
        [state = std::exchange(m_state, {}), paths = m_paths, isProcessAlive = m_isProcessAlive,
         now]() mutable { return read(std::move(state), paths, isProcessAlive, now); });
    if (self && stopCount == m_stopCount)
        m_state = std::move(outcome.state);
    co_return std::move(outcome.tasks);
}

QCoro::Task<void> GrokBuildAgentProvider::stop() {
    ++m_stopCount;
    m_state = {};
    // A refresh after this one starts afresh instead of joining one whose result is dropped.
    m_refreshing = {};
    co_return;
}

} // namespace tallix
