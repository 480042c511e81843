#include "core/files/SQLiteFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <ostream>

using namespace tallix;

namespace {

// What stands beside the database under one of the names SQLite opens on the first read.
enum class SidecarKind { regular, fifo, link, folder };

struct SidecarCase {
    const char* suffix;
    SidecarKind kind;
    bool opens;
};

void PrintTo(const SidecarCase& c, std::ostream* out) {
    static const char* const kinds[] = {"regular", "fifo", "link", "folder"};
    *out << c.suffix << " as " << kinds[int(c.kind)];
}

// A database in rollback-journal mode with one row, so a read would look for a hot journal.
void writeSQLiteDatabase(const QString& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const int status =
        sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(status, SQLITE_OK);
}

void makeSidecar(const QString& path, SidecarKind kind, const QString& elsewhere) {
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case SidecarKind::regular: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        break;
    }
    case SidecarKind::fifo:
        ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
        break;
    case SidecarKind::link: {
        QFile target(elsewhere);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(elsewhere, path));
        break;
    }
    case SidecarKind::folder:
        ASSERT_TRUE(QDir().mkdir(path));
        break;
    }
}

class SQLiteFileSidecarTest : public testing::TestWithParam<SidecarCase> {};

// A FIFO beside the database blocks SQLite's first read for good, so the open is refused
// before SQLite sees the path: no connection comes back at all.
TEST_P(SQLiteFileSidecarTest, RefusesAnythingButARegularFileBesideTheDatabase) {
    const SidecarCase c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("state.vscdb"));
    ASSERT_NO_FATAL_FAILURE(writeSQLiteDatabase(path));
    ASSERT_NO_FATAL_FAILURE(
        makeSidecar(path + QLatin1StringView(c.suffix), c.kind, dir.filePath(QStringLiteral("elsewhere"))));

    sqlite3* db = nullptr;
    SQLiteFile::Identity identity;
    const int status = SQLiteFile::open(path, QFile::encodeName(path), SQLITE_OPEN_READONLY, &db, &identity);
    EXPECT_EQ(identity.kind, SQLiteFile::Kind::regular) << "the database itself is fine";
    if (c.opens) {
        EXPECT_EQ(status, SQLITE_OK);
        EXPECT_NE(db, nullptr);
    } else {
        EXPECT_EQ(status, SQLITE_CANTOPEN);
        EXPECT_EQ(db, nullptr) << "SQLite was handed the path";
    }
    sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(Sidecars, SQLiteFileSidecarTest,
                         testing::Values(SidecarCase{"-journal", SidecarKind::regular, true},
                                         SidecarCase{"-journal", SidecarKind::fifo, false},
                                         SidecarCase{"-journal", SidecarKind::link, false},
                                         SidecarCase{"-journal", SidecarKind::folder, false},
                                         SidecarCase{"-wal", SidecarKind::regular, true},
                                         SidecarCase{"-wal", SidecarKind::fifo, false},
                                         SidecarCase{"-wal", SidecarKind::link, false},
                                         SidecarCase{"-shm", SidecarKind::regular, true},
                                         SidecarCase{"-shm", SidecarKind::fifo, false},
                                         SidecarCase{"-shm", SidecarKind::link, false}));

// SQLite names the files beside a linked database after the file the link leads to.
TEST(SQLiteFileTest, LooksBesideTheFileALinkLeadsTo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString real = dir.filePath(QStringLiteral("real/state.vscdb"));
    const QString link = dir.filePath(QStringLiteral("state.vscdb"));
    ASSERT_NO_FATAL_FAILURE(writeSQLiteDatabase(real));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_EQ(::mkfifo(QFile::encodeName(real + QStringLiteral("-journal")).constData(), 0600), 0);

    sqlite3* db = nullptr;
    EXPECT_EQ(SQLiteFile::open(link, QFile::encodeName(link), SQLITE_OPEN_READONLY, &db), SQLITE_CANTOPEN);
    EXPECT_EQ(db, nullptr);
    sqlite3_close(db);
}

TEST(SQLiteFileTest, OpensADatabaseWithNothingBesideIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("state.vscdb"));
    ASSERT_NO_FATAL_FAILURE(writeSQLiteDatabase(path));
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLiteFile::open(path, QFile::encodeName(path), SQLITE_OPEN_READONLY, &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "SELECT x FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

} // namespace
