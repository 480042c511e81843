#include "core/agents/ClaudeCodeAgentProvider.h"

#include "core/agents/AgentActivityFiles.h"
#include "core/agents/AgentPaths.h"
#include "core/agents/AgentReadThread.h"
#include "core/agents/AgentSourceError.h"
#include "core/agents/ClaudeCodeSessionDecoder.h"
#include "core/agents/CodexAgentSessionDecoder.h"
#include "core/agents/ProcessLiveness.h"
#include "core/files/OutsideFile.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace tallix {

namespace {

const QString kClaudeCodeDefaultTitle = QStringLiteral("Claude Code session");
const QString kClaudeCodeWorkspace = QStringLiteral("Claude Code");

const QString* text(const JSONValue& object, const char* key) {
    const JSONValue* member = object.member(QString::fromLatin1(key));
    return member ? member->asString() : nullptr;
}

} // namespace

ClaudeCodeAgentProvider::ClaudeCodeAgentProvider(const QString& claudeDirectory,
                                                 IsProcessAlive isProcessAlive, std::shared_ptr<Clock> clock,
                                                 QObject* parent)
    : QObject(parent), m_folders{QDir(claudeDirectory).filePath(QStringLiteral("sessions")),
                                 QDir(claudeDirectory).filePath(QStringLiteral("projects"))},
      m_isProcessAlive(isProcessAlive ? std::move(isProcessAlive)
                                      : [](std::int32_t pid) { return ProcessLiveness::isAlive(pid); }),
      m_clock(clock ? std::move(clock) : Clock::live()) {}

QString ClaudeCodeAgentProvider::projectDirectoryName(const QString& workingFolder) {
    QString name;
    name.reserve(workingFolder.size());
    // User-perceived characters: a letter with its combining marks stays whole, and a
    // character of several code points becomes a single hyphen.
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, workingFolder);
    qsizetype start = 0;
    for (qsizetype end = clusters.toNextBoundary(); end > start; end = clusters.toNextBoundary()) {
        const QStringView cluster = QStringView(workingFolder).sliced(start, end - start);
        char32_t first = cluster.front().unicode();
        if (cluster.size() > 1 && cluster[0].isHighSurrogate() && cluster[1].isLowSurrogate())
            first = QChar::surrogateToUcs4(cluster[0], cluster[1]);
        if (QChar::isLetterOrNumber(first))
            name.append(cluster);
        else
            name.append(u'-');
        start = end;
    }
    return name;
}

std::optional<ClaudeCodeAgentProvider::LiveSession>
ClaudeCodeAgentProvider::decodeSession(const JSONValue& record) {
    const JSONValue* pidValue = record.member(QStringLiteral("pid"));
    const std::optional<double> pid = pidValue ? pidValue->asNumber() : std::nullopt;
    if (!pid || !std::isfinite(*pid) || std::trunc(*pid) != *pid ||
        *pid < double(std::numeric_limits<std::int32_t>::min()) ||
        *pid > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    const QString* sessionId = text(record, "sessionId");
    const QString* cwd = text(record, "cwd");
    // The id names the transcript file: one that could leave the projects folder is no session.
    if (!sessionId || !AgentPaths::isSingleComponent(*sessionId) || !cwd)
        return std::nullopt;
    LiveSession session{std::int32_t(*pid), *sessionId, *cwd, std::nullopt};
    if (const JSONValue* name = record.member(QStringLiteral("name")); name && !name->isNull()) {
        if (!name->asString())
            return std::nullopt;
        session.name = *name->asString();
    }
    return session;
}

const ClaudeCodeAgentProvider::CachedRecord*
ClaudeCodeAgentProvider::readRecord(const QString& path, const QString& name,
                                    QHash<QString, CachedRecord>& records) {
    const std::optional<AgentActivityFiles::Attributes> attributes = AgentActivityFiles::attributes(path);
    auto cached = records.find(name);
    if (!attributes) {
        if (cached != records.end())
            records.erase(cached);
        return nullptr;
    }
    if (cached != records.end() && cached->attributes == *attributes)
        return &*cached;
    const std::optional<QByteArray> bytes = OutsideFile::read(path, sessionRecordMaxBytes);
    if (!bytes) {
        // Not kept: the next refresh tries again.
        if (cached != records.end())
            records.erase(cached);
        return nullptr;
    }
    std::optional<LiveSession> session;
    if (const std::optional<JSONValue> record = JSONValue::parse(*bytes))
        session = decodeSession(*record);
    else if (cached != records.end())
        session = cached->session; // caught mid-rewrite: the session has not gone
    if (cached == records.end())
        cached = records.insert(name, CachedRecord{});
    *cached = CachedRecord{*attributes, std::move(session)};
    return &*cached;
}

std::optional<QString> ClaudeCodeAgentProvider::locateTranscript(const LiveSession& session,
                                                                 const Folders& folders,
                                                                 QHash<QString, QString>& locations) {
    if (const auto known = locations.constFind(session.sessionId);
        known != locations.constEnd() && AgentActivityFiles::exists(*known))
        return *known;
    const QString fileName = session.sessionId + QStringLiteral(".jsonl");
    const QString expected = folders.projects + u'/' + projectDirectoryName(session.cwd) + u'/' + fileName;
    if (AgentActivityFiles::exists(expected)) {
        locations.insert(session.sessionId, expected);
        return expected;
    }
    // Sessions moved or renamed since their transcript was started live elsewhere.
    const AgentPaths::Listing projects = AgentPaths::list(folders.projects);
    for (const QString& project : projects.names) {
        const QString candidate = folders.projects + u'/' + project + u'/' + fileName;
        if (AgentActivityFiles::exists(candidate)) {
            locations.insert(session.sessionId, candidate);
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<CodexAgentTask> ClaudeCodeAgentProvider::task(const LiveSession& session,
                                                            const QString& transcript,
                                                            QHash<QString, CachedTranscript>& transcripts,
                                                            const QDateTime& now) {
    const std::optional<AgentActivityFiles::Attributes> attributes =
        AgentActivityFiles::attributes(transcript);
    if (!attributes)
        return std::nullopt;
    const auto cached = transcripts.constFind(transcript);
    CachedTranscript entry;
    if (cached != transcripts.constEnd() && cached->attributes == *attributes) {
        entry = *cached;
    } else {
        const CachedTranscript before = cached != transcripts.constEnd() ? *cached : CachedTranscript{};
        entry = before;
        entry.attributes = *attributes;
        // A tail that cannot be read keeps what was read before, so the session does not flicker.
        if (const std::optional<AgentActivityFiles::Tail> tail =
                AgentActivityFiles::tail(transcript, transcriptTailBytes)) {
            const ClaudeCodeSessionDecoder::Result decoded =
                ClaudeCodeSessionDecoder::decode(tail->data, tail->startsMidLine);
            entry.phase = decoded.phase.value_or(before.phase);
            if (decoded.title)
                entry.title = decoded.title;
            if (decoded.branch)
                entry.branch = decoded.branch;
        }
        transcripts.insert(transcript, entry);
    }

    CodexAgentTask result;
    result.id = session.sessionId;
    result.title = entry.title.value_or(session.name.value_or(kClaudeCodeDefaultTitle));
    const QString workspace = AgentPaths::lastComponent(session.cwd);
    result.workspaceName = workspace.isEmpty() ? kClaudeCodeWorkspace : workspace;
    result.updatedAt = attributes->modifiedAt();
    // The cache keeps the raw phase; age is applied in every answer.
    result.phase = CodexAgentSessionDecoder::applyingAge(entry.phase, result.updatedAt, now);
    result.toolID = AIToolID::claude();
    result.folder = session.cwd;
    result.branch = entry.branch;
    result.processID = session.pid;
    return result;
}

ClaudeCodeAgentProvider::Outcome ClaudeCodeAgentProvider::read(Caches caches, const Folders& folders,
                                                               const IsProcessAlive& isProcessAlive,
                                                               const QDateTime& now) {
    Outcome outcome;
    const AgentPaths::Listing listing = AgentPaths::list(folders.sessions);
    if (listing.status == AgentPaths::Listing::Status::unreadable) {
        // An empty answer would drop every task and, with them, what the user acknowledged.
        outcome.folderUnreadable = true;
        outcome.caches = std::move(caches);
        return outcome;
    }

    QSet<QString> activeTranscripts;
    qsizetype recordsKept = 0;
    for (const QString& name : listing.names) {
        if (!name.endsWith(QLatin1String(".json")) || name.size() == 5)
            continue;
        const CachedRecord* record = readRecord(folders.sessions + u'/' + name, name, caches.records);
        if (!record)
            continue;
        ++recordsKept;
        const std::optional<LiveSession> session = record->session;
        if (!session || !isProcessAlive(session->pid))
            continue;
        const std::optional<QString> transcript =
            locateTranscript(*session, folders, caches.transcriptLocations);
        if (!transcript)
            continue;
        activeTranscripts.insert(*transcript);
        if (std::optional<CodexAgentTask> found = task(*session, *transcript, caches.transcripts, now))
            outcome.tasks.append(std::move(*found));
    }

    // Records whose files are gone; usually there are none, and nothing is built to find them.
    if (caches.records.size() > recordsKept) {
        const QSet<QString> listed(listing.names.begin(), listing.names.end());
        caches.records.removeIf([&](const QHash<QString, CachedRecord>::iterator& entry) {
            return !listed.contains(entry.key());
        });
    }
    caches.transcripts.removeIf([&](const QHash<QString, CachedTranscript>::iterator& entry) {
        return !activeTranscripts.contains(entry.key());
    });
    caches.transcriptLocations.removeIf([&](const QHash<QString, QString>::iterator& entry) {
        return !activeTranscripts.contains(entry.value());
    });
    outcome.caches = std::move(caches);
    return outcome;
}

QCoro::Task<QList<CodexAgentTask>> ClaudeCodeAgentProvider::refresh() {
    return m_refreshing.join([this] { return performRefresh(); });
}

QCoro::Task<QList<CodexAgentTask>> ClaudeCodeAgentProvider::performRefresh() {
    QPointer<ClaudeCodeAgentProvider> self(this);
    const quint64 stopCount = m_stopCount;
    const QDateTime now = m_clock->now();
    // The pool takes the caches and hands them back; overlapping refreshes join this one,
    // so nothing else needs them meanwhile.
    Outcome outcome = co_await AgentReadThread::run(
        [caches = std::exchange(m_caches, {}), folders = m_folders, isProcessAlive = m_isProcessAlive,
         now]() mutable { return read(std::move(caches), folders, isProcessAlive, now); });
    if (self && stopCount == m_stopCount)
        m_caches = std::move(outcome.caches);
    if (outcome.folderUnreadable)
        throw AgentSourceError(AgentSourceError::Case::folderUnreadable);
    co_return std::move(outcome.tasks);
}

QCoro::Task<void> ClaudeCodeAgentProvider::stop() {
    ++m_stopCount;
    m_caches = {};
    // A refresh after this one starts afresh instead of joining one whose result is dropped.
    m_refreshing = {};
    co_return;
}

} // namespace tallix
