#pragma once
// Reads one located repository with git into a snapshot, builds its rows, and probes a
// row for uncommitted changes and commits that exist only on this computer. Commands run
// one after another, never in parallel; nothing here throws.
#include "core/async/CancelToken.h"
#include "core/async/Clock.h"
#include "core/async/RunOnPool.h"
#include "core/files/FileStamp.h"
#include "core/files/PathState.h"
#include "core/git/IgnoredEntries.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/RepositorySnapshot.h"
#include "core/git/WorkItem.h"
#include "core/git/reading/CommandOutput.h"
#include "core/git/reading/FilterAnswers.h"
#include "core/git/reading/GitClient.h"
#include "core/git/reading/GitIndex.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/GitStatusCounts.h"
#include "core/git/reading/WorktreeSubmodules.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tallix::RepositoryReader {

inline constexpr std::chrono::milliseconds gitTimeout{20000};
inline constexpr std::chrono::milliseconds statusTimeout{60000};

struct RowProbe {
    std::optional<GitStatusCounts> counts;    // none when not read
    std::optional<QString> changesUnread;     // Changes::refusal
    std::optional<qint64> commitsAtRisk;      // none when the count failed; 0 for a row without a tip
    QList<WorkFacts::HiddenEdit> hiddenEdits; // Changes::hiddenEdits

    friend bool operator==(const RowProbe&, const RowProbe&) = default;
};

// Why a repository was not read whose files Tallix looked at itself and got no answer.
inline const QString diskUnanswered =
    QStringLiteral("Its disk didn't answer in time, so Tallix couldn't read this repository.");

// Why a repository was not read whose branches are more than Tallix reads: those kept as links
// to others (core.preferSymlinkRefs), or the files and folders they are kept in.
inline const QString tooManyBranchLinks =
    QStringLiteral("This repository keeps more branches as links to others than Tallix reads.");
inline const QString tooManyBranchFiles =
    QStringLiteral("This repository keeps more branches, or nests them deeper, than Tallix reads.");

// A look of Tallix's own into a repository's files while it is read (blocking work, on its disk):
// the caller runs it (by default aside, on the disk's lane, until the read's token is cancelled)
// and may bound its wait; false when it got no answer.
using LookAside = std::function<QCoro::Task<bool>(std::function<void()> work)>;

// What f gives, looked at through look; nothing when it got no answer. Without a look, f runs on
// the pool.
template <class F> QCoro::Task<std::optional<std::invoke_result_t<F>>> lookWith(const LookAside& look, F f) {
    if (!look)
        co_return co_await runOnPool(std::move(f));
    auto found = std::make_shared<std::optional<std::invoke_result_t<F>>>();
    if (!co_await look([found, f = std::move(f)] { found->emplace(f()); }))
        co_return std::nullopt;
    co_return std::move(*found);
}

// A look given through others (git's answer about a folder, a check of its files), which leave
// their result without saying why where one of their looks got no answer: noted here.
class NotedLooks {
  public:
    // given: as the caller runs the looks (it bounds them); none: they run on the pool, and every
    // one answers.
    explicit NotedLooks(LookAside given);
    // given, each look that got no answer noted; none where none was given.
    const LookAside& look() const { return m_look; }
    // Some look got no answer: its disk stopped answering.
    bool unanswered() const { return *m_unanswered; }

  private:
    std::shared_ptr<bool> m_unanswered = std::make_shared<bool>(false);
    LookAside m_look;
};

// What a read asks: everything a row shows (whole), or only what a clearing's checks need (of the
// branches their names and tips, no upstream, track or date; no project).
enum class Reading { whole, forClearing };

// Worktrees, branches, stashes, last fetch, project and main branch. Worktree records past
// their bound (WorktreeRecords), where no git runs, or a failed worktree or branch list end the
// reading with a sentence in failure, and so do branches past Tallix's bounds on reading them
// (both RepositorySnapshot::ownRefusal); the other steps fail silently. A look of Tallix's own
// into the repository's files (through lookAside) that got no answer ends it with
// diskUnanswered (and RepositorySnapshot::diskUnanswered).
QCoro::Task<RepositorySnapshot> read(GitClient git, LocatedRepository located, CancelToken token = {},
                                     LookAside lookAside = {}, Reading reading = Reading::whole);

// The stashes made on each branch, as a read counts them; none when git could not list them (a
// repository without a stash has none to list either).
QCoro::Task<std::optional<QHash<QString, qint64>>> stashCounts(const GitClient& git, const QString& directory,
                                                               CancelToken token = {});

// The main branch: origin's HEAD first, then origin/main, origin/master, main, master.
QCoro::Task<void> readBase(const GitClient& git, const QString& directory, RepositorySnapshot& snapshot,
                           CancelToken token = {});

// What a look at a worktree's folder found there, before anything in it is read.
struct PlaceLook {
    PathState state;
    FileStamp stamp;

    // Blocking: the folders' looks, each after the other.
    static QHash<QString, PlaceLook> at(const QStringList& folders);
};
// By folder. A folder a read looks at that is missing here gave no answer.
using PlaceLooks = QHash<QString, PlaceLook>;

// The worktree folders the rows are made with a look at: those the locator allows (no other is
// touched), each once.
QStringList foldersToLook(const RepositorySnapshot& snapshot, const RepositoryLocator& locator);

// Worktree rows (bare entries left out; one per folder) in git's order, then branches without a
// worktree. Runs nothing; with each folder's look as given (one not answered: the row is not
// checked, WorkFacts::diskUnanswered), else looking at each itself (blocking). A row on the main
// branch is the main copy, and so is one on the branch its name leads to through symbolic refs.
QList<WorkItem> items(const RepositorySnapshot& snapshot, const RepositoryLocator& locator,
                      const PlaceLooks* looks = nullptr);

// The rows and the looks they were made with.
struct Rows {
    QList<WorkItem> items;
    PlaceLooks looks;
};
// items() with its folders looked at aside, one step for each disk's on that disk's lane, each
// awaited until token is cancelled; the rows made on the pool, as a repository may list
// thousands of worktrees.
QCoro::Task<Rows> rowsOf(RepositorySnapshot snapshot, RepositoryLocator locator, CancelToken token = {});

// The arguments of a command on the files of the row's folder: every linked worktree's folder,
// whatever its branch, is named as the work tree (GitClient::worktreeOptions), so no config it
// reads points git at another; the main checkout's is found as git finds it.
QStringList onFiles(const WorkItem& item, const QStringList& arguments);

// What every check of a folder's files asks git's status: porcelain v1, NUL-separated, each
// untracked file, submodules looked into; the ignored entries too when asked.
QStringList statusArguments(bool ignored = false);

// Why a worktree is refused whose index changed between its read and git's status twice over.
inline const QString indexMoved =
    QStringLiteral("Git's index of this worktree changed while Tallix checked it, so it leaves it alone.");

// The step that follows a git run of a check of a folder's files (its status counted, or
// counted again with git's conversion settings): blocking work, which looks at the folder's
// files. The caller runs it (by default on the pool), and may bound its wait (a disk that stops
// answering) and add work of its own to it; false when it was given up, and then the check can't
// tell.
using StepAfterGit = std::function<QCoro::Task<bool>(std::function<void()> work)>;

// How a check of a folder's files runs: each step after git through afterGit. freshAnswer: the
// answer it is given was made with no git run since, so its first status takes it as it is;
// every other status takes it checked again (GitRunAnswer::checked). listIgnored: the status
// lists the ignored entries too (GitStatusCounts::ignored), which then cost no status of their own,
// and the step after it measures those judged by their contents (IgnoredEntries::look), for
// IgnoredEntries::timeBound at most on clock (none: the live clock).
// look: how its own other looks run (its index read, its answer's look at the folder), where the
// caller bounds them (false: no answer, and then the check can't tell); none: on the pool, and
// its answer's aside until the token's cancel.
struct CheckSteps {
    StepAfterGit afterGit;
    bool freshAnswer = false;
    bool listIgnored = false;
    LookAside look;
    std::shared_ptr<Clock> clock;
};

// What a check of the row's folder finds: git's status, with the files git is told to skip
// there that differ from their objects counted as changed too (SkippedFiles), their index read
// in gitFolder, the worktree's own as WorktreeIdentity found it (none: git's status alone).
// answer: how git may run on the row's folder's files (FilterAnswers::answer for its folder and
// onFiles' options); none, or one for another folder: asked here, as for a folder nobody vouched
// for.
// The status goes with the index read only where the index at the status's end is still the
// one read (GitIndex::unchanged): a bit set or cleared in between would hide an edit from both.
// index: that index as the caller read it before, who made findings of its own from it (then a
// change refuses, indexChanged); none: it is read here before the status, and where it changed
// read again once with another status.
struct Changes {
    CommandOutput status;                  // git's answer, which says why where it failed
    std::optional<GitStatusCounts> counts; // none when git or the comparison can't tell
    // Why Tallix itself can't tell them, where no git failed: it ran no git there
    // (GitRunAnswer), could not compare the skipped files, or the index changed meanwhile.
    std::optional<QString> refusal;
    // The skipped files counted as changed that git's status did not list.
    QList<WorkFacts::HiddenEdit> hiddenEdits;
    // With CheckSteps::listIgnored, what was measured of the ignored entries the status listed.
    IgnoredLook ignoredLook;
    bool indexChanged = false;
    // The check's last git run was followed by a step (CheckSteps::afterGit) that answered: one
    // given up may still be at work aside.
    bool steppedAfterLastGit = false;
};
QCoro::Task<Changes> changes(GitClient git, WorkItem item, std::optional<QString> gitFolder,
                             std::chrono::milliseconds timeout = statusTimeout, CancelToken token = {},
                             std::optional<GitRunAnswer> answer = std::nullopt,
                             std::optional<GitIndex::Entries> index = std::nullopt, CheckSteps steps = {});

// A linked worktree's index as a check of its files reads it: its entries, and what its
// submodule entries say (WorktreeSubmodules), from one read. Blocking.
struct IndexRead {
    GitIndex::Entries entries;
    WorktreeSubmodules::Reading submodules;
};
IndexRead readIndex(const QString& folder, const QString& gitFolder);

// What a check of a linked worktree's files finds: whether it holds submodules, and its
// changes (none read where the submodules can't be told), both from one read of its index that
// the status's end found unchanged. read: that read, made by the caller before; where the
// index changed since, it is read again once, then refused (Changes::indexChanged). answer and
// steps: as for changes, the answer fresh only where no git ran for the submodules first.
struct FilesCheck {
    WorktreeSubmodules::Finding submodules;
    Changes changes;
};
QCoro::Task<FilesCheck> checkFiles(GitClient git, WorkItem item, QString gitFolder,
                                   std::chrono::milliseconds timeout, CancelToken token = {},
                                   std::optional<GitRunAnswer> answer = std::nullopt,
                                   std::optional<IndexRead> read = std::nullopt, CheckSteps steps = {});

// The commits of the row's tip found on no remote branch nor tag (nor the main branch, for a
// branch's row; nor any branch, for a detached one); 0 for a row without a tip, none when the
// count failed.
QCoro::Task<std::optional<qint64>> commitsAtRisk(GitClient git, WorkItem item, QString repository,
                                                 std::optional<QString> baseCommit, CancelToken token = {});

// The ignored entries of the row's folder, as git lists them (GitStatusCounts::ignored); none when git
// failed or the row has no folder. answer: as for changes, checked again before the status, with
// look (CheckSteps::look).
QCoro::Task<std::optional<QStringList>> ignoredFiles(GitClient git, WorkItem item, CancelToken token = {},
                                                     std::optional<GitRunAnswer> answer = std::nullopt,
                                                     LookAside look = {});

// changes, then commitsAtRisk; gitFolder and answer as for changes.
QCoro::Task<RowProbe> probe(GitClient git, WorkItem item, QString repository,
                            std::optional<QString> baseCommit, CancelToken token = {},
                            std::optional<GitRunAnswer> answer = std::nullopt,
                            std::optional<QString> gitFolder = std::nullopt);

} // namespace tallix::RepositoryReader
