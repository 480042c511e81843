#pragma once
// Who could be at a lock a killed git of Tallix's left in a repository: the programs that hold
// one of its files open, and the gits at work anywhere in the repository (their working folder,
// GIT_DIR or another of git's folder variables, a folder their command line names with -C,
// --git-dir or --work-tree, or an open file in its git folder or one of its worktrees). A git is
// known by its name or its program: git's by identity (run through a link under another name), or
// any build of git's by what the program holds (a copy under another name, one a tool bundles),
// read only for a process at work here as a git would be. A shell or an editor open there is no
// git. Tallix's own processes (OwnProcesses) are never among them.
//
// Reads /proc; blocking: call it on the pool.
#include "core/git/folderusers/FolderUsers.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix::RunningGits {

// A file by its identity, as a look at it gave.
struct File {
    quint64 device = 0;
    quint64 inode = 0;

    friend bool operator==(const File&, const File&) = default;
};

struct Finding {
    QList<FolderUsers::User> holders; // hold one of the files open
    QList<FolderUsers::User> gits;    // at work in the repository
    // What kept the look from seeing every process that could be either, in a sentence; then
    // nothing above says all.
    std::optional<QString> uncheckedBecause;
};

// The repository's git folder and the folders of its worktrees (the main one, and those its
// records name), by their real paths; nothing where its records can't be read whole
// (WorktreeRecords::names), as a git may then be at work in any folder.
std::optional<QStringList> folders(const QString& repository);

// A git is at work in folders when what it works in is at or under one of them: a relative name
// taken from where it started, which is where it is, or, where it names a work tree it may have
// gone on into since, where that name leads back to (where that can't be told, a name whose
// folders could lead into one of them counts). One in another root or mount namespace, whose paths
// can't be compared with ours, is when its working folder or a folder its command line names
// (opened from its root, or its working folder) is, by identity.
Finding look(const QStringList& folders, const QList<File>& files);

} // namespace tallix::RunningGits
