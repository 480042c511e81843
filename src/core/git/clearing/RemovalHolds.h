#pragma once
// What the removals of this process are working on in a pending removals file, and what every
// other Tallix sees of it. The one rule: an entry this process holds is marked, from its first
// write on, by an flock on a lock file of its own beside the notes file, taken under the
// file's lock and let go with the last hold or with the process, however it ends; another
// process settles, moves back, sweeps and lists only entries nothing marks. So no folder is
// deleted or put back by two removals at once, and none still being deleted is listed as
// left behind.
//
// A hold is taken or let go without waiting on any disk (the main thread may do it); making
// and checking marks happens under the file's lock, on the pool.
#include "core/git/clearing/PendingRemovals.h"

#include <QList>
#include <QString>

namespace tallix::RemovalHolds {

// The lock file that shows path held to the other processes.
QString markFile(const QString& file, const QString& path);

// A removal of this process works on path, until release; several may.
void hold(const QString& file, const QString& path);
void release(const QString& file, const QString& path);
// Whether a removal of this process holds path, or its put-off run reserved it.
bool holds(const QString& file, const QString& path);

// Under the file's lock. Shows a path this process holds as held to the others; false when
// another live Tallix holds it (or its mark cannot be made).
bool mark(const QString& file, const QString& path);
// Under the file's lock, once path has no entry: its mark goes too, this process's own or one
// a Tallix that ended left. One another live Tallix holds stays.
void dropMark(const QString& file, const QString& path);

// Under the file's lock: the entries nothing of this process holds and no other live Tallix
// marks, each marked now and held for the caller, or, when reserving, reserved for this
// process's put-off run. forRun: the run takes what it reserved too.
QList<PendingRemovals::Entry> takeFree(const QString& file, const QList<PendingRemovals::Entry>& entries,
                                       bool forRun, bool reserving);

// A run asked for and not started yet takes every entry nothing holds when it starts: until
// then nothing of the file is listed as left behind.
void putOffRunAsked(const QString& file);
void putOffRunGone(const QString& file);
bool hasPutOffRun(const QString& file);
// The put-off run has started or will not: what it reserved and did not take is let go.
void unreserve(const QString& file);

} // namespace tallix::RemovalHolds
