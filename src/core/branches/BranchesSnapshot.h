#pragma once
// Everything the branches scanner knows, as one immutable value handed to the store.
#include "core/branches/BranchesActivity.h"
#include "core/branches/WorkRows.h"
#include "core/git/ProjectIdentity.h"
#include "core/git/WorkItem.h"
#include "core/git/clearing/DeletionRecord.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix {

struct RepositoryInfo {
    QString id; // the git common directory; every row's repositoryID
    QString name;
    std::optional<QString> baseRef;
    std::optional<QDateTime> lastFetchedAt;
    std::optional<ProjectIdentity> project;
    std::optional<QString> failure; // the sentence shown when git could not read it

    friend bool operator==(const RepositoryInfo&, const RepositoryInfo&) = default;
};

struct BranchesSnapshot {
    QList<RepositoryInfo> repositories; // by name, case-insensitive in the user's locale
    WorkRows items;                     // by id, code point by code point; shared with the scanner's
    QStringList notCheckedFolders;
    BranchesActivity activity = BranchesActivity::idle();
    bool gitIsMissing = false;
    QList<DeletionRecord> deletions; // newest first
    // Where a deletion log Tallix could not read is kept, when there was one: at the log's own
    // place until the next write sets it aside.
    std::optional<QString> unreadableDeletionLog;
    // When the log read but for some of its records, how many of them are kept there.
    qsizetype unreadableDeletionRecords = 0;
    // What cleanups moved aside and could not delete whole: still there, and no removal of
    // this process is working on it.
    QStringList stuckRemovals;
    // Of those, the ones a clearing cut short kept aside because something is at the worktree's
    // place now: by aside path, that place.
    QMap<QString, QString> placesTaken;

    friend bool operator==(const BranchesSnapshot&, const BranchesSnapshot&) = default;
};

} // namespace tallix
