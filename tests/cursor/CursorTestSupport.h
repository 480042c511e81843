#pragma once
// Cursor state databases and sign-in tokens made by the tests.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <functional>
#include <optional>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace tallix::test {

// A token whose middle part carries `claims` (JSON text); signature and header are filler.
inline QString tokenWithClaims(const QByteArray& claims) {
    const auto part = [](const QByteArray& bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part(R"({"alg":"none"})") + "." + part(claims) + ".c2ln");
}

// One open connection, closed with the object.
class SQLiteConnection {
  public:
    explicit SQLiteConnection(const QString& path) {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
                  SQLITE_OK);
    }
    ~SQLiteConnection() { sqlite3_close(m_db); }
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    void exec(const char* sql) {
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : sql);
        sqlite3_free(message);
    }

    // Stores value under key as TEXT, as a BLOB, or as NULL (no value).
    enum class Storage { text, blob, null };
    void put(const QByteArray& key, const std::optional<QByteArray>& value, Storage storage = Storage::text) {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(m_db, "INSERT INTO ItemTable (key, value) VALUES (?, ?)", -1, &statement,
                                     nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        if (!value || storage == Storage::null)
            sqlite3_bind_null(statement, 2);
        else if (storage == Storage::blob)
            sqlite3_bind_blob(statement, 2, value->constData(), int(value->size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_text(statement, 2, value->constData(), int(value->size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }

  private:
    sqlite3* m_db = nullptr;
};

// A database laid out as Cursor's, holding the token (when given) under Cursor's key.
inline void makeStateDatabase(const QString& path, const std::optional<QByteArray>& token,
                              SQLiteConnection::Storage storage = SQLiteConnection::Storage::text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    SQLiteConnection db(path);
    db.exec("CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB)");
    db.put("other/key", QByteArray("unrelated"));
    if (token)
        db.put("cursorAuth/accessToken", token, storage);
}

} // namespace tallix::test
