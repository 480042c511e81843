#pragma once
// The files of a worktree that git is told not to look at (assume-unchanged, core.ignoreStat,
// skip-worktree), which git's status then never reports changed: users set these bits to keep
// edits to tracked files, so each one present is compared with its object instead, its bytes
// hashed as git hashes a blob (no filter run). A file that differs, is no longer what its entry
// is (a link, a folder), or can't be read counts as changed; one that is not there (a sparse
// checkout) does not.
#include "core/async/CancelToken.h"
#include "core/git/GitParsing.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix::SkippedFiles {

// What one comparison may read in all; past it nobody can tell.
inline constexpr qint64 maximumBytes = qint64(1) << 30;

// Why a worktree is refused whose comparison could not be made.
inline const QString uncompared = QStringLiteral(
    "Tallix can't compare the files Git is told to skip in this worktree, so it leaves it alone.");

// Blocking. The changed ones among the entries of the worktree at folder (paths relative to
// it); none when Tallix can't tell (a cancelled token, more bytes than budget).
std::optional<QStringList> changed(const QString& folder,
                                   const QList<GitParsing::IndexLinks::Skipped>& entries,
                                   const CancelToken& token = {}, qint64 budget = maximumBytes);

// Blocking. The same for the worktree whose own git folder is gitFolder, its index read as
// GitIndex reads it; none when that index can't be read whole.
std::optional<QStringList> changedIn(const QString& folder, const QString& gitFolder,
                                     const CancelToken& token = {});

} // namespace tallix::SkippedFiles
