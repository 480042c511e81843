#pragma once
// Short texts of a row shared by the cards and the review sheets.
#include "core/git/WorkItem.h"
#include "core/git/clearing/DeletionRecord.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

namespace tallix::BranchesPresentation {

// What runs in the row: the first process that listens, " on port " and the lowest port
// of any of them, " and N more" for the other processes; without a listener up to two
// distinct names, sorted, and " and N more" names. Empty when nothing runs.
QString runningSummary(const WorkItem& item);

// A session this recent is worth a word before clearing.
inline constexpr std::chrono::seconds recentSession{259200};
// Records are offered for restoring while younger than this.
inline constexpr std::chrono::seconds restorableFor{1209600};

// What to say before the row is cleared, in this order: a session used it less than
// recentSession ago (or in the future), with how long ago; the ignored files no build
// brings back (four named, then how many more); work that is not on main yet.
QStringList cautions(const WorkItem& item, const QDateTime& now);

// Whether a restore can still bring the record back: with a tip, a deleted branch or a folder,
// and deleted less than restorableFor before now, or with a restore that could not be finished.
bool isRestorable(const DeletionRecord& record, const QDateTime& now);
// Those records, in the given order.
QList<DeletionRecord> restorable(const QList<DeletionRecord>& records, const QDateTime& now);

} // namespace tallix::BranchesPresentation
