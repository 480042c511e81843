#pragma once
// What a branch's ref log, as git's files hold it, proves of the branch's past. Git deletes a ref's
// log with the ref, so the log of a branch made again begins with its making; a log that lost
// entries (`git reflog delete`, `expire`, a file cut short) proves nothing it no longer holds.
#include <QByteArray>
#include <QString>

namespace tallix::RefLog {

enum class Says {
    heldIt,    // an entry shows the branch at the commit asked about: it lived on since
    madeSince, // whole from the branch's making to its tip now, never at that commit: deleted
               // and made again since
    cantTell,  // no log (core.logAllRefUpdates off, a bare repository's default), a reftable, one
               // past its bound, or one with entries lost or unreadable
};

// bytes: the log's; recorded: the commit asked about; current: the branch's tip now (object names).
Says judge(const QByteArray& bytes, const QString& recorded, const QString& current);

// Blocking: the log of refs/heads/<branch> under commonDirectory, read with no link followed and
// within a bound, judged.
Says of(const QString& commonDirectory, const QString& branch, const QString& recorded,
        const QString& current);

} // namespace tallix::RefLog
