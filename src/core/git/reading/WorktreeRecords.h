#pragma once
// Whether git may read a repository's worktree records (<repository>/worktrees/<id>). Git reads
// a record's small files whole, with no bound of its own (a gitdir of a gigabyte costs every git
// that lists the worktrees a gigabyte, a FIFO holds it for good), and nearly every git in the
// repository lists them: its worktree list, a status in a linked worktree, a branch deletion.
// So they are sized first, and past the bound no git is started there.
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tallix::WorktreeRecords {

// A path and a little, as Tallix reads these files itself (WorktreeIdentity).
inline constexpr qint64 maximumFileBytes = 64 * 1024;
// More records than this are not looked through.
inline constexpr int maximumRecords = 10000;

// Why no git may read the repository's records, in Tallix's words; nothing when git may: each
// record's gitdir, commondir, HEAD and locked, and the repository's own HEAD, are missing or
// files within maximumFileBytes (links followed, as git follows them). Blocking.
std::optional<QString> refusal(const QString& repository);

// The names in the repository's worktrees folder, as git walks it for its list: every entry but
// "." and ".." (git passes over one without a readable gitdir, which is each caller's to look at).
// None when there is no such folder; nothing when it can't be read whole or holds more than
// maximumRecords entries. Blocking.
std::optional<QStringList> names(const QString& repository);

// refusal() on the pool.
QCoro::Task<std::optional<QString>> check(QString repository);

} // namespace tallix::WorktreeRecords
