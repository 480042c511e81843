#pragma once
// The lock files ("<file>.lock") a git killed midway leaves in a repository, each of which
// stops every later git that needs that file. A lock is removed only where the note of the
// step whose git may have taken it proves it that git's: a plain file (of one link, but Tallix's
// own, whose draft may be its second name), this user's, made inside the step's window, holding
// what that git writes there, no program holding it open and no git at work anywhere in the
// repository (RunningGits); attributes read as the file system has them, never as a mount cached
// them. Anything else is the user's, or a live git's (another user's above all, whose git this one
// may not see), and stays. So does anything else beside it, but the draft a note of Tallix's own
// lock names (StepNote::Lock::draft), which goes where it is that step's. A lock is taken away
// only where the file system can put it back whole.
//
// Blocking: call it on the pool.
#include "core/git/clearing/RunningGits.h"
#include "core/git/clearing/StepNote.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tallix::LeftLocks {

// What became of one lock.
enum class Fate {
    absent,      // nothing there
    removed,     // the killed git's, and gone now
    notOurs,     // no plain file (a git's of one link), another user's, made outside the window, or
                 // holding what its git never writes there: not Tallix's to touch
    held,        // a program holds it open (users says which)
    gitAtWork,   // a git is at work in the repository (users says which)
    unchecked,   // what runs could not be read (why says it)
    replaced,    // another file took its place while it was judged: that one stays
    keptAside,   // another file took its place while it was judged and could not be put back under
                 // its name without risk of replacing one: kept under the name why gives
    failed,      // it could not be removed (why says it)
    unproven,    // it may be the killed git's, but nothing in it proves that (an empty lock of a git
                 // that took over Tallix's own change): left until it goes
    leftInPlace, // the killed git's, but the file system could not put it back whole, should a live
                 // git take it while it is removed (no hard links, no renames that replace nothing)
};
struct Judged {
    QString lock;
    Fate fate = Fate::absent;
    QList<FolderUsers::User> users;
    QString why;
};

// Who holds files open and which gits work in a repository's folders; RunningGits::look unless
// a test stands in.
using Look =
    std::function<RunningGits::Finding(const QStringList& folders, const QList<RunningGits::File>& files)>;

// Judges each lock the note names and removes those it proves its killed git's: the file
// removed is the very one judged (device, inode, time, size, links), so a lock a live git
// takes meanwhile stays. repository: the git folder the step's git ran in. In the note's order,
// each lock's draft, where one is there, right after it.
QList<Judged> settle(const StepNote& note, const QString& repository, const Look& look = RunningGits::look);

// Whether what stays may go at a later try, the note kept for it: a program or a git done by
// then, a look or a removal that works then, or a lock the user removes.
bool passing(Fate fate);

// Which lock stays in the way and what to do, in a sentence; nothing for one absent or removed.
std::optional<QString> inTheWay(const Judged& judged);

// The first of the locks that is there.
std::optional<QString> firstThere(const QStringList& locks);

// "Git is busy in this repository: <lock> exists.", with what to do.
QString busy(const QString& lock);

} // namespace tallix::LeftLocks
