#pragma once
// The short texts of one row on the board: how long ago it was used, why it needs a look
// or cannot be cleared, its size, its meta line and what runs in it.
#include "core/git/WorkItem.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tallix::BoardText {

struct Reason {
    QString text;
    bool isLoss = false; // work that exists only here would be lost

    friend bool operator==(const Reason&, const Reason&) = default;
};

// Whole local calendar days from date to now: "today" (also for a later date),
// "yesterday", "5 days ago" up to 13, "2 weeks ago" from 14, "2 months ago" from 60.
QString age(const QDateTime& date, const QDateTime& now);
// Why the row stands where it does, or nothing when it needs no sentence.
std::optional<Reason> reason(const WorkItem& item);
// A row without a size whose measurement may still come: none does for a row of a repository
// whose git the scan gave up on, nor after one that ended without a size, until the next scan.
bool sizeMayCome(const WorkItem& item);
// A size from an earlier measurement: the folder's last one ended without a size.
bool sizeIsEarlier(const WorkItem& item);
// "No folder", "Folder gone", "Measuring…", "Size not read", or the measured size
// ("At least 1.2 GB" when part of the folder could not be read; "Last measured 1.2 GB" when it
// is from an earlier measurement).
QString size(const WorkItem& item);
// The age of its last use, when known, and its size: "3 days ago · 1.2 GB".
QString meta(const WorkItem& item, const QDateTime& now);
// What runs there, else "Running", else when a session last wrote.
QString running(const WorkItem& item, const QDateTime& now);

} // namespace tallix::BoardText
