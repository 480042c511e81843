#pragma once
// The agent source for the Cursor editor: its recently updated agent conversations
// ("composers"), read from Cursor's own state database, which is opened read-only and
// never written. One connection is kept from one refresh to the next; its statements run
// on the agent read thread, one refresh at a time, in one read transaction after the files
// SQLite opens beside the database are checked again as when it was opened.
#include "core/agents/CodexAgentProviding.h"
#include "core/async/AppError.h"
#include "core/async/Clock.h"
#include "core/async/SharedTask.h"
#include "core/files/SQLiteFile.h"
#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

struct sqlite3;

namespace tallix {

class CursorAgentProvider final : public QObject, public CodexAgentProviding {
    Q_OBJECT
  public:
    // The provider's only error: SQLite's text for the connection, or "could not open".
    class DatabaseError : public AppError {
      public:
        explicit DatabaseError(QString message) : m_message(std::move(message)) {}
        QString message() const override { return m_message; }

        friend bool operator==(const DatabaseError& a, const DatabaseError& b) {
            return a.m_message == b.m_message;
        }

      private:
        QString m_message;
    };

    // One SQL value. An absent value stands for NULL, a BLOB, text SQLite could not give,
    // or a FLOAT that no 64-bit integer holds.
    using Value = std::variant<qint64, QString>;
    using Row = QList<std::optional<Value>>;

    // One recent conversation and the workspace folder it ran in.
    struct ConversationFolder {
        QString id;
        QString folder; // absolute
        QDateTime updatedAt;
        std::optional<QString> title;

        friend bool operator==(const ConversationFolder&, const ConversationFolder&) = default;
    };

    // How long a statement waits while Cursor itself writes.
    static constexpr int busyTimeoutMs = 200;
    // Only conversations updated within this window, and at most this many, become tasks.
    static constexpr qint64 recentWindowSeconds = 3600;
    static constexpr int recentLimit = 10;

    // ~/.config/Cursor/User/globalStorage/state.vscdb
    static QString defaultDatabasePath();

    explicit CursorAgentProvider(QString databasePath = defaultDatabasePath(),
                                 std::shared_ptr<Clock> clock = Clock::live(), QObject* parent = nullptr);
    ~CursorAgentProvider() override;

    // The composers updated within the last hour that are neither archived nor a
    // subagent's, newest first, at most ten. No database file gives no tasks. Throws
    // DatabaseError when the database cannot be opened or read; the connection is then
    // closed and the next refresh opens it afresh. A refresh called while one runs joins it.
    QCoro::Task<QList<CodexAgentTask>> refresh() override;
    // Closes the kept connection; one a refresh is using is closed when that refresh ends.
    QCoro::Task<void> stop() override;

    // The newest non-subagent conversations (archived ones included) with an absolute
    // workspace folder, at most limit, newest first. Uses a connection of its own, opened
    // and closed within the call; never fails: an unreadable database gives none. Blocks:
    // call it on the thread pool.
    static QList<ConversationFolder> recentConversationFolders(const QString& databasePath, int limit);

    // The header's draft target folder, else its "workspaceFolderPath"; not checked to be
    // absolute.
    static std::optional<QString> workspacePath(const JSONValue& header);
    // The last component of the workspace path; "Cursor" when there is none.
    static QString workspaceName(const JSONValue& header);

  private:
    struct CloseConnection {
        void operator()(sqlite3* connection) const;
    };
    using Connection = std::unique_ptr<sqlite3, CloseConnection>;

    // What one refresh carries to the pool and back.
    struct Outcome {
        QList<CodexAgentTask> tasks;
        std::exception_ptr error;
        Connection connection;     // empty when closed
        SQLiteFile::Identity file; // what connection was opened on
    };

    QCoro::Task<QList<CodexAgentTask>> performRefresh();
    static Outcome read(Connection connection, SQLiteFile::Identity opened, const QString& databasePath,
                        const QDateTime& now);
    static Connection open(const QString& databasePath, SQLiteFile::Identity* identity = nullptr);
    static QList<CodexAgentTask> tasks(sqlite3* connection, const QDateTime& now);
    static QList<Row> query(sqlite3* connection, const char* sql, const QList<Value>& bindings);

    QString m_databasePath;
    std::shared_ptr<Clock> m_clock;
    Connection m_database; // empty while a refresh holds it on the pool
    SQLiteFile::Identity m_databaseFile;
    JoinableTask<QList<CodexAgentTask>> m_refreshing;
    // Bumped by stop(): a refresh it interrupted closes its connection instead of handing
    // it back.
    quint64 m_stopCount = 0;
};

} // namespace tallix
