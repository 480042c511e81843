#include "core/git/RepositoryReader.h"

#include "core/async/RunOnPool.h"
#include "core/git/CommandRunner.h"
#include "core/git/DecimalInteger.h"
#include "core/git/FolderRemoval.h"
#include "core/git/GitParsing.h"
#include "core/git/SkippedFiles.h"
#include "core/git/WorktreeRecords.h"

#include <QFile>
#include <QSet>

#include <sys/stat.h>

namespace tallix::RepositoryReader {

namespace {

// Answers past this size are counted on the pool.
constexpr qsizetype smallOutput = 64 * 1024;

// The file's own modification time (a link is not followed).
std::optional<QDateTime> modifiedAt(const QString& path) {
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000,
                                          Qt::UTC);
}

// Absent, empty or all zeros (a branch without commits): no tip.
std::optional<QString> tipOf(const std::optional<QString>& head) {
    if (!head || head->isEmpty())
        return std::nullopt;
    for (QChar c : *head)
        if (c != u'0')
            return head;
    return std::nullopt;
}

} // namespace

QCoro::Task<RepositorySnapshot> read(GitClient git, LocatedRepository located, CancelToken token) {
    RepositorySnapshot snapshot;
    snapshot.located = located;
    const QString directory = located.commonDirectory;

    // Nearly every git below reads the worktree records: none is started past their bound.
    if (std::optional<QString> refused = co_await WorktreeRecords::check(directory)) {
        snapshot.failure = std::move(refused);
        co_return snapshot;
    }
    const CommandOutput worktrees = co_await git.run(directory,
                                                     {QStringLiteral("worktree"), QStringLiteral("list"),
                                                      QStringLiteral("--porcelain"), QStringLiteral("-z")},
                                                     gitTimeout, token);
    if (!worktrees.usable()) {
        snapshot.failure = worktrees.timedOut ? QStringLiteral("Git took too long to answer.")
                                              : QStringLiteral("Git couldn't read this repository.");
        co_return snapshot;
    }
    snapshot.worktrees = GitParsing::worktrees(worktrees.standardOutput);

    const CommandOutput branches = co_await git.run(
        directory, {QStringLiteral("for-each-ref"), QStringLiteral("refs/heads"), GitParsing::branchFormat},
        gitTimeout, token);
    if (!branches.usable()) {
        snapshot.failure = QStringLiteral("Git couldn't list this repository's branches.");
        co_return snapshot;
    }
    snapshot.branches = GitParsing::branches(branches.text());

    // A repository without stashes fails here; that only means no stashes. Named as a
    // revision alone: a core.worktree in the config makes git look for a file of that name too.
    const CommandOutput stashes =
        co_await git.run(directory,
                         {QStringLiteral("log"), QStringLiteral("-g"), QStringLiteral("--format=%gs"),
                          QStringLiteral("refs/stash"), QStringLiteral("--")},
                         gitTimeout, token);
    if (stashes.usable())
        snapshot.stashCounts = GitParsing::stashCountsByBranch(stashes.text());

    snapshot.lastFetchedAt = modifiedAt(directory + QStringLiteral("/FETCH_HEAD"));

    const CommandOutput remote = co_await git.run(
        directory, {QStringLiteral("config"), QStringLiteral("--get"), QStringLiteral("remote.origin.url")},
        gitTimeout, token);
    if (remote.usable())
        snapshot.project = ProjectIdentity::fromRemote(remote.text().trimmed());

    co_await readBase(git, directory, snapshot, token);
    co_return snapshot;
}

QCoro::Task<void> readBase(const GitClient& git, const QString& directory, RepositorySnapshot& snapshot,
                           CancelToken token) {
    QStringList candidates = {QStringLiteral("origin/main"), QStringLiteral("origin/master"),
                              QStringLiteral("main"), QStringLiteral("master")};
    const CommandOutput originHead =
        co_await git.run(directory,
                         {QStringLiteral("symbolic-ref"), QStringLiteral("--quiet"),
                          QStringLiteral("--short"), QStringLiteral("refs/remotes/origin/HEAD")},
                         gitTimeout, token);
    if (originHead.usable()) {
        const QString named = originHead.text().trimmed();
        if (!named.isEmpty())
            candidates.prepend(named);
    }
    for (const QString& candidate : std::as_const(candidates)) {
        // The name origin's HEAD gave is outside text: never let it be read as an option.
        const CommandOutput commit = co_await git.run(
            directory,
            {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
             QStringLiteral("--end-of-options"), candidate + QStringLiteral("^{commit}")},
            gitTimeout, token);
        const QString hash = commit.usable() ? commit.text().trimmed() : QString();
        if (hash.isEmpty())
            continue;
        snapshot.baseRef = candidate;
        snapshot.baseCommit = hash;
        const qsizetype slash = candidate.indexOf(u'/');
        snapshot.localBaseName = slash < 0 ? candidate : candidate.mid(slash + 1);
        co_return;
    }
}

QList<WorkItem> items(const RepositorySnapshot& snapshot, const RepositoryLocator& locator) {
    const QString& repositoryID = snapshot.located.commonDirectory;
    QStringList paths;
    for (const GitWorktreeRecord& record : snapshot.worktrees)
        paths.append(RepositoryLocator::normalized(record.path));
    QHash<QString, const GitBranchRecord*> branchesByName;
    for (const GitBranchRecord& record : snapshot.branches)
        if (!branchesByName.contains(record.name))
            branchesByName.insert(record.name, &record);

    const auto newItem = [&] {
        WorkItem item;
        item.repositoryID = repositoryID;
        item.repositoryName = snapshot.located.name;
        item.facts.mainBranchKnown = snapshot.baseCommit.has_value();
        return item;
    };

    QList<WorkItem> rows;
    QSet<QString> branchesWithWorktree;
    for (qsizetype i = 0; i < snapshot.worktrees.size(); ++i) {
        const GitWorktreeRecord& record = snapshot.worktrees[i];
        if (record.isBare)
            continue;
        const QString& path = paths[i];
        // A folder two records name is one row, the first record's, as git's removal takes the
        // first; the other's branch is still checked out there to git.
        if (paths.indexOf(path) < i) {
            if (record.branch)
                branchesWithWorktree.insert(*record.branch);
            continue;
        }
        WorkItem item = newItem();
        item.id = repositoryID + QStringLiteral("|worktree|") + path;
        item.worktreePath = path;
        item.branch = record.branch;
        item.tip = tipOf(record.head);
        if (record.branch) {
            if (const GitBranchRecord* branch = branchesByName.value(*record.branch)) {
                item.upstream = branch->upstream;
                item.committedAt = branch->committedAt;
            }
            branchesWithWorktree.insert(*record.branch);
        }
        WorkFacts& facts = item.facts;
        facts.isMainCheckout = i == 0;
        facts.isMainCopy = i == 0 || (record.branch && record.branch == snapshot.localBaseName);
        facts.hasWorktree = true;
        facts.isLocked = record.isLocked;
        facts.lockReason = record.lockReason;
        facts.isDetached = !record.branch;
        facts.containsOtherWorktree = false;
        for (qsizetype j = 0; j < paths.size(); ++j) {
            if (j != i && paths[j] != path && RepositoryLocator::isAtOrInside(paths[j], path))
                facts.containsOtherWorktree = true;
            if (j != i && paths[j] == path)
                facts.namedByAnotherRecord = true;
            if (j != i && record.branch && snapshot.worktrees[j].branch == record.branch)
                facts.branchCheckedOutElsewhere = true;
        }
        facts.stashCount = record.branch ? snapshot.stashCounts.value(*record.branch, 0) : 0;
        if (locator.isAllowed(path)) {
            // Gone only where nothing is: a link that leads nowhere, or a place Tallix can't look
            // at, is something git would not take for the worktree, as the clearing finds too.
            facts.folderExists = FolderRemoval::inspect(path).kind != FolderRemoval::PathKind::missing;
            facts.folderReadable = !(locator.isProtected(path) && RepositoryLocator::isManagedByICloud(path));
        } else {
            // Not ours to look at: taken as there, and not read.
            facts.folderExists = true;
            facts.folderReadable = false;
        }
        rows.append(std::move(item));
    }

    for (const GitBranchRecord& record : snapshot.branches) {
        if (branchesWithWorktree.contains(record.name))
            continue;
        WorkItem item = newItem();
        item.id = repositoryID + QStringLiteral("|branch|") + record.name;
        item.branch = record.name;
        item.tip = record.tip;
        item.upstream = record.upstream;
        item.committedAt = record.committedAt;
        item.facts.isMainCopy = record.name == snapshot.localBaseName;
        item.facts.hasWorktree = false;
        item.facts.folderExists = false;
        item.facts.folderReadable = true;
        item.facts.stashCount = snapshot.stashCounts.value(record.name, 0);
        rows.append(std::move(item));
    }
    return rows;
}

QStringList onFiles(const WorkItem& item, const QStringList& arguments) {
    if (item.facts.isMainCheckout || !item.worktreePath)
        return arguments;
    return GitClient::worktreeOptions(*item.worktreePath) + arguments;
}

QStringList statusArguments(bool ignored) {
    QStringList arguments = {QStringLiteral("status"), QStringLiteral("--porcelain=v1"),
                             QStringLiteral("-z")};
    if (ignored)
        arguments << QStringLiteral("--ignored");
    return arguments << QStringLiteral("--untracked-files=normal")
                     << QStringLiteral("--ignore-submodules=none");
}

QCoro::Task<Changes> changes(GitClient git, WorkItem item, std::optional<QString> gitFolder,
                             std::chrono::milliseconds timeout, CancelToken token, FilterAnswers filters,
                             std::optional<QList<GitParsing::IndexLinks::Skipped>> skipped) {
    Changes found;
    if (!item.worktreePath)
        co_return found;
    const QString folder = *item.worktreePath;
    found.status = co_await filters.runOnFiles(git, folder, onFiles(item, statusArguments()), timeout, token);
    found.refusal = found.status.refusal;
    if (!found.status.usable())
        co_return found;
    // Nothing to read on the pool: a short answer is counted here.
    if ((!gitFolder || (skipped && skipped->isEmpty())) &&
        found.status.standardOutput.size() <= smallOutput) {
        found.counts = GitParsing::statusCounts(found.status.standardOutput);
        co_return found;
    }
    found.counts = co_await runOnPool([porcelain = found.status.standardOutput, folder, gitFolder, token,
                                       entries = std::move(skipped)]() -> std::optional<GitStatusCounts> {
        GitStatusCounts counts = GitParsing::statusCounts(porcelain);
        if (!gitFolder)
            return counts;
        const std::optional<QStringList> skipped = entries
                                                       ? SkippedFiles::changed(folder, *entries, token)
                                                       : SkippedFiles::changedIn(folder, *gitFolder, token);
        if (!skipped)
            return std::nullopt;
        // A skipped file git lists all the same (a staged change) counts once.
        const QStringList listed = GitParsing::changedPaths(porcelain);
        const QSet<QString> counted(listed.cbegin(), listed.cend());
        for (const QString& path : *skipped)
            if (!counted.contains(path))
                ++counts.changed;
        return counts;
    });
    if (!found.counts && !token.isCancelled())
        found.refusal = SkippedFiles::uncompared;
    co_return found;
}

QCoro::Task<std::optional<QStringList>> ignoredFiles(GitClient git, WorkItem item, CancelToken token,
                                                     FilterAnswers filters) {
    if (!item.worktreePath)
        co_return std::nullopt;
    const CommandOutput output = co_await filters.runOnFiles(
        git, *item.worktreePath, onFiles(item, statusArguments(true)), statusTimeout, token);
    if (!output.usable())
        co_return std::nullopt;
    co_return GitParsing::statusCounts(output.standardOutput).ignored;
}

QCoro::Task<RowProbe> probe(GitClient git, WorkItem item, QString repository,
                            std::optional<QString> baseCommit, CancelToken token, FilterAnswers filters,
                            std::optional<QString> gitFolder,
                            std::optional<QList<GitParsing::IndexLinks::Skipped>> skipped) {
    RowProbe result;
    if (item.worktreePath && item.facts.folderExists && item.facts.folderReadable) {
        Changes found =
            co_await changes(git, item, gitFolder, statusTimeout, token, filters, std::move(skipped));
        result.counts = found.counts;
        result.changesUnread = std::move(found.refusal);
    }
    if (!item.tip) {
        result.commitsAtRisk = 0;
        co_return result;
    }
    QStringList arguments = {QStringLiteral("rev-list"), QStringLiteral("--count"), *item.tip,
                             QStringLiteral("--not")};
    if (item.branch) {
        arguments << QStringLiteral("--remotes") << QStringLiteral("--tags");
        if (baseCommit)
            arguments << *baseCommit;
    } else {
        arguments << QStringLiteral("--branches") << QStringLiteral("--tags") << QStringLiteral("--remotes");
    }
    const CommandOutput count = co_await git.run(repository, arguments, gitTimeout, token);
    if (count.usable())
        result.commitsAtRisk = decimalInteger(count.text().trimmed());
    co_return result;
}

} // namespace tallix::RepositoryReader
