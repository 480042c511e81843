#pragma once
// Whether git itself takes a folder for a linked worktree of a repository, as its own
// `worktree remove` checks before it deletes anything: the folder's .git is a file (no
// folder, no link), and git started in the folder names <repository>/worktrees/<id> as its
// git folder and the repository as its common one. One line written into a record under
// <repository>/worktrees makes git's list show any folder as a worktree, another
// repository's included; only this tells them apart.
#include "core/async/CancelToken.h"
#include "core/files/FileStamp.h"
#include "core/git/GitClient.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace tallix::WorktreeIdentity {

struct Finding {
    // Why git would not take the folder for one, in git's words where it has them; none
    // when it would.
    std::optional<QString> mismatch;
    QString gitDirectory; // the folder's own, as git names it (when it matches)
    quint64 inode = 0;    // the folder's, when it was looked at
    FileStamp gitFile;    // the folder's .git, as it was before git was asked
};

// repository: the common git folder. One lstat of <path>/.git and one git run in path.
QCoro::Task<Finding> check(GitClient git, QString repository, QString path, std::chrono::milliseconds timeout,
                           CancelToken token = {});

// Whether <path>/.git is a file, as lstat says. Blocking.
bool hasGitFile(const QString& path);

// The stamp of <path>/.git when it is the repository's own folder itself (no link), so that
// git in path reads the repository as its main worktree; nothing otherwise. Blocking.
std::optional<FileStamp> mainFolder(const QString& repository, const QString& path);

} // namespace tallix::WorktreeIdentity
