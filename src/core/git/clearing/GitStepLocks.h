#pragma once
// The lock files git's steps that change a repository take, and what git writes into each, for
// their notes (StepNote): one place for what a step's git may leave when it is killed.
#include "core/git/clearing/StepNote.h"

#include <QList>
#include <QString>

namespace tallix::GitStepLocks {

// A branch's ref lock, where git writes value (an object name) when it sets the ref.
StepNote::Lock branchRef(const QString& repository, const QString& branch, const QString& value);
QString branchRefLock(const QString& repository, const QString& branch);

// `[branch "<name>"]`, as git writes a branch's section of the config.
QString branchSection(const QString& branch);

// What git's deletion of a branch at tip takes (`git branch -D`, or a ref transaction that
// deletes it): its ref's lock, the packed refs' lock and the new packed refs it writes beside
// them (without the branch's line), and, where the deletion drops the branch's settings too,
// the config's lock (the config without the branch's section, whose lines are read now).
// Blocking.
QList<StepNote::Lock> branchDeletion(const QString& repository, const QString& branch, const QString& tip,
                                     bool dropsSettings);

} // namespace tallix::GitStepLocks
