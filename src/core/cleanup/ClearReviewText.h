#pragma once
// The texts and order of the clear review: the header over the disk tank, the four clear
// groups with their rows, each row's removal text, and the Clear button.
#include "core/branches/ClearGroup.h"
#include "core/branches/DiskSpace.h"
#include "core/branches/WorkRows.h"
#include "core/git/WorkItem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tallix::ClearReviewText {

// "Free about 1.2 GB" when bytes are ticked, else "Tidy 2 items", else "Nothing ticked yet".
QString headline(qint64 bytes, qsizetype ticked);
// "<available> free now, about <available + bytes> after."; none without a disk.
std::optional<QString> diskLine(const std::optional<DiskSpace>& disk, qint64 bytes);
// "Clear 1 Item", "Clear 0 Items", "Clear 3 Items".
QString clearButton(qsizetype ticked);
// The headline while the review's rows are read: "Listing 3 items…".
QString listing(qsizetype items);
// The Clear button then, which ticks nothing yet.
extern const QString clearWaiting;

// The items of the group at now, in request order.
WorkRows groupItems(const WorkRows& items, ClearGroup group, const QDateTime& now);
// The order a group lists its items in: largest measured folder first (unmeasured as 0), equal
// sizes by id.
WorkRows listingOrder(const WorkRows& items);
// The same order for the rows at places of a list: those places, put in it; with ids, their ids
// too, in that order (taken as the rows are sorted, not looked up again).
std::vector<qsizetype> listingOrder(const WorkRows& rows, std::vector<qsizetype> places,
                                    QStringList* ids = nullptr);
// The measured sizes of the items; unmeasured ones add nothing.
qint64 groupTotal(const WorkRows& items);
// "3 merged or empty folders", "1 merged or empty folder".
QString groupTitleLine(ClearGroup group, qsizetype count);
// The total as bytes, or "No space".
QString groupSize(qint64 total);
// "Show the 3" while folded, "Hide the 3" while open.
QString foldLabel(bool open, qsizetype count);
// "fix-login · removes the folder and the local branch · 1.2 GB · used 3 days ago": the
// branch (or "No branch"), what clearing removes, the measured size above 0 and the age of
// the last known use at now.
QString removalText(const WorkItem& item, const QDateTime& now);

extern const QString note;
extern const QString footer;
// What assistive tools call the sheet: "Review and Clear".
extern const QString sheetName;

} // namespace tallix::ClearReviewText
