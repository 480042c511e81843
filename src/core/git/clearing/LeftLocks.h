#pragma once
// The lock files ("<file>.lock") a git killed midway leaves in a repository, each of which
// stops every later git that needs that file. Only a lock Tallix's own killed git left is
// removed: one a step noted it may take, made while that step could run, that nothing running
// uses; a lock the user's own git left, or a live git took, is never touched.
//
// Blocking: call it on the pool.
#include "core/git/folderusers/FolderUsers.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tallix::LeftLocks {

// The time a file made from now on is stamped with at least (the file system's coarse clock,
// to the millisecond below).
QDateTime stampNow();

// When a step's git may have made its locks; none for a step noted by no record (a record of
// an earlier build), whose locks Tallix's git alone could have made.
struct Window {
    QDateTime from;
    QDateTime until;
};

// What became of one lock.
enum class Fate {
    absent,    // nothing there
    removed,   // the killed git's, and gone now
    notOurs,   // made outside the window, or no plain file: not Tallix's to touch
    held,      // something running uses the lock's folder (users says what)
    unchecked, // what uses the lock's folder could not be read (why says it)
    replaced,  // another file took its place while it was judged: that one stays
    failed,    // it could not be removed (why says it)
};
struct Judged {
    QString lock;
    Fate fate = Fate::absent;
    QList<FolderUsers::User> users;
    QString why;
};

// Who uses a folder; FolderUsers::find unless a test stands in.
using Users = std::function<FolderUsers::Finding(const QString& folder)>;

// Judges each lock and removes those the window says a killed git left, when nothing running
// uses their folder: the file removed is the very one judged (device, inode, time), so a lock a
// live git takes meanwhile stays. In the order given.
QList<Judged> remove(
    const QStringList& locks, const std::optional<Window>& window,
    const Users& users = [](const QString& folder) { return FolderUsers::find(folder); });

// The locks at the top of a git folder, by path; why when the folder can't be listed.
std::optional<QStringList> in(const QString& gitFolder, QString* why);

// The first of the locks that is there.
std::optional<QString> firstThere(const QStringList& locks);

// "Git is busy in this repository: <lock> exists."
QString busy(const QString& lock);

} // namespace tallix::LeftLocks
