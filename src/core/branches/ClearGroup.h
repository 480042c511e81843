#pragma once
// The four groups of the Safe to clear lane, shown as group cards and as the tick groups of
// a clear review.
#include "core/git/WorkItem.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace tallix {

enum class ClearGroup {
    quiet,    // a folder nobody used in the last 3 days, or with no known use
    branches, // a local branch without a worktree
    records,  // a worktree record whose folder is gone
    recent,   // a folder used in the last 3 days
};

inline constexpr std::array<ClearGroup, 4> allClearGroups{ClearGroup::quiet, ClearGroup::branches,
                                                          ClearGroup::records, ClearGroup::recent};

// "quiet", "branches", "records", "recent": stored in the keys of unfolded group cards.
QString rawValue(ClearGroup group);
// Exactly one of the four raw values (case-sensitive), else nothing.
std::optional<ClearGroup> clearGroup(const QString& rawValue);

// records or branches for a row that has no folder to clear; nothing for a folder, which
// is quiet or recent by its last use.
std::optional<ClearGroup> folderlessGroup(const WorkItem& item);

// How long before now a folder's last use makes it recent (less than that).
inline constexpr qint64 recentFolderMilliseconds = qint64(259200) * 1000;

// The group of one row at now; the first rule that holds wins: folder gone, no worktree,
// used less than 3 days before now (or after it), else quiet.
ClearGroup clearGroup(const WorkItem& item, const QDateTime& now);
// As above, now in milliseconds since 1970: a list read row by row converts its now once.
ClearGroup clearGroup(const WorkItem& item, qint64 nowMSecs);

namespace ClearGroupText {

// "Merged or empty folders", ...
QString title(ClearGroup group);
// The count and the title with its first letter lowercased, singular for one: "1 leftover record",
// "2 leftover records".
QString cardTitle(ClearGroup group, qsizetype count);
// "Nobody has used these for 3 days.", ...
QString explanation(ClearGroup group);

} // namespace ClearGroupText

} // namespace tallix
