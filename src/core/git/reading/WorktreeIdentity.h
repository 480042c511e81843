#pragma once
// Whether git itself takes a folder for a linked worktree of a repository, read from the files
// git reads, with no git run: the folder's .git is a file (no folder, no link) holding
// "gitdir: X", X is <repository>/worktrees/<id>, whose gitdir names the folder's .git back
// and whose commondir names the repository, X holds a HEAD, and the folder, its .git and X
// belong to the user (git's safe.directory rule). One line written into a record under
// <repository>/worktrees makes git's list show any folder as a worktree, another repository's
// included; only this tells them apart. Each file's path is read as git reads it (trailing
// line breaks dropped, and spaces and tabs too from a record's gitdir alone). Stricter than
// git's `worktree remove` in three places: a link at .git (which git follows), a commondir
// naming another repository (whose config git would then read in the folder), and a .git or
// commondir holding a NUL byte (git reads the path up to it). Where git takes it, X is also
// read for a git operation stopped part-way (GitOperation), so every check of the folder sees it.
#include "core/files/FileStamp.h"
#include "core/git/reading/GitOperation.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tallix::WorktreeIdentity {

struct Finding {
    // Why git would not take the folder for one, in git's words where it has them; none
    // when it would.
    std::optional<QString> mismatch;
    QString gitDirectory; // the folder's own, X without links (when it matches)
    quint64 inode = 0;    // the folder's, when it was looked at
    FileStamp gitFile;    // the folder's .git, as it was before it was read (when it matches)
    // The record and the folder name each other, but git reads no HEAD in the record, so it
    // takes the folder for no repository (the mismatch says so in git's words).
    bool headUnreadable = false;
    // A git operation stopped part-way there, read in the git folder once the folder matched.
    std::optional<GitOperation> operation;
    // The git folder the .git names as git takes it (joined to the folder where relative, no link
    // followed), where it matches and its HEAD is a file: what git run with the folder's .git
    // as its git folder finds there. Empty otherwise.
    QString gitFileNames;
    // What its HEAD names, read where it matches: the branch checked out (none when detached or
    // naming another ref), or the commit a detached HEAD is at.
    std::optional<QString> headBranch;
    std::optional<QString> headCommit;
    // Git's record of it is locked (a locked file in its git folder), as git's list would say.
    bool locked = false;
};

// repository: the common git folder. A few stats and three small reads, on the pool.
QCoro::Task<Finding> check(QString repository, QString path);

// check() in the calling thread. Blocking.
Finding inspect(const QString& repository, const QString& path);

// What a worktree's git folder (<repository>/worktrees/<id>) holds now, read as inspect() reads it
// there: its HEAD (headBranch, headCommit; headUnreadable), its lock and an operation stopped
// part-way; whatever folder's .git leads to it (a folder moved aside). Blocking.
Finding recordIn(const QString& gitFolder);

// The git folders (<repository>/worktrees/<id>) of the records naming path as their worktree,
// its folder there or not, each record's gitdir read as git reads it: the record git's own
// removal of path finds is among them (git matches the path as written, else with links
// followed). Nothing when one of them can't be read. Blocking.
std::optional<QStringList> recordsNaming(const QString& repository, const QString& path);

// The worktree's folder a record's gitdir names, as git reads it: spaces and line breaks dropped
// from its end, then "/.git", and taken up to a NUL (a relative one is the repository's).
QString recordedFolder(QByteArray gitdir);

// The stamp of <path>/.git when it is the repository's own folder itself (no link), so that
// git in path reads the repository as its main worktree; nothing otherwise. Blocking.
std::optional<FileStamp> mainFolder(const QString& repository, const QString& path);

} // namespace tallix::WorktreeIdentity
