#include "core/sessionlogs/SessionLogIndexer.h"

#include "core/agents/AgentActivityFiles.h"
#include "core/agents/AgentPaths.h"
#include "core/agents/CursorAgentProvider.h"
#include "core/agents/GrokBuildAgentProvider.h"
#include "core/files/OutsideFileHandle.h"
#include "core/sessionlogs/SessionLogFields.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

namespace tallix {

namespace {

const QString kClaudeCode = QStringLiteral("Claude Code");
const QString kCodex = QStringLiteral("Codex");
const QString kGrokBuild = QStringLiteral("Grok Build");
const QString kCursor = QStringLiteral("Cursor");

constexpr qsizetype kUUIDLength = 36;

// The folder's path with name appended.
QString child(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Entries that cannot be listed count as none.
QStringList names(const QString& folder) {
    return AgentPaths::list(folder).names;
}

bool hasLogExtension(const QString& name) {
    static const QString extension = QStringLiteral(".jsonl");
    return name.size() > extension.size() && name.endsWith(extension);
}

bool isUnchanged(const SessionLogEntry& entry, const AgentActivityFiles::Attributes& attributes) {
    return entry.size == attributes.size && entry.modifiedAt == attributes.modifiedAt();
}

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isUUID(QStringView text) {
    if (text.size() != kUUIDLength)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

// The end of Codex's thread names, without a line cut by the bound. Followed like a log,
// and read only when it is a regular file: a FIFO must not hang a scan.
std::optional<QByteArray> threadNamesBytes(const QString& path) {
    const std::optional<OutsideFileHandle> file = OutsideFileHandle::open(path, OutsideFile::Links::follow);
    if (!file)
        return std::nullopt;
    const qint64 size = file->status().size;
    const qint64 start = std::max<qint64>(0, size - SessionLogIndexer::threadNamesMaxBytes);
    std::optional<QByteArray> bytes = file->read(start, size - start);
    if (bytes && start > 0) {
        const qsizetype lineEnd = bytes->indexOf('\n');
        bytes->remove(0, lineEnd < 0 ? bytes->size() : lineEnd + 1);
    }
    return bytes;
}

} // namespace

QString SessionLogIndexer::cursorDatabasePath() const {
    if (cursorDatabase)
        return *cursorDatabase;
    return child(home, QStringLiteral(".config/Cursor/User/globalStorage/state.vscdb"));
}

std::optional<QString> SessionLogIndexer::cleanTitle(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    const QStringView whole(*text);
    QStringView line;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= whole.size(); ++i) {
        if (i < whole.size() && !isLineBreak(whole[i]))
            continue;
        if (i > start) {
            line = whole.sliced(start, i - start);
            break;
        }
        start = i + 1;
    }
    line = line.trimmed();
    if (line.isEmpty())
        return std::nullopt;
    // A cluster holds at least one code unit, so a short line needs no counting.
    if (line.size() <= titleMaxLength)
        return line.toString();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line.data(), line.size());
    qsizetype end = 0;
    for (qsizetype count = 0; count < titleMaxLength; ++count) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0) {
            end = line.size();
            break;
        }
        end = next;
    }
    return line.first(end).toString();
}

std::optional<QString> SessionLogIndexer::claudeTitle(std::optional<QByteArrayView> head,
                                                      std::optional<QByteArrayView> tail) {
    for (const QByteArrayView key : {QByteArrayView("customTitle"), QByteArrayView("aiTitle")}) {
        for (const std::optional<QByteArrayView>& bytes : {tail, head}) {
            if (!bytes)
                continue;
            if (std::optional<QString> title = cleanTitle(SessionLogFields::string(key, *bytes, true)))
                return title;
        }
    }
    return std::nullopt;
}

std::optional<SessionLogIndexer::WorkingFolder>
SessionLogIndexer::claudeWorkingFolder(const OutsideFileHandle& file) {
    QByteArray head = file.read(0, headBytes).value_or(QByteArray());
    if (std::optional<QString> folder = SessionLogFields::string("cwd", head))
        return WorkingFolder{std::move(*folder), std::move(head)};
    // Read on from where the head ended, which an unreadable head leaves at the start.
    const std::optional<QByteArray> more = file.read(head.size(), headExtensionBytes);
    if (!more || more->isEmpty())
        return std::nullopt;
    head.append(*more);
    if (std::optional<QString> folder = SessionLogFields::string("cwd", head))
        return WorkingFolder{std::move(*folder), std::move(head)};
    return std::nullopt;
}

QHash<QString, QString> SessionLogIndexer::codexThreadNames(QByteArrayView bytes) {
    QHash<QString, QString> result;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = bytes.sliced(start, end - start);
        start = end + 1;
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            continue;
        const QJsonObject object = document.object();
        const QJsonValue id = object.value(QStringLiteral("id"));
        const QJsonValue name = object.value(QStringLiteral("thread_name"));
        if (!id.isString() || !(name.isUndefined() || name.isNull() || name.isString()))
            continue;
        const std::optional<QString> title =
            cleanTitle(name.isString() ? std::optional<QString>(name.toString()) : std::nullopt);
        if (title)
            result.insert(id.toString().toLower(), *title);
    }
    return result;
}

std::optional<QString> SessionLogIndexer::codexThreadID(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QStringView stem = dot < 0 ? QStringView(fileName) : QStringView(fileName).first(dot);
    if (stem.size() <= kUUIDLength)
        return std::nullopt;
    const QStringView candidate = stem.last(kUUIDLength);
    if (!isUUID(candidate))
        return std::nullopt;
    return candidate.toString().toLower();
}

void SessionLogIndexer::indexClaudeCode(const SessionLogIndex& previous, SessionLogIndex& index) const {
    const QString projects = child(home, QStringLiteral(".claude/projects"));
    for (const QString& project : names(projects)) {
        const QString projectFolder = child(projects, project);
        for (const QString& name : names(projectFolder)) {
            if (!hasLogExtension(name))
                continue;
            const QString path = child(projectFolder, name);
            const std::optional<AgentActivityFiles::Attributes> attributes =
                AgentActivityFiles::attributes(path);
            if (!attributes)
                continue;
            if (const auto known = previous.constFind(path);
                known != previous.constEnd() && isUnchanged(*known, *attributes)) {
                index.insert(path, *known);
                continue;
            }
            // Head and tail come from one open file, so a transcript replaced meanwhile is
            // never mixed with its successor.
            const std::optional<OutsideFileHandle> file =
                OutsideFileHandle::open(path, OutsideFile::Links::follow);
            if (!file)
                continue;
            const std::optional<WorkingFolder> working = claudeWorkingFolder(*file);
            if (!working)
                continue;
            // The end as the file stood at open; a small file's head holds it already.
            const qint64 end = file->status().size;
            const qint64 start = std::max<qint64>(0, end - tailBytes);
            std::optional<QByteArray> readTail;
            std::optional<QByteArrayView> tail;
            if (working->head.size() >= end) {
                tail = QByteArrayView(working->head).sliced(start, end - start);
            } else if ((readTail = file->read(start, end - start))) {
                tail = QByteArrayView(*readTail);
            }
            SessionLogEntry entry;
            entry.tool = kClaudeCode;
            entry.folder = working->folder;
            entry.branch = tail ? SessionLogFields::string("gitBranch", *tail, true) : std::nullopt;
            entry.size = attributes->size;
            entry.modifiedAt = attributes->modifiedAt();
            entry.title = claudeTitle(QByteArrayView(working->head), tail);
            index.insert(path, std::move(entry));
        }
    }
}

void SessionLogIndexer::indexCodex(const SessionLogIndex& previous, SessionLogIndex& index) const {
    const QString codex = child(home, QStringLiteral(".codex"));
    QStringList files;
    const QString sessions = child(codex, QStringLiteral("sessions"));
    for (const QString& year : names(sessions)) {
        const QString yearFolder = child(sessions, year);
        for (const QString& month : names(yearFolder)) {
            const QString monthFolder = child(yearFolder, month);
            for (const QString& day : names(monthFolder)) {
                const QString dayFolder = child(monthFolder, day);
                for (const QString& name : names(dayFolder))
                    files.append(child(dayFolder, name));
            }
        }
    }
    const QString archived = child(codex, QStringLiteral("archived_sessions"));
    for (const QString& name : names(archived))
        files.append(child(archived, name));

    const std::optional<QByteArray> namesBytes =
        threadNamesBytes(child(codex, QStringLiteral("session_index.jsonl")));
    const QHash<QString, QString> threadNames =
        namesBytes ? codexThreadNames(*namesBytes) : QHash<QString, QString>();

    for (const QString& path : files) {
        const QString name = path.section(u'/', -1);
        if (!hasLogExtension(name))
            continue;
        const std::optional<AgentActivityFiles::Attributes> attributes = AgentActivityFiles::attributes(path);
        if (!attributes)
            continue;
        std::optional<QString> title;
        if (const std::optional<QString> id = codexThreadID(name)) {
            if (const auto found = threadNames.constFind(*id); found != threadNames.constEnd())
                title = *found;
        }
        // The thread may have been renamed since: only the name is taken afresh.
        if (const auto known = previous.constFind(path);
            known != previous.constEnd() && isUnchanged(*known, *attributes)) {
            SessionLogEntry entry = *known;
            entry.title = std::move(title);
            index.insert(path, std::move(entry));
            continue;
        }
        const std::optional<OutsideFileHandle> file =
            OutsideFileHandle::open(path, OutsideFile::Links::follow);
        if (!file)
            continue;
        const std::optional<QByteArray> head = file->read(0, headBytes);
        if (!head || head->isEmpty())
            continue;
        std::optional<QString> folder = SessionLogFields::string("cwd", *head);
        if (!folder)
            continue;
        static constexpr QByteArrayView gitObject = "\"git\":{";
        const qsizetype git = SessionLogFields::indexOf(*head, gitObject);
        SessionLogEntry entry;
        entry.tool = kCodex;
        entry.folder = std::move(*folder);
        entry.branch =
            git < 0 ? std::nullopt : SessionLogFields::string("branch", *head, false, git + gitObject.size());
        entry.size = attributes->size;
        entry.modifiedAt = attributes->modifiedAt();
        entry.title = std::move(title);
        index.insert(path, std::move(entry));
    }
}

void SessionLogIndexer::indexGrokBuild(SessionLogIndex& index) const {
    const QString sessions = child(home, QStringLiteral(".grok/sessions"));
    for (const QString& encoded : names(sessions)) {
        const std::optional<QString> folder = GrokBuildAgentProvider::percentDecoded(encoded);
        if (!folder || !folder->startsWith(u'/'))
            continue;
        const QString workspace = child(sessions, encoded);
        for (const QString& item : names(workspace)) {
            const QString path = child(workspace, item);
            const std::optional<AgentActivityFiles::Attributes> attributes =
                AgentActivityFiles::attributes(path);
            if (!attributes)
                continue;
            index.insert(path, SessionLogEntry{kGrokBuild, *folder, std::nullopt, attributes->size,
                                               attributes->modifiedAt(), std::nullopt});
        }
    }
}

void SessionLogIndexer::indexCursor(SessionLogIndex& index) const {
    const QList<CursorAgentProvider::ConversationFolder> conversations =
        CursorAgentProvider::recentConversationFolders(cursorDatabasePath(), cursorConversationLimit);
    for (const CursorAgentProvider::ConversationFolder& conversation : conversations) {
        index.insert(QStringLiteral("cursor:") + conversation.id,
                     SessionLogEntry{kCursor, conversation.folder, std::nullopt, 0, conversation.updatedAt,
                                     cleanTitle(conversation.title)});
    }
}

SessionLogIndex SessionLogIndexer::index(const SessionLogIndex& previous) const {
    SessionLogIndex result;
    result.reserve(previous.size());
    indexClaudeCode(previous, result);
    indexCodex(previous, result);
    indexGrokBuild(result);
    indexCursor(result);
    return result;
}

} // namespace tallix
