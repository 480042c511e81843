#pragma once
// A Cursor state database built by a test: the conversation headers and the key-value
// table Cursor keeps conversation data in, filled row by row.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace tallix::test {

class CursorTestDatabase {
  public:
    // lastUpdatedAt has no declared type, so a test can store floats and text in it.
    explicit CursorTestDatabase(QString path, bool withTables = true) : m_path(std::move(path)) {
        QDir().mkpath(QFileInfo(m_path).path());
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
        if (withTables) {
            exec("CREATE TABLE composerHeaders (composerId TEXT PRIMARY KEY, lastUpdatedAt, value TEXT, "
                 "isArchived INTEGER NOT NULL DEFAULT 0, isSubagent INTEGER NOT NULL DEFAULT 0)");
            exec("CREATE TABLE cursorDiskKV (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB)");
        }
    }
    ~CursorTestDatabase() { sqlite3_close(m_db); }
    CursorTestDatabase(const CursorTestDatabase&) = delete;
    CursorTestDatabase& operator=(const CursorTestDatabase&) = delete;

    const QString& path() const { return m_path; }

    void exec(const QByteArray& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << " in " << sql.constData();
        sqlite3_free(error);
    }

    // lastUpdatedAt is an SQL literal ("1790000000000", "1.5e12", "'text'"); a header of
    // "NULL" stores no header.
    void composer(const QString& id, const QByteArray& lastUpdatedAt, const QByteArray& header,
                  bool archived = false, bool subagent = false) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray sql = "INSERT INTO composerHeaders VALUES (?, " + lastUpdatedAt + ", ?, ?, ?)";
        ASSERT_EQ(sqlite3_prepare_v2(m_db, sql.constData(), -1, &statement, nullptr), SQLITE_OK);
        const QByteArray idBytes = id.toUtf8();
        sqlite3_bind_text(statement, 1, idBytes.constData(), int(idBytes.size()), SQLITE_TRANSIENT);
        if (header != "NULL")
            sqlite3_bind_text(statement, 2, header.constData(), int(header.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 3, archived ? 1 : 0);
        sqlite3_bind_int(statement, 4, subagent ? 1 : 0);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(m_db);
        sqlite3_finalize(statement);
    }

    void composer(const QString& id, const QDateTime& updatedAt, const QByteArray& header,
                  bool archived = false, bool subagent = false) {
        composer(id, QByteArray::number(updatedAt.toMSecsSinceEpoch()), header, archived, subagent);
    }

    void composerData(const QString& id, const QByteArray& json) {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db, "INSERT INTO cursorDiskKV VALUES (?, ?)", -1, &statement, nullptr),
                  SQLITE_OK);
        const QByteArray key = ("composerData:" + id).toUtf8();
        sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, json.constData(), int(json.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(m_db);
        sqlite3_finalize(statement);
    }

  private:
    QString m_path;
    sqlite3* m_db = nullptr;
};

// A header with the given name and workspace folder; either may be left out.
inline QByteArray cursorHeader(const std::optional<QString>& name, const std::optional<QString>& folder = {},
                               bool blocking = false) {
    QByteArray json = "{";
    if (name)
        json += "\"name\":\"" + name->toUtf8() + "\",";
    if (folder)
        json += R"("draftTarget":{"environment":{"uri":{"fsPath":")" + folder->toUtf8() + "\"}}},";
    json += blocking ? "\"hasBlockingPendingActions\":true}" : "\"hasBlockingPendingActions\":false}";
    return json;
}

} // namespace tallix::test
