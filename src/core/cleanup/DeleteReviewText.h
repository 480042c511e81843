#pragma once
// The texts of the delete review of rows chosen one at a time from their cards.
#include "core/git/WorkItem.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

namespace tallix::DeleteReviewText {

// The rows nothing speaks against at now: a row with any caution starts unticked.
QSet<QString> startTicks(const QList<WorkItem>& items, const QDateTime& now);
// "Delete this?" for exactly one requested row, else "Delete these 5 items?".
QString title(qsizetype requested);
// "Delete 3 Items" for two or more chosen rows, else "Delete".
QString deleteButton(qsizetype chosen);
// "Removes the folder and the local branch, freeing about 1.2 GB.": the size only when
// measured above 0.
QString removalText(const WorkItem& item);

extern const QString note;
extern const QString staysLine;
extern const QString undoLine;

} // namespace tallix::DeleteReviewText
