#pragma once
// The deletion log on disk. Every change is made under a lock every Tallix process shares
// (a lock file beside the log): the log is read, the change applied to what it holds, and
// written whole, so two scanners, in one process or two, never drop each other's records.
// Reading alone takes no lock: the log is only ever replaced whole. Blocking; belongs on the
// pool.
#include "core/branches/DeletionLog.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tallix::DeletionLogFile {

enum class State {
    absent,     // no deletion log yet
    read,       // the log on disk is ours and holds deletions
    unreadable, // something is there that does not read as a log: set aside before writing
};

// A file bigger than this is not looked into: unreadable.
inline constexpr qint64 maximumScannedBytes = qint64(1) << 30;

struct Reading {
    State state = State::absent;
    QList<DeletionRecord> records;
    // Of a log read, the records in it that could not be (malformed, or past what a reader keeps:
    // the bound in all), which the next change sets aside on their own.
    qsizetype unreadableRecords = 0;
};

// Anything at the path that is no JSON array is unreadable; of one that is, every record that
// reads is kept, in order, up to what a reader keeps (DeletionLog::keptBytes of the bound).
Reading read(const QString& file, qint64 bound = DeletionLog::maximumFileBytes);

struct Changed {
    // What the log holds now with the changes applied, written or not; nothing when an
    // unreadable log is still in the way.
    std::optional<QList<DeletionRecord>> records;
    // Why the changes are not on disk.
    std::optional<QString> failure;
    // Where an unreadable log was moved before this write, or its records that could not be
    // read were kept.
    std::optional<QString> setAside;
    qsizetype unreadableRecords = 0; // those kept there; 0 when the whole log went

    // The records the claims among the changes took the place of, as the log held them.
    QList<DeletionRecord> claimedOver;
};

// Under the lock: reads the log, moves an unreadable one aside (never onto an earlier one), or
// keeps the records of one that could not be read in a file of their own beside it (written
// again without them then), applies the changes and writes the log when there are any, or
// always when asked (its folder made when missing). A log that would pass what its reader
// keeps is not written (DeletionLog::fitted).
Changed change(const QString& file, const QList<DeletionLog::Change>& changes, const QDateTime& now,
               bool writeAlways = false, qint64 bound = DeletionLog::maximumFileBytes);

// Why a clearing's record is not written to a log with no room for it, and what the user can do:
// how much room it needs, how many Restores or which day makes it, or moving the log aside.
QString fullFor(const QString& file, const DeletionLog::Shortage& shortage);

// Where each process keeps its mark (ProcessMark). The lock is FileLock::besideFile(file).
QString marksFolder(const QString& file);

} // namespace tallix::DeletionLogFile
