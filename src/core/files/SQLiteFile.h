#pragma once
// The one way Tallix opens an SQLite file another program owns: only once the path names a
// regular file. SQLite opens whatever is there, and opening a FIFO blocks until a writer
// comes, which may be never (and then the thread, and quitting, wait for good); a folder or
// device is no database either.
#include <QByteArray>
#include <QString>

struct sqlite3;

namespace tallix::SQLiteFile {

enum class Kind { missing, regular, other };
struct Identity {
    Kind kind = Kind::missing;
    quint64 device = 0;
    quint64 inode = 0;

    friend bool operator==(const Identity&, const Identity&) = default;
};

// What is at path now, links followed as SQLite follows them.
Identity inspect(const QString& path);

// SQLITE_OK when the journal, write-ahead log and index beside path are regular files or
// absent (a link counts as not regular), SQLITE_CANTOPEN otherwise. SQLite looks for a
// journal again at each read transaction, so a connection kept open calls this before each
// and reads in one transaction right after.
int checkSideFiles(const QString& path);

// sqlite3_open_v2 of name (the path itself, or a "file:" URI naming it) with flags, when path
// is a regular file and checkSideFiles passes; SQLITE_CANTOPEN and no connection otherwise. identity,
// when given, gets what was checked. The caller closes *db even when the open failed, as
// with SQLite.
int open(const QString& path, const QByteArray& name, int flags, sqlite3** db, Identity* identity = nullptr);

} // namespace tallix::SQLiteFile
