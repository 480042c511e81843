#pragma once
// Tells whether a branch's work is on main even when ancestry says it is not: squash
// merges, rebases and cherry-picks keep their own commits but put the same content on
// main, which git's patch ids (hashes of a change's content) reveal. Stateless: the
// index and the per-tip answers live in the branches cache.
//
// Every function runs its git commands one after another, never throws, and answers
// nothing when git fails, times out, is cut off or the token is cancelled. Commit
// arguments must be object names (hexadecimal); anything else answers nothing.
#include "core/async/CancelToken.h"
#include "core/git/MergeEvidence.h"
#include "core/git/merging/MainBranchIndex.h"
#include "core/git/reading/GitClient.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace tallix::MergeDetector {

inline constexpr std::chrono::milliseconds indexTimeout{300000};
inline constexpr std::chrono::milliseconds patchTimeout{60000};
inline constexpr std::chrono::milliseconds firstParentTimeout{60000};
inline constexpr std::chrono::milliseconds gitTimeout{20000};
inline constexpr int historyLimit = 5000;

// The same list for every patch, so one change always gives one patch id whatever the
// user's diff configuration.
const QStringList& diffOptions();
// Precede diffOptions whenever commits are turned into patches.
const QStringList& logOptions();

// previous for the same main commit comes back untouched without running git; when
// main moved forward it is extended with the new commits only; otherwise the newest
// historyLimit non-merge commits are read afresh. On a tie the newest commit wins.
QCoro::Task<std::optional<MainBranchIndex>> updatedIndex(GitClient git, QString repository,
                                                         QString baseCommit,
                                                         std::optional<MainBranchIndex> previous,
                                                         CancelToken token = {});

// The newest historyLimit commits on baseCommit's first-parent line.
QCoro::Task<std::optional<QSet<QString>>> firstParentCommits(GitClient git, QString repository,
                                                             QString baseCommit, CancelToken token = {});

// sameChanges when the branch's whole change since its fork point is one main commit
// that came after the fork; sameCommits when the branch has no merges and each of its
// ownCommits has a twin on main that came after the fork; otherwise nothing.
QCoro::Task<std::optional<MergeEvidence>> contentEvidence(GitClient git, QString repository, QString tip,
                                                          qint64 ownCommits, QString baseCommit,
                                                          MainBranchIndex index, CancelToken token = {});

// The subject of the branch's newest own non-merge commit; for a branch merged with a
// merge commit, the newest non-merge commit reachable from its tip. Empty is an answer.
QCoro::Task<std::optional<QString>> subject(GitClient git, QString repository, QString tip,
                                            QString baseCommit, std::optional<MergeEvidence> merge,
                                            CancelToken token = {});

// 4 to 64 hexadecimal digits: what git prints for a commit, and never an option.
bool isObjectName(const QString& text);

} // namespace tallix::MergeDetector
