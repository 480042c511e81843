#include "core/agents/CursorAgentProvider.h"

#include "core/agents/AgentPaths.h"
#include "core/agents/AgentReadThread.h"
#include "core/agents/CodexAgentSessionDecoder.h"
#include "core/agents/CursorComposerState.h"
#include "core/files/SQLiteFile.h"
#include "core/system/AppPaths.h"

#include <QFile>
#include <QPointer>

#include <cmath>

#include <sqlite3.h>

namespace tallix {

namespace {

const QString kCursorDefaultTitle = QStringLiteral("Cursor agent");
const QString kCursorWorkspace = QStringLiteral("Cursor");
const QString kComposerDataPrefix = QStringLiteral("composerData:");
const QString kCursorCouldNotOpen = QStringLiteral("could not open");

constexpr const char* kRecentComposers = "SELECT composerId, lastUpdatedAt, value FROM composerHeaders\n"
                                         "WHERE isArchived = 0 AND isSubagent = 0 AND lastUpdatedAt >= ?\n"
                                         "ORDER BY lastUpdatedAt DESC LIMIT 10";
constexpr const char* kComposerState = "SELECT json_extract(value, '$.status'), "
                                       "json_array_length(json_extract(value, '$.generatingBubbleIds'))\n"
                                       "FROM cursorDiskKV WHERE key = ?";
constexpr const char* kConversationFolders = "SELECT composerId, lastUpdatedAt, value FROM composerHeaders\n"
                                             "WHERE isSubagent = 0 ORDER BY lastUpdatedAt DESC LIMIT ?";

// 2^63 is an exact double; everything from it on, and below -2^63, fits no 64-bit integer.
constexpr double kTwoTo63 = 9223372036854775808.0;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

QString errorMessage(sqlite3* connection) {
    return QString::fromUtf8(sqlite3_errmsg(connection));
}

// A cast of a value no integer holds is undefined; such a value reads as absent.
std::optional<qint64> truncatedInteger(double value) {
    if (!std::isfinite(value) || value < -kTwoTo63 || value >= kTwoTo63)
        return std::nullopt;
    return qint64(value);
}

// The row's column as an integer or as text; nullptr for another kind or no such column.
const qint64* integerAt(const CursorAgentProvider::Row& row, qsizetype column) {
    return column < row.size() && row[column] ? std::get_if<qint64>(&*row[column]) : nullptr;
}

const QString* textAt(const CursorAgentProvider::Row& row, qsizetype column) {
    return column < row.size() && row[column] ? std::get_if<QString>(&*row[column]) : nullptr;
}

// The header's "name", trimmed; none when missing, not text or blank.
std::optional<QString> headerName(const JSONValue& header) {
    const JSONValue* name = header.member(QStringLiteral("name"));
    const QString* text = name ? name->asString() : nullptr;
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

JSONValue parsedHeader(const QString* text) {
    if (!text)
        return JSONValue();
    return JSONValue::parse(text->toUtf8()).value_or(JSONValue());
}

} // namespace

void CursorAgentProvider::CloseConnection::operator()(sqlite3* connection) const {
    sqlite3_close_v2(connection);
}

QString CursorAgentProvider::defaultDatabasePath() {
    return AppPaths::cursorApplicationSupportDirectory() + QStringLiteral("/User/globalStorage/state.vscdb");
}

CursorAgentProvider::CursorAgentProvider(QString databasePath, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_databasePath(std::move(databasePath)),
      m_clock(clock ? std::move(clock) : Clock::live()) {}

CursorAgentProvider::~CursorAgentProvider() = default;

std::optional<QString> CursorAgentProvider::workspacePath(const JSONValue& header) {
    if (!header.asObject())
        return std::nullopt;
    const JSONValue* level = &header;
    for (const char* key : {"draftTarget", "environment", "uri", "fsPath"}) {
        level = level->asObject() ? level->member(QString::fromLatin1(key)) : nullptr;
        if (!level)
            break;
    }
    if (level && level->asString())
        return *level->asString();
    if (const JSONValue* folder = header.member(QStringLiteral("workspaceFolderPath"));
        folder && folder->asString())
        return *folder->asString();
    return std::nullopt;
}

QString CursorAgentProvider::workspaceName(const JSONValue& header) {
    const std::optional<QString> path = workspacePath(header);
    const QString name = path ? AgentPaths::lastComponent(*path) : QString();
    return name.isEmpty() ? kCursorWorkspace : name;
}

CursorAgentProvider::Connection CursorAgentProvider::open(const QString& databasePath,
                                                          SQLiteFile::Identity* identity) {
    // Not a URI: the path is taken as it is. No mutex: one refresh at a time uses it.
    sqlite3* raw = nullptr;
    const int status = SQLiteFile::open(databasePath, QFile::encodeName(databasePath),
                                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, &raw, identity);
    Connection connection(raw);
    if (status != SQLITE_OK) {
        throw DatabaseError(connection ? errorMessage(connection.get()) : kCursorCouldNotOpen);
    }
    if (!connection)
        throw DatabaseError(kCursorCouldNotOpen);
    sqlite3_busy_timeout(connection.get(), busyTimeoutMs);
    return connection;
}

QList<CursorAgentProvider::Row> CursorAgentProvider::query(sqlite3* connection, const char* sql,
                                                           const QList<Value>& bindings) {
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(connection, sql, -1, &raw, nullptr);
    const Statement statement(raw);
    if (prepared != SQLITE_OK || !statement)
        throw DatabaseError(errorMessage(connection));
    for (int i = 0; i < bindings.size(); ++i) {
        int bound = SQLITE_OK;
        if (const qint64* integer = std::get_if<qint64>(&bindings[i])) {
            bound = sqlite3_bind_int64(statement.get(), i + 1, *integer);
        } else {
            const QByteArray text = std::get<QString>(bindings[i]).toUtf8();
            bound = sqlite3_bind_text64(statement.get(), i + 1, text.constData(), sqlite3_uint64(text.size()),
                                        SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (bound != SQLITE_OK)
            throw DatabaseError(errorMessage(connection));
    }

    QList<Row> rows;
    for (;;) {
        const int stepped = sqlite3_step(statement.get());
        if (stepped == SQLITE_DONE)
            return rows;
        if (stepped != SQLITE_ROW)
            throw DatabaseError(errorMessage(connection));
        const int columns = sqlite3_column_count(statement.get());
        Row row;
        row.reserve(columns);
        for (int column = 0; column < columns; ++column) {
            switch (sqlite3_column_type(statement.get(), column)) {
            case SQLITE_INTEGER:
                row.append(Value(qint64(sqlite3_column_int64(statement.get(), column))));
                break;
            case SQLITE_FLOAT: {
                const std::optional<qint64> integer =
                    truncatedInteger(sqlite3_column_double(statement.get(), column));
                row.append(integer ? std::optional<Value>(Value(*integer)) : std::nullopt);
                break;
            }
            case SQLITE_TEXT: {
                const auto* text =
                    reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
                const int length = sqlite3_column_bytes(statement.get(), column);
                row.append(text ? std::optional<Value>(Value(QString::fromUtf8(text, length)))
                                : std::nullopt);
                break;
            }
            default: // BLOB, NULL
                row.append(std::nullopt);
                break;
            }
        }
        rows.append(std::move(row));
    }
}

QList<CodexAgentTask> CursorAgentProvider::tasks(sqlite3* connection, const QDateTime& now) {
    const qint64 cutoff = now.toMSecsSinceEpoch() - recentWindowSeconds * 1000;
    // One read transaction: SQLite looks for a journal once, at its first read, right after
    // the side files were checked.
    query(connection, "BEGIN", {});
    const QList<Row> rows = query(connection, kRecentComposers, {Value(cutoff)});

    QList<CodexAgentTask> result;
    for (const Row& row : rows) {
        const QString* composerId = textAt(row, 0);
        const qint64* lastUpdatedAt = integerAt(row, 1);
        if (!composerId || !lastUpdatedAt)
            continue;
        const JSONValue header = parsedHeader(textAt(row, 2));

        const QList<Row> state =
            query(connection, kComposerState, {Value(kComposerDataPrefix + *composerId)});
        std::optional<QString> status;
        qint64 generatingCount = 0;
        if (!state.isEmpty()) {
            if (const QString* text = textAt(state.first(), 0))
                status = *text;
            if (const qint64* count = integerAt(state.first(), 1))
                generatingCount = *count;
        }
        const JSONValue* blockingMember = header.member(QStringLiteral("hasBlockingPendingActions"));
        const bool blocking = blockingMember && blockingMember->asBool().value_or(false);

        CodexAgentTask task;
        task.id = *composerId;
        task.title = headerName(header).value_or(kCursorDefaultTitle);
        task.workspaceName = workspaceName(header);
        task.updatedAt = QDateTime::fromMSecsSinceEpoch(*lastUpdatedAt, Qt::UTC);
        task.phase = CodexAgentSessionDecoder::applyingAge(
            CursorComposerState::phase(status, generatingCount, blocking), task.updatedAt, now);
        task.toolID = AIToolID::cursor();
        task.folder = workspacePath(header);
        result.append(std::move(task));
    }
    // A failure above leaves the transaction open, but then the connection is closed.
    query(connection, "COMMIT", {});
    return result;
}

CursorAgentProvider::Outcome CursorAgentProvider::read(Connection connection, SQLiteFile::Identity opened,
                                                       const QString& databasePath, const QDateTime& now) {
    Outcome outcome;
    const SQLiteFile::Identity current = SQLiteFile::inspect(databasePath);
    switch (current.kind) {
    case SQLiteFile::Kind::missing:
        // Not an error: Cursor is not installed, or its data was removed.
        return outcome;
    case SQLiteFile::Kind::other:
        // Opening a FIFO would hang the pool thread; a folder or device is no database.
        outcome.error = std::make_exception_ptr(DatabaseError(kCursorCouldNotOpen));
        return outcome;
    case SQLiteFile::Kind::regular:
        break;
    }
    // A file written anew in its place (Cursor replacing its database) is another database.
    if (connection && current != opened)
        connection.reset();
    try {
        if (!connection)
            connection = open(databasePath, &opened);
        else if (SQLiteFile::checkSideFiles(databasePath) != SQLITE_OK)
            throw DatabaseError(kCursorCouldNotOpen);
        outcome.tasks = tasks(connection.get(), now);
        outcome.connection = std::move(connection);
        outcome.file = opened;
    } catch (const DatabaseError&) {
        // Closed, so that the next refresh starts afresh.
        outcome.error = std::current_exception();
    }
    return outcome;
}

QCoro::Task<QList<CodexAgentTask>> CursorAgentProvider::refresh() {
    return m_refreshing.join([this] { return performRefresh(); });
}

QCoro::Task<QList<CodexAgentTask>> CursorAgentProvider::performRefresh() {
    QPointer<CursorAgentProvider> self(this);
    const quint64 stopCount = m_stopCount;
    const QDateTime now = m_clock->now();
    // The connection goes with the job and comes back with it, so stop() never closes it
    // under a running statement.
    Outcome outcome = co_await AgentReadThread::run(
        [connection = std::move(m_database), opened = m_databaseFile, path = m_databasePath, now]() mutable {
            return read(std::move(connection), opened, path, now);
        });
    if (self && stopCount == m_stopCount) {
        m_database = std::move(outcome.connection);
        m_databaseFile = outcome.file;
    } else if (outcome.connection)
        co_await AgentReadThread::run(
            [connection = std::move(outcome.connection)]() mutable { connection.reset(); });
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.tasks);
}

QCoro::Task<void> CursorAgentProvider::stop() {
    ++m_stopCount;
    // A refresh after this one starts afresh instead of joining one whose connection is dropped.
    m_refreshing = {};
    if (m_database)
        co_await AgentReadThread::run([connection = std::move(m_database)]() mutable { connection.reset(); });
}

QList<CursorAgentProvider::ConversationFolder>
CursorAgentProvider::recentConversationFolders(const QString& databasePath, int limit) {
    if (SQLiteFile::inspect(databasePath).kind != SQLiteFile::Kind::regular)
        return {};
    QList<Row> rows;
    try {
        const Connection connection = open(databasePath);
        rows = query(connection.get(), kConversationFolders, {Value(qint64(limit))});
    } catch (const DatabaseError&) {
        return {};
    }

    QList<ConversationFolder> result;
    for (const Row& row : rows) {
        const QString* composerId = textAt(row, 0);
        const qint64* lastUpdatedAt = integerAt(row, 1);
        const QString* value = textAt(row, 2);
        if (!composerId || !lastUpdatedAt || !value)
            continue;
        const std::optional<JSONValue> header = JSONValue::parse(value->toUtf8());
        if (!header)
            continue;
        const std::optional<QString> folder = workspacePath(*header);
        if (!folder || !folder->startsWith(u'/'))
            continue;
        result.append(ConversationFolder{*composerId, *folder,
                                         QDateTime::fromMSecsSinceEpoch(*lastUpdatedAt, Qt::UTC),
                                         headerName(*header)});
    }
    return result;
}

} // namespace tallix
