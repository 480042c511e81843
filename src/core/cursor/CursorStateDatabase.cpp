#include "core/cursor/CursorStateDatabase.h"

#include "core/async/RunOnPool.h"
#include "core/files/SQLiteFile.h"
#include "core/system/AppPaths.h"
#include "core/tools/JSONWebToken.h"
#include "core/tools/LocalToolUsageError.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>

#include <sqlite3.h>

namespace tallix {

namespace {

const QString kTokenKey = QStringLiteral("cursorAuth/accessToken");
constexpr int kBusyTimeoutMs = 200;

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

[[noreturn]] void fail() {
    throw LocalToolUsageError(LocalToolUsageError::Case::invalidResponse);
}

Database openReadOnly(const QString& path, const QByteArray& uri) {
    sqlite3* raw = nullptr;
    const int status = SQLiteFile::open(path, uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &raw);
    Database db(raw);
    if (status != SQLITE_OK || !db)
        return nullptr;
    return db;
}

// Seconds since 1970 as a date; beyond what a date holds counts as no expiry.
std::optional<QDateTime> expiryFromSeconds(double seconds) {
    const double milliseconds = std::round(seconds * 1000);
    if (!(std::fabs(milliseconds) < 9.0e18))
        return std::nullopt;
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), Qt::UTC);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

QString CursorStateDatabase::defaultPath() {
    return AppPaths::cursorApplicationSupportDirectory() + QStringLiteral("/User/globalStorage/state.vscdb");
}

QCoro::Task<std::optional<CursorSession>> CursorStateDatabase::load() const {
    co_return co_await runOnPool([database = *this] { return database.readSession(); });
}

std::optional<CursorSession> CursorStateDatabase::readSession() const {
    if (!QFileInfo::exists(m_databasePath))
        return std::nullopt;
    const std::optional<QString> token = readValue(kTokenKey);
    if (!token || token->isEmpty())
        return std::nullopt;
    CursorSession session{*token, std::nullopt};
    if (const auto payload = JSONWebToken::payload(*token); payload && payload->asObject()) {
        if (const JSONValue* exp = payload->member(QStringLiteral("exp"))) {
            if (const auto seconds = exp->lenientNumber())
                session.expiresAt = expiryFromSeconds(*seconds);
        }
    }
    return session;
}

std::optional<QString> CursorStateDatabase::readValue(const QString& key) const {
    // An unencoded "#" or "?" in a folder name would end the path inside the URI.
    const QByteArray path = QFile::encodeName(m_databasePath).toPercentEncoding("/");
    Database db = openReadOnly(m_databasePath, "file:" + path + "?mode=ro");
    if (!db)
        db = openReadOnly(m_databasePath, "file:" + path + "?immutable=1");
    if (!db)
        fail();
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

    sqlite3_stmt* raw = nullptr;
    const int prepared =
        sqlite3_prepare_v2(db.get(), "SELECT value FROM ItemTable WHERE key = ? LIMIT 1", -1, &raw, nullptr);
    const Statement statement(raw);
    if (prepared != SQLITE_OK || !statement)
        fail();
    const QByteArray keyBytes = key.toUtf8();
    if (sqlite3_bind_text(statement.get(), 1, keyBytes.constData(), int(keyBytes.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        fail();

    switch (sqlite3_step(statement.get())) {
    case SQLITE_ROW: {
        if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL)
            return std::nullopt;
        // A BLOB comes back as its bytes, read as UTF-8 like a TEXT value.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        const int length = sqlite3_column_bytes(statement.get(), 0);
        if (!text && sqlite3_errcode(db.get()) == SQLITE_NOMEM)
            fail();
        QString value = text ? QString::fromUtf8(text, length).trimmed() : QString();
        qsizetype begin = 0;
        qsizetype end = value.size();
        while (begin < end && value.at(begin) == u'"')
            ++begin;
        while (end > begin && value.at(end - 1) == u'"')
            --end;
        return value.sliced(begin, end - begin);
    }
    case SQLITE_DONE:
        return std::nullopt;
    default:
        fail();
    }
}

} // namespace tallix
