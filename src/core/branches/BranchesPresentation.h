#pragma once
// Short texts of a row shared by the cards and the review sheets.
#include "core/git/WorkItem.h"

#include <QString>

namespace tallix::BranchesPresentation {

// What runs in the row: the first process that listens, " on port " and the lowest port
// of any of them, " and N more" for the other processes; without a listener up to two
// distinct names, sorted, and " and N more" names. Empty when nothing runs.
QString runningSummary(const WorkItem& item);

} // namespace tallix::BranchesPresentation
