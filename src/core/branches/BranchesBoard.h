#pragma once
// The lanes of the Branches & Worktrees section, built from one snapshot: what runs, what
// needs a look before anything may be cleared, and what is safe to clear; with the
// project choices of the filter and how many rows are still being checked.
#include "core/branches/BranchesSnapshot.h"
#include "core/branches/ByteSum.h"
#include "core/branches/ClearGroup.h"
#include "core/branches/ClearPicks.h"
#include "core/branches/LookEntry.h"
#include "core/branches/ProjectChoice.h"
#include "core/branches/WorkLane.h"
#include "core/branches/WorkRows.h"
#include "core/git/WorkItem.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace tallix {

struct BranchesBoard {
    WorkRows running;           // newest use first
    QList<LookEntry> needsLook; // plain rows in look order, copies, unread folders, unread repositories
    WorkRows safeToClear;       // in snapshot order
    // The rows whose check (or the read of their ignored files) has not ended, that pass the
    // filters, in snapshot order: in no lane yet, each has a card below Needs a look's entries
    // that says what it waits for.
    WorkRows checking;
    // Where each row of safeToClear and of checking stands in the snapshot's list.
    std::vector<qsizetype> safePlaces;
    std::vector<qsizetype> checkingPlaces;
    // The safe rows with a folder that is still there (groups quiet and recent), largest first;
    // an unmeasured folder counts as -1, after every measured one; then by id.
    WorkRows safeFolders;
    // The safe rows without a folder to clear: how many of each group, and what they measure,
    // which every default tick takes.
    struct Folderless {
        qsizetype branches = 0; // ClearGroup::branches
        qsizetype records = 0;  // ClearGroup::records
        ByteSum::Total bytes;
        ByteSum::Total cacheBytes; // a negative cache counts as none

        friend bool operator==(const Folderless&, const Folderless&) = default;
    };
    Folderless safeWithoutFolder;
    // A lane heading's amount, kept as rows come and go: the measured sizes of the rows'
    // folders, how many are measured and how many say only part of theirs (unmeasured, or read
    // in part). "No folder" and "Folder gone" add nothing.
    struct Amount {
        ByteSum::Total bytes;
        qsizetype measured = 0;
        qsizetype partial = 0;

        void count(const WorkItem& item, bool in);
        friend bool operator==(const Amount&, const Amount&) = default;
    };
    Amount lookAmount;        // the Needs a look entries' rows and the rows still being checked
    Amount safeFoldersAmount; // safeFolders'
    // The largest size of a Needs a look entry (0 when none is measured), which each entry's
    // bar is drawn against.
    qint64 lookLargest = 0;
    // What the default ticks take of the safe folders, kept as rows come and go: every folder
    // (safeFoldersPicked) less those used in the 3 days before now, which are among the folders
    // recent at recentFrom (recentFolders, by last use) for any now from then on.
    struct Picked {
        qsizetype rows = 0;
        ByteSum::Total bytes;
        ByteSum::Total cacheBytes;

        void count(const WorkItem& item, bool in);
        friend bool operator==(const Picked&, const Picked&) = default;
    };
    struct RecentFolder {
        qint64 lastUse = 0;            // milliseconds since 1970
        const WorkItem* row = nullptr; // as the board's safe folders hold it
    };
    // recentFolders and recentFrom follow when the board was made: neither counts in ==.
    Picked safeFoldersPicked;
    QList<RecentFolder> recentFolders;
    qint64 recentFrom = 0; // milliseconds since 1970
    // Works safeFolders, safeWithoutFolder, the amounts and the picks' parts out of the lanes
    // anew, as make does: for lanes set by hand (whose picks then hold for any time).
    void sortSafeLane();
    qsizetype stillChecking = 0;   // rows of the whole snapshot whose check has not ended
    QList<ProjectChoice> projects; // every project of the snapshot, by name

    // Each board made has a number of its own; one withRowsChanged made says where rows left
    // and came in its lanes against the board it was made from (changes.from), so a view
    // showing that board moves only those rows. Neither counts in ==.
    quint64 serial = 0;
    struct Changes {
        quint64 from = 0; // 0: made anew
        WorkRows::Change running;
        WorkRows::Change lookRows; // the row entries of needsLook, which come first
        WorkRows::Change safeFolders;
    };
    Changes changes;

    // Repository id to its last use (none when no row has one) for every repository that
    // is a leftover copy.
    using LeftoverCopyMap = QHash<QString, std::optional<QDateTime>>;

    // query: words lowercased and split at any whitespace, each found in some field of a
    // row. projectID: a ProjectChoice id, or nothing for all projects. now decides only
    // which repositories are leftover copies. stillChecking and projects ignore both
    // filters.
    static BranchesBoard make(const BranchesSnapshot& snapshot, const QString& query,
                              const std::optional<QString>& projectID, const QDateTime& now);
    // The board of snapshot from before, the board made with the same search and project from
    // a snapshot of the same repositories and unchecked folders whose row list was was, where
    // only the rows at the places changed differ: only those are placed again. None where that
    // cannot tell the board (clones of one project, whose leftover copies follow every row's use
    // and the clock; a good part of the rows changed): make it anew.
    static std::optional<BranchesBoard> withRowsChanged(const BranchesBoard& before, const WorkRows& was,
                                                        const BranchesSnapshot& snapshot,
                                                        const QList<qsizetype>& changed, const QString& query,
                                                        const std::optional<QString>& projectID);
    // How many rows make and withRowsChanged placed since the process began, how many rows
    // the lanes' amounts and largest entries were taken from, and how many defaultPicks read.
    static quint64 rowsPlaced();
    static quint64 rowsSummed();
    static quint64 rowsPicked();
    // The orders of the Needs a look lane's rows and of the safe folders.
    static bool looksBefore(const WorkItem& a, const WorkItem& b);
    static bool folderBefore(const WorkItem& a, const WorkItem& b);
    // The lane of one row, or nothing when it is hidden.
    static std::optional<WorkLane> lane(const WorkItem& item);
    // Whether the row shows on a board whose filters take it: in its lane, or while its check
    // has not ended; an idle main copy does not.
    static bool hasCard(const WorkItem& item);
    // Of each project with two or more clones, every clone but the newest that was not
    // used for 7 days (or has no known use).
    static LeftoverCopyMap leftoverCopies(const BranchesSnapshot& snapshot, const QDateTime& now);

    // Rows in the Needs a look lane: a copy counts its rows, every other entry 1.
    qsizetype needsLookCount() const;
    qint64 needsLookBytes() const;
    // The measured sizes of the Safe to clear lane.
    qint64 safeBytes() const;
    // The safe rows of one group at now, in lane order.
    WorkRows safe(ClearGroup group, const QDateTime& now) const;
    // How many rows safe(group, now) holds, without walking the lane.
    qsizetype safeCount(ClearGroup group, const QDateTime& now) const;
    // ClearPicks(safeToClear, now), from the kept totals and the folders recent at now.
    ClearPicks defaultPicks(const QDateTime& now) const;

    friend bool operator==(const BranchesBoard& a, const BranchesBoard& b);
};

} // namespace tallix
