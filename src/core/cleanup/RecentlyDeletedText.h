#pragma once
// The recovery block's texts: the way back to the cleanup sheet while a run or its result
// is there, the folders cleanups could not delete whole, and the fold-out list of the records
// still restorable.
#include "core/cleanup/CleanupState.h"
#include "core/git/clearing/DeletionRecord.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tallix::RecentlyDeletedText {

// "Show Cleanup Progress…" while a run is under way, "View Cleanup Result…" while its result
// waits, else none.
std::optional<QString> topButton(const CleanupState& state);
// The folders cleanups could not delete whole, but those the waiting result offers itself.
QStringList leftovers(const CleanupState& state);
// "Recently Deleted (3)", or "Recently Deleted" with nothing to restore.
QString label(qsizetype restorable);
// "app · 2 hours ago".
QString caption(const DeletionRecord& record, const QDateTime& now);
// "Restore fix-login".
QString restoreName(const DeletionRecord& record);
// Under a record whose restore could not be finished: "Its restore isn't finished. " and why.
std::optional<QString> unfinished(const DeletionRecord& record);
// Under a record of a worktree whose own settings the clearing could not keep: "Tallix
// couldn't keep its config.worktree, so Restore doesn't bring it back."
std::optional<QString> notBroughtBack(const DeletionRecord& record);
// Above the list when the deletion log could not be read: "Tallix couldn't read its record of
// cleared rows, so they can't be restored here. The file is kept at <path>."; when some of its
// records could not: "Tallix couldn't read one of its records of cleared rows, so that row can't
// be restored here. The record is kept at <path>." (or "2 of its records", "those rows").
std::optional<QString> unreadableLog(const CleanupState& state);

extern const QString empty;

} // namespace tallix::RecentlyDeletedText
