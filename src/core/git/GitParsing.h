#pragma once
// Pure parsers of git's machine output. They never fail: malformed input gives fewer
// records. Byte inputs are a CommandOutput's standardOutput, text inputs its text().
#include "core/git/GitBranchRecord.h"
#include "core/git/GitPatchID.h"
#include "core/git/GitStatusCounts.h"
#include "core/git/GitWorktreeRecord.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix::GitParsing {

// The for-each-ref format that branches() reads: five NUL-separated fields per line.
inline const QString branchFormat =
    QStringLiteral("--format=%(refname:strip=2)%00%(objectname)%00%(upstream:short)%00"
                   "%(upstream:track,nobracket)%00%(committerdate:unix)");

// git worktree list --porcelain -z
QList<GitWorktreeRecord> worktrees(const QByteArray& porcelain);
// Whether that list has a worktree at path (a trailing slash aside).
bool listsWorktree(const QByteArray& porcelain, const QString& path);
// git for-each-ref refs/heads with branchFormat
QList<GitBranchRecord> branches(const QString& forEachRef);
// git log -g --format=%gs refs/stash
QHash<QString, qint64> stashCountsByBranch(const QString& subjects);
// git patch-id --verbatim
QList<GitPatchID> patchIDs(const QString& text);
// git status --porcelain=v1 -z (with --ignored for the ignored list)
GitStatusCounts statusCounts(const QByteArray& porcelain);
// The same status output: every non-ignored entry's path, untracked ones included.
QStringList changedPaths(const QByteArray& porcelain);
// The N of a subject ending in "(#N)".
std::optional<qint64> pullRequestNumber(const QString& subject);

} // namespace tallix::GitParsing
