#pragma once
// The files git keeps for one linked worktree alone in its git folder (<repository>/worktrees/
// <id>): the settings of `git config --worktree` and the sparse-checkout patterns. Git's removal
// of the worktree deletes that folder with them, and its add makes a new one (perhaps of
// another id) holding copies of the current worktree's instead, so the clearing keeps them in
// the record and a restore writes them back before the files are checked out.
#include "core/git/clearing/StepNote.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix::WorktreeOwnFiles {

// A bigger file is not kept: the records of every clearing share one bounded log.
inline constexpr qint64 maximumBytes = 16 * 1024;

// "config.worktree", "info/sparse-checkout": their paths in the git folder.
const QStringList& names();

struct Kept {
    QMap<QString, QByteArray> files; // by name
    // Those there but not kept: past the bound, or not a regular file read whole.
    QStringList notKept;

    friend bool operator==(const Kept&, const Kept&) = default;
};

// "Tallix couldn't keep its config.worktree, so Restore doesn't bring it back." and the like,
// for the names not kept.
QString notBroughtBack(const QStringList& notKept);

// Read as outside files (no links, regular files only, bounded). Blocking.
Kept read(const QString& gitFolder);

// Whether any of names() is in the git folder (or it can't be told). Git's add copies the
// ones of the git folder it runs in into the worktree it makes. Blocking.
bool anyIn(const QString& gitFolder);

// Makes the git folder's own files those given: each of names() given is written whole and
// synced, each other one removed; a name not in names() is left out. The system's reason when
// one could not be. Blocking.
std::optional<QString> write(const QString& gitFolder, const QMap<QString, QByteArray>& files);

// Finishes git's removal of a worktree's git folder cut short: the very folder noted before it
// (<repository>/worktrees/<record>, by its inode, made before notedAt where the file system
// keeps when), once git's removal took its gitdir (git lists the worktree no more), goes with
// all it still holds, no link followed. Anything else stays. Whether nothing of it is left.
// Blocking.
bool finishRemoval(const QString& repository, const StepNote::Made& record, const QDateTime& notedAt);

} // namespace tallix::WorktreeOwnFiles
