#pragma once
// A mark each Tallix process holds for as long as it runs: a lock on a file of its own in a
// folder every process shares. What a process leaves on disk while it works (a record under
// way) names its mark, and another process leaves that alone while the mark is held: a pid
// can be reused, a lock cannot outlive its process, however it ends. Blocking; belongs on
// the pool.
#include <QString>
#include <QUuid>

#include <optional>

namespace tallix::ProcessMark {

// This process's mark in folder (made 0700 in a folder that must exist), taken at the first
// call for that folder and held until the process ends; the marks of processes that ended,
// and those they were still making, are removed then. Both happen under the folder's lock
// (FileLock::besideFile(folder)). Nothing when it could not be made (or another Tallix held
// that lock for the whole wait): the next call tries again.
std::optional<QUuid> own(const QString& folder);

// Whether the process whose mark this is still runs.
bool isLive(const QString& folder, const QUuid& mark);

// At a start: the marks of processes that ended, and those they were still making, go from
// folder, once per process, under the folder's lock taken without waiting. While folder holds
// no mark no lock is taken; while another process holds the lock they are left to a later call.
void removeEndedOnce(const QString& folder);

} // namespace tallix::ProcessMark
