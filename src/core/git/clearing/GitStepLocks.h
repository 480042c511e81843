#pragma once
// The lock files git's steps that change a repository take, and what git writes into each, for
// their notes (StepNote): one place for what a step's git may leave when it is killed.
#include "core/git/clearing/StepNote.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace tallix::GitStepLocks {

// A branch's ref lock, where git writes value (an object name) when it sets the ref.
StepNote::Lock branchRef(const QString& repository, const QString& branch, const QString& value);
QString branchRefLock(const QString& repository, const QString& branch);

// `[branch "<name>"]`, as git writes a branch's section of the config.
QString branchSection(const QString& branch);

// What git's deletion of branches (name, tip) in one ref transaction takes (`git update-ref
// --stdin`): each branch's ref lock (where git writes the tip when it makes one again at once),
// and the packed refs' lock and the new packed refs git writes beside them (without those
// branches' lines).
QList<StepNote::Lock> refsDeletion(const QString& repository,
                                   const QList<std::pair<QString, QString>>& branches);

// What git's removal of the branches' settings (their config sections) takes: the config's lock,
// the config without their sections, whose lines are read now. Blocking.
StepNote::Lock settingsRemoval(const QString& repository, const QStringList& branches);

// The lock files whose presence stops git's deletion of the branch, in the order the clearing
// looks for them: those every deletion takes (the packed refs' lock and new file, the config's
// lock), then the branch's ref lock. No file is looked at.
QStringList deletionLockPaths(const QString& repository, const QString& branch);

// A branch's deletion at tip, as the clearing makes it: its ref deleted in a ref transaction, then
// its settings (SettingsRemoval, by Tallix or git). Blocking.
QList<StepNote::Lock> branchDeletion(const QString& repository, const QString& branch, const QString& tip);

} // namespace tallix::GitStepLocks
