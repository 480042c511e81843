#include "core/cursor/CursorStateDatabase.h"
#include "core/tools/LocalToolUsageError.h"

#include "CursorTestSupport.h"
#include "support/AwaitTask.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tallix;
using namespace tallix::test;
using Storage = SQLiteConnection::Storage;

namespace {

const LocalToolUsageError invalidResponse(LocalToolUsageError::Case::invalidResponse);

struct Read {
    std::optional<CursorSession> session;
    std::optional<LocalToolUsageError> error;
};

Read read(const QString& path) {
    Read result;
    try {
        result.session = CursorStateDatabase(path).readSession();
    } catch (const LocalToolUsageError& e) {
        result.error = e;
    }
    return result;
}

class CursorStateDatabaseTest : public ::testing::Test {
  protected:
    QString path(const QString& relative = "User/globalStorage/state.vscdb") const {
        return m_folder.filePath(relative);
    }
    QTemporaryDir m_folder;
};

} // namespace

TEST_F(CursorStateDatabaseTest, ReadsTheTokenHoweverItIsStored) {
    struct Row {
        const char* name;
        std::optional<QByteArray> stored;
        Storage storage;
        std::optional<QString> token; // nothing: signed out
    };
    const Row rows[] = {
        {"text", "abc.def.ghi", Storage::text, "abc.def.ghi"},
        {"blob", "abc.def.ghi", Storage::blob, "abc.def.ghi"},
        {"in quotes", "\"abc.def.ghi\"", Storage::text, "abc.def.ghi"},
        {"with a line end", "abc.def.ghi\n", Storage::text, "abc.def.ghi"},
        {"quoted blob with spaces and CRLF", "  \"abc\"\r\n", Storage::blob, "abc"},
        {"NULL", "abc", Storage::null, std::nullopt},
        {"empty", "", Storage::text, std::nullopt},
        {"only quotes", "\"\"", Storage::text, std::nullopt},
        {"no row", std::nullopt, Storage::text, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const QString file = folder.filePath("state.vscdb");
        makeStateDatabase(file, row.stored, row.storage);
        const Read result = read(file);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.session ? std::optional(result.session->accessToken) : std::nullopt, row.token);
    }
}

TEST_F(CursorStateDatabaseTest, NoFileIsSignedOutAndAnUnreadableDatabaseFails) {
    EXPECT_FALSE(read(path()).session);
    EXPECT_FALSE(read(path()).error);

    // No ItemTable.
    {
        SQLiteConnection db(path("empty.vscdb"));
        db.exec("CREATE TABLE other (key TEXT)");
    }
    EXPECT_EQ(read(path("empty.vscdb")).error, invalidResponse);

    // Not a database at all.
    QFile garbage(path("garbage.vscdb"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();
    EXPECT_EQ(read(path("garbage.vscdb")).error, invalidResponse);

    // A folder where the file should be.
    QDir().mkpath(path("folder.vscdb"));
    EXPECT_EQ(read(path("folder.vscdb")).error, invalidResponse);

    // A FIFO nobody writes to, and a link to one: opening would wait for a writer for good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.vscdb")).constData(), 0600), 0);
    EXPECT_EQ(read(path("fifo.vscdb")).error, invalidResponse);
    ASSERT_TRUE(QFile::link(path("fifo.vscdb"), path("to-fifo.vscdb")));
    EXPECT_EQ(read(path("to-fifo.vscdb")).error, invalidResponse);
}

TEST_F(CursorStateDatabaseTest, FolderNamesThatMeanSomethingInAURIAreReadAsTheyAre) {
    // Each folder name, left unencoded, would cut the path or decode to another one.
    for (const QString folder : {"with space", "hash#tag", "what?mode=rw", "per%20cent", "caf\u00e9", "%"}) {
        SCOPED_TRACE(folder.toStdString());
        const QString file = path(folder + "/state.vscdb");
        makeStateDatabase(file, QByteArray("token-in-" + folder.toUtf8()));
        const Read result = read(file);
        ASSERT_FALSE(result.error);
        ASSERT_TRUE(result.session);
        EXPECT_EQ(result.session->accessToken, "token-in-" + folder);
    }
}

TEST_F(CursorStateDatabaseTest, ExpiryComesFromTheTokensClaims) {
    struct Row {
        const char* name;
        QString token;
        std::optional<QDateTime> expiresAt;
    };
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
    const Row rows[] = {
        {"number", tokenWithClaims(R"({"exp":1900000000,"sub":"u"})"), expiry},
        {"numeric text", tokenWithClaims(R"({"exp":"1900000000"})"), expiry},
        {"no exp", tokenWithClaims(R"({"sub":"u"})"), std::nullopt},
        {"exp not a number", tokenWithClaims(R"({"exp":true})"), std::nullopt},
        {"exp beyond any date", tokenWithClaims(R"({"exp":1e300})"), std::nullopt},
        {"claims not an object", tokenWithClaims("[1900000000]"), std::nullopt},
        {"no claims", "opaque-token", std::nullopt},
        {"claims not base64", "a.!!!.c", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir folder;
        const QString file = folder.filePath("state.vscdb");
        makeStateDatabase(file, row.token.toUtf8());
        const Read result = read(file);
        ASSERT_TRUE(result.session);
        EXPECT_EQ(result.session->accessToken, row.token);
        EXPECT_EQ(result.session->expiresAt, row.expiresAt);
    }
}

TEST_F(CursorStateDatabaseTest, ADatabaseLockedByAWriterFailsInsteadOfWaiting) {
    makeStateDatabase(path(), QByteArray("abc"));
    SQLiteConnection writer(path());
    writer.exec("PRAGMA locking_mode = EXCLUSIVE");
    writer.exec("BEGIN EXCLUSIVE");
    writer.exec("INSERT INTO ItemTable (key, value) VALUES ('x', 'y')");
    EXPECT_EQ(read(path()).error, invalidResponse);
    writer.exec("ROLLBACK");
}

TEST_F(CursorStateDatabaseTest, AWriteAheadLogDatabaseIsReadWhileAWriterHasItOpen) {
    makeStateDatabase(path(), QByteArray("committed"));
    SQLiteConnection writer(path());
    writer.exec("PRAGMA journal_mode = WAL");
    writer.exec("INSERT INTO ItemTable (key, value) VALUES ('cursorAuth/accessToken', 'in-the-log')");
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("INSERT INTO ItemTable (key, value) VALUES ('cursorAuth/accessToken', 'uncommitted')");

    const Read result = read(path());
    ASSERT_FALSE(result.error);
    ASSERT_TRUE(result.session);
    EXPECT_EQ(result.session->accessToken, "in-the-log");
    writer.exec("ROLLBACK");
}

TEST_F(CursorStateDatabaseTest, LoadReadsOnThePool) {
    makeStateDatabase(path(), QByteArray("\"abc\""));
    const auto session = await(CursorStateDatabase(path()).load());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->accessToken, "abc");

    const auto failed = awaitOutcome(CursorStateDatabase(m_folder.path()).load());
    EXPECT_EQ(failed.errorAs<LocalToolUsageError>(), invalidResponse);
}
