#pragma once
// Measures worktree folders with du: the folder's size less the worktrees nested in it,
// how much of its ignored content is rebuildable build caches, and how much is other
// ignored content.
#include "core/async/CancelToken.h"
#include "core/git/FolderSize.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace tallix::FolderSizer {

inline constexpr std::chrono::milliseconds measureTimeout{120000};

// /usr/bin/du (GNU coreutils on Linux).
const QString& duExecutable();
// Folder names whose content a build or tool recreates (exact, case-sensitive).
const QSet<QString>& cacheNames();

// One du run over the ignored entries first and the folder last: du counts every file
// once across its arguments, so the folder's own line holds what no ignored entry did,
// and the total is the folder's line plus the ignored lines, less nested worktrees.
// nestedSizes: other worktrees' byte counts by path. Nothing when the folder could not
// be sized, the run timed out or the token was cancelled. A du that complained (an
// unreadable subfolder) still gives its numbers, marked partial.
QCoro::Task<std::optional<FolderSize>> measure(QString folder, QStringList ignored,
                                               QHash<QString, qint64> nestedSizes, QDateTime now,
                                               CancelToken token = {}, QString du = duExecutable());

// du -sk of one path, in bytes; nothing when it timed out or printed no number.
QCoro::Task<std::optional<qint64>> bytes(QString path, std::chrono::milliseconds timeout,
                                         CancelToken token = {}, QString du = duExecutable());

// du -sk of many paths, batchSize per run, in bytes by path as du printed it; paths du
// could not size are absent. A cancel stops before the next batch.
QCoro::Task<QHash<QString, qint64>> bytesOfEach(QStringList paths, int batchSize,
                                                std::chrono::milliseconds timeout, CancelToken token = {},
                                                QString du = duExecutable());

// The cache name of an ignored entry git's status lists as a whole folder ("web/node_modules/") whose
// own name is one: only such a folder goes by its name. A file ("build/local.env", listed alone in a
// folder git tracks) is the user's whatever folders it is in.
std::optional<QString> cacheName(const QString& ignoredPath);

} // namespace tallix::FolderSizer
