#include "core/git/reading/RepositoryReader.h"
#include "core/git/reading/WorktreeList.h"

#include "core/async/RunAside.h"
#include "core/async/RunOnPool.h"
#include "core/async/SharedTask.h"
#include "core/git/DecimalInteger.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/ParsedAnswer.h"
#include "core/git/reading/SkippedFiles.h"
#include "core/git/reading/SymbolicRefs.h"
#include "core/git/reading/WorktreeRecords.h"

#include <QFile>
#include <QSet>
#include <QStringBuilder>

#include <sys/stat.h>

namespace tallix::RepositoryReader {

namespace {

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

using Entries = QList<GitParsing::IndexLinks::Skipped>;

struct Counted {
    std::optional<GitStatusCounts> counts;
    QList<WorkFacts::HiddenEdit> hidden;
    bool needsSettings = false;
    std::optional<Entries> entries; // compared again with the settings
    bool indexChanged = false;      // the index is not the one read before the status
};

// Blocking. git's status counted, with the skipped entries that differ (none: no git folder,
// else none read: can't tell).
Counted countChanges(const QByteArray& porcelain, const QString& folder,
                     const std::optional<std::optional<Entries>>& skipped, const CancelToken& token,
                     const std::optional<SkippedFiles::Settings>& settings) {
    Counted result{GitParsing::statusCounts(porcelain), {}, false, std::nullopt};
    if (!skipped)
        return result;
    const std::optional<SkippedFiles::Outcome> outcome =
        *skipped ? SkippedFiles::compare(folder, **skipped, token, settings) : std::nullopt;
    if (!outcome)
        return {};
    result.needsSettings = outcome->needsSettings && !settings;
    if (result.needsSettings)
        result.entries = *skipped;
    // A skipped file git lists all the same (a staged change) counts once.
    const QStringList listed = GitParsing::changedPaths(porcelain);
    const QSet<QString> counted(listed.cbegin(), listed.cend());
    for (const GitParsing::IndexLinks::Skipped& entry : outcome->changed) {
        const QString path = QFile::decodeName(entry.path);
        if (counted.contains(path))
            continue;
        ++result.counts->changed;
        result.hidden.append({path, entry.skipWorktree, outcome->uncompared.contains(entry.path)});
    }
    return result;
}

// Blocking. What git's config answer (`config -z --get-regexp`) says of its conversions on
// the way in; none when Tallix can't tell (a value git would refuse or a path it can't place).
std::optional<SkippedFiles::Settings> conversionSettingsFrom(const QByteArray& output,
                                                             const QString& repositoryID) {
    std::optional<QByteArray> autocrlf;
    std::optional<std::optional<QByteArray>> attributesFile;
    for (const QByteArray& record : output.split('\0')) {
        if (record.isEmpty())
            continue;
        const qsizetype newline = record.indexOf('\n');
        const QByteArray key = record.left(newline < 0 ? record.size() : newline);
        const std::optional<QByteArray> value =
            newline < 0 ? std::nullopt : std::optional(record.mid(newline + 1));
        if (key == "core.autocrlf")
            autocrlf = value.value_or("true");
        else if (key == "core.attributesfile")
            attributesFile = value;
    }
    SkippedFiles::Settings settings;
    if (autocrlf) {
        if (autocrlf->toLower() == "input")
            settings.autocrlf = SkippedFiles::Settings::AutoCrlf::input;
        else if (const std::optional<bool> on = GitParsing::configBoolean(*autocrlf))
            settings.autocrlf =
                *on ? SkippedFiles::Settings::AutoCrlf::on : SkippedFiles::Settings::AutoCrlf::off;
        else
            return std::nullopt;
    }
    const QString home = qEnvironmentVariable("HOME");
    if (attributesFile) {
        if (!*attributesFile)
            return std::nullopt; // no path: git refuses it
        const QString path = QFile::decodeName(**attributesFile);
        if (path.startsWith(u'/'))
            settings.userAttributes = path;
        else if (path.startsWith(QStringLiteral("~/")) && home.startsWith(u'/'))
            settings.userAttributes = home + path.mid(1);
        else
            return std::nullopt;
    } else if (const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME"); !xdg.isEmpty()) {
        settings.userAttributes = xdg + QStringLiteral("/git/attributes");
    } else if (!home.isEmpty()) {
        settings.userAttributes = home + QStringLiteral("/.config/git/attributes");
    }
    if (!qEnvironmentVariableIsSet("GIT_ATTR_NOSYSTEM") ||
        GitParsing::configBoolean(qgetenv("GIT_ATTR_NOSYSTEM")) == false)
        settings.systemAttributes = QStringLiteral("/etc/gitattributes");
    if (!repositoryID.isEmpty())
        settings.commonFolder = repositoryID;
    return settings;
}

// What git's config says of its conversions on the way in, in the row's folder; none when
// Tallix can't tell (git failed, or as conversionSettingsFrom). The answer is read on the pool.
QCoro::Task<std::optional<SkippedFiles::Settings>>
conversionSettings(const GitClient& git, const WorkItem& item, const CancelToken& token) {
    const CommandOutput config = co_await git.run(
        *item.worktreePath,
        onFiles(item, {QStringLiteral("config"), QStringLiteral("-z"), QStringLiteral("--get-regexp"),
                       QStringLiteral("^core\\.(autocrlf|attributesfile)$")}),
        gitTimeout, token);
    // Nothing set is git's 1 with no output.
    if (config.timedOut || config.truncated ||
        !(config.status == 0 || (config.status == 1 && config.standardOutput.isEmpty())))
        co_return std::nullopt;
    co_return co_await runOnPool([output = config.standardOutput, repositoryID = item.repositoryID] {
        return conversionSettingsFrom(output, repositoryID);
    });
}

// Runs a step after git as the caller asked, else on the pool.
QCoro::Task<bool> stepAfterGit(const StepAfterGit& afterGit, std::function<void()> work) {
    if (afterGit)
        co_return co_await afterGit(std::move(work));
    co_await runOnPool(std::move(work));
    co_return true;
}

} // namespace

namespace {

QCoro::Task<bool> noted(LookAside given, std::shared_ptr<bool> unanswered, std::function<void()> work) {
    const bool answered = co_await given(std::move(work));
    if (!answered)
        *unanswered = true;
    co_return answered;
}

} // namespace

NotedLooks::NotedLooks(LookAside given) {
    if (given)
        m_look = [given = std::move(given), unanswered = m_unanswered](std::function<void()> work) {
            return noted(given, unanswered, std::move(work));
        };
}

namespace {

QStringList branchesArguments(Reading reading) {
    return {QStringLiteral("for-each-ref"), QStringLiteral("refs/heads"),
            reading == Reading::whole ? GitParsing::branchFormat : GitParsing::branchTipsFormat};
}

// Named as a revision alone: a core.worktree in the config makes git look for a file of that name too.
const QStringList stashesArguments = {QStringLiteral("log"), QStringLiteral("-g"),
                                      QStringLiteral("--format=%gs"), QStringLiteral("refs/stash"),
                                      QStringLiteral("--")};

// Blocking. The branches git keeps as links to a ref name (core.preferSymlinkRefs), which
// for-each-ref passes over, as it lists a symbolic ref: at the tip of the branch they lead to in
// the end, naming that one. A link that leads to no listed branch (dangling, or out of
// refs/heads/) is passed over as for-each-ref passes over a dangling one. Why not where the links
// can't be read whole.
std::variant<QList<GitBranchRecord>, SymbolicRefs::Unread>
linkedBranches(const QString& directory, const QList<GitBranchRecord>& branches) {
    const std::variant<QList<SymbolicRefs::Link>, SymbolicRefs::Unread> read = SymbolicRefs::links(directory);
    if (const SymbolicRefs::Unread* why = std::get_if<SymbolicRefs::Unread>(&read))
        return *why;
    const QList<SymbolicRefs::Link>* links = std::get_if<QList<SymbolicRefs::Link>>(&read);
    if (links->isEmpty())
        return QList<GitBranchRecord>();
    QHash<QString, qsizetype> listed;
    for (qsizetype i = 0; i < branches.size(); ++i)
        listed.insert(branches[i].name, i);
    QHash<QString, QString> linked;
    for (const SymbolicRefs::Link& link : *links)
        linked.insert(link.branch, link.target);
    const QString prefix = QStringLiteral("refs/heads/");
    QList<GitBranchRecord> found;
    for (const SymbolicRefs::Link& link : *links) {
        if (listed.contains(link.branch))
            continue;
        QString next = link.target;
        for (int depth = 0; depth <= SymbolicRefs::depthLimit && next.startsWith(prefix); ++depth) {
            const QString name = next.mid(prefix.size());
            if (const auto at = listed.constFind(name); at != listed.cend()) {
                GitBranchRecord record = branches[*at];
                record.name = link.branch;
                record.upstream.reset();
                record.upstreamIsGone = false;
                record.aliasOf = record.aliasOf.value_or(name);
                found.append(std::move(record));
                break;
            }
            if (!linked.contains(name))
                break;
            next = linked.value(name);
        }
    }
    return found;
}

// The main branch, read into a snapshot of its own.
QCoro::Task<RepositorySnapshot> baseOf(GitClient git, QString directory, CancelToken token) {
    RepositorySnapshot base;
    co_await readBase(git, directory, base, token);
    co_return base;
}

} // namespace

QCoro::Task<RepositorySnapshot> read(GitClient git, LocatedRepository located, CancelToken token,
                                     LookAside lookAside, Reading reading) {
    RepositorySnapshot snapshot;
    snapshot.located = located;
    const QString directory = located.commonDirectory;
    // A look of Tallix's own into the repository's files: one that got no answer ends the reading
    // (as the disk's doing unless the reading was cut short before it).
    const auto look = [&](std::function<void()> work) -> QCoro::Task<bool> {
        const bool cutShort = token.isCancelled();
        const bool answered = lookAside ? co_await lookAside(std::move(work))
                                        : (co_await runAside(directory, std::move(work), token)).has_value();
        if (!answered) {
            snapshot.failure = diskUnanswered;
            snapshot.diskUnanswered = !cutShort;
        }
        co_return answered;
    };

    // Nearly every git below reads the worktree records: none is started past their bound.
    // Written by the look, read once it has returned.
    const auto refused = std::make_shared<std::optional<QString>>();
    if (!co_await look([directory, refused] { *refused = WorktreeRecords::refusal(directory); }))
        co_return snapshot;
    if (*refused) {
        snapshot.failure = std::move(*refused);
        snapshot.ownRefusal = true;
        co_return snapshot;
    }
    std::variant<QList<GitWorktreeRecord>, CommandOutput> worktrees =
        co_await WorktreeList::records(git, directory, gitTimeout, token);
    if (const CommandOutput* failed = std::get_if<CommandOutput>(&worktrees)) {
        snapshot.failure = failed->timedOut ? QStringLiteral("Git took too long to answer.")
                                            : QStringLiteral("Git couldn't read this repository.");
        co_return snapshot;
    }
    snapshot.worktrees = std::get<QList<GitWorktreeRecord>>(std::move(worktrees));

    // Past the list, which looks at every worktree's folder, a clearing's read asks git the rest
    // at once (each answer from the git folder alone), and waits for every answer before it goes
    // on: none waits on another's, and the rows of a batch wait on the whole read.
    std::optional<SharedTask<CommandOutput>> stashesAsked;
    std::optional<SharedTask<RepositorySnapshot>> baseAsked;
    if (reading == Reading::forClearing) {
        stashesAsked.emplace(git.run(directory, stashesArguments, gitTimeout, token));
        baseAsked.emplace(baseOf(git, directory, token));
    }
    CommandOutput branches = co_await git.run(directory, branchesArguments(reading), gitTimeout, token);
    CommandOutput stashes;
    std::optional<RepositorySnapshot> base;
    if (stashesAsked) {
        stashes = co_await stashesAsked->result();
        base = co_await baseAsked->result();
    }
    if (!branches.usable()) {
        snapshot.failure = QStringLiteral("Git couldn't list this repository's branches.");
        co_return snapshot;
    }
    snapshot.branches =
        co_await parsedAnswer(std::move(branches.standardOutput), [](const QByteArray& bytes) {
            return GitParsing::branches(QString::fromUtf8(bytes));
        });

    // A repository without stashes fails here; that only means no stashes.
    if (!stashesAsked)
        stashes = co_await git.run(directory, stashesArguments, gitTimeout, token);
    if (stashes.usable())
        snapshot.stashCounts =
            co_await parsedAnswer(std::move(stashes.standardOutput), [](const QByteArray& bytes) {
                return GitParsing::stashCountsByBranch(QString::fromUtf8(bytes));
            });

    // Which project it is: no check of a clearing's asks.
    CommandOutput remote;
    if (reading == Reading::whole)
        remote = co_await git.run(
            directory,
            {QStringLiteral("config"), QStringLiteral("--get"), QStringLiteral("remote.origin.url")},
            gitTimeout, token);
    if (remote.usable())
        snapshot.project =
            co_await parsedAnswer(std::move(remote.standardOutput), [](const QByteArray& bytes) {
                return ProjectIdentity::fromRemote(QString::fromUtf8(bytes).trimmed());
            });

    if (base) {
        snapshot.baseRef = base->baseRef;
        snapshot.baseCommit = base->baseCommit;
        snapshot.localBaseName = base->localBaseName;
    } else {
        co_await readBase(git, directory, snapshot, token);
    }
    struct Found {
        std::optional<QDateTime> lastFetchedAt;
        BranchHolds holds;
        std::variant<QList<GitBranchRecord>, SymbolicRefs::Unread> linked;
    };
    const auto found = std::make_shared<Found>();
    if (co_await look([directory, found, branches = snapshot.branches] {
            *found = {modifiedAt(directory + QStringLiteral("/FETCH_HEAD")),
                      GitOperations::branchesHeld(directory), linkedBranches(directory, branches)};
        })) {
        snapshot.lastFetchedAt = found->lastFetchedAt;
        snapshot.branchHolds = found->holds;
        // The branch such a link names must never be taken for one nothing names.
        if (const QList<GitBranchRecord>* linked = std::get_if<QList<GitBranchRecord>>(&found->linked)) {
            snapshot.branches += *linked;
        } else {
            switch (std::get<SymbolicRefs::Unread>(found->linked)) {
            case SymbolicRefs::Unread::unreadable:
                snapshot.failure = QStringLiteral("Tallix couldn't read this repository's branches.");
                break;
            case SymbolicRefs::Unread::tooManyLinks:
                snapshot.failure = tooManyBranchLinks;
                snapshot.ownRefusal = true;
                break;
            case SymbolicRefs::Unread::tooMany:
                snapshot.failure = tooManyBranchFiles;
                snapshot.ownRefusal = true;
                break;
            }
        }
    }
    co_return snapshot;
}

QCoro::Task<std::optional<QHash<QString, qint64>>> stashCounts(const GitClient& git, const QString& directory,
                                                               CancelToken token) {
    CommandOutput listed = co_await git.run(directory, stashesArguments, gitTimeout, token);
    if (!listed.usable())
        co_return std::nullopt;
    co_return co_await parsedAnswer(std::move(listed.standardOutput), [](const QByteArray& bytes) {
        return GitParsing::stashCountsByBranch(QString::fromUtf8(bytes));
    });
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

PlaceLooks PlaceLook::at(const QStringList& folders) {
    PlaceLooks looks;
    looks.reserve(folders.size());
    for (const QString& folder : folders) {
        // The stamp says what lstat would; only where there is none is it asked why.
        const FileStamp stamp = FileStamp::of(folder);
        looks.insert(
            folder,
            {stamp.exists
                 ? PathState{S_ISDIR(stamp.mode) ? PathKind::folder : PathKind::other, stamp.inode, {}}
                 : PathState::of(folder),
             stamp});
    }
    return looks;
}

QStringList foldersToLook(const RepositorySnapshot& snapshot, const RepositoryLocator& locator) {
    QStringList folders;
    QSet<QString> seen;
    for (const GitWorktreeRecord& record : snapshot.worktrees) {
        if (record.isBare)
            continue;
        const QString path = RepositoryLocator::normalized(record.path);
        if (locator.isAllowed(path) && !seen.contains(path)) {
            seen.insert(path);
            folders.append(path);
        }
    }
    return folders;
}

namespace {

// The base by the name it was found by, and every branch that name leads to through symbolic refs
// (`main` kept as another name of `master`): git reads and writes the last one through it, so that
// one is the base. Each alias is listed with the branch it names in the end.
QSet<QString> baseBranches(const std::optional<QString>& name,
                           const QHash<QString, const GitBranchRecord*>& branches) {
    QSet<QString> base;
    for (std::optional<QString> next = name;
         next && !base.contains(*next) && base.size() <= SymbolicRefs::depthLimit;) {
        base.insert(*next);
        const GitBranchRecord* record = branches.value(*next);
        next = record ? record->aliasOf : std::nullopt;
    }
    return base;
}

} // namespace

QList<WorkItem> items(const RepositorySnapshot& snapshot, const RepositoryLocator& locator,
                      const PlaceLooks* looks) {
    const QString& repositoryID = snapshot.located.commonDirectory;
    // Each folder's first record and how many records name it, and how many have each branch
    // checked out, bare ones included: looked up, not compared pairwise, as a repository may hold
    // thousands.
    struct Named {
        qsizetype first = 0;
        int records = 0;
    };
    QStringList paths;
    paths.reserve(snapshot.worktrees.size());
    QHash<QStringView, Named> folders; // views of paths
    QHash<QString, int> checkouts;
    for (qsizetype i = 0; i < snapshot.worktrees.size(); ++i) {
        const GitWorktreeRecord& record = snapshot.worktrees[i];
        paths.append(RepositoryLocator::normalized(record.path));
        auto folder = folders.find(paths.last());
        if (folder == folders.end())
            folder = folders.insert(paths.last(), {i, 0});
        ++folder->records;
        if (record.branch)
            ++checkouts[*record.branch];
    }
    // The recorded folders another record's folder lies in: each folder's parents, with and
    // without the "/" after them, as RepositoryLocator::isAtOrInside takes them.
    QSet<QStringView> holding;
    for (const QString& path : std::as_const(paths)) {
        for (qsizetype slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', slash + 1)) {
            for (const qsizetype length : {slash, slash + 1}) {
                const QStringView parent = QStringView(path).left(length);
                if (length < path.size() && folders.contains(parent))
                    holding.insert(parent);
            }
        }
    }
    QHash<QString, const GitBranchRecord*> branchesByName;
    for (const GitBranchRecord& record : snapshot.branches)
        if (!branchesByName.contains(record.name))
            branchesByName.insert(record.name, &record);
    const QSet<QString> base = baseBranches(snapshot.localBaseName, branchesByName);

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
        const Named named = folders.value(path);
        // A folder two records name is one row, the first record's, as git's removal takes the
        // first; the other's branch is still checked out there to git.
        if (named.first < i) {
            if (record.branch)
                branchesWithWorktree.insert(*record.branch);
            continue;
        }
        WorkItem item = newItem();
        item.id = repositoryID % u"|worktree|" % path;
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
        facts.isMainCopy = i == 0 || (record.branch && base.contains(*record.branch));
        facts.hasWorktree = true;
        facts.isLocked = record.isLocked;
        facts.lockReason = record.lockReason;
        facts.isDetached = !record.branch;
        facts.containsOtherWorktree = holding.contains(path);
        facts.namedByAnotherRecord = named.records > 1;
        facts.branchCheckedOutElsewhere = record.branch && checkouts.value(*record.branch) > 1;
        facts.stashCount = record.branch ? snapshot.stashCounts.value(*record.branch, 0) : 0;
        if (record.branch)
            facts.branchHeld = snapshot.branchHolds.of(*record.branch);
        const auto look = looks ? looks->constFind(path) : PlaceLooks::const_iterator();
        if (looks && locator.isAllowed(path) && look == looks->cend()) {
            // Its disk gave no answer: what is there can't be told.
            facts.folderExists = true;
            facts.folderReadable = false;
            facts.diskUnanswered = true;
        } else if (locator.isAllowed(path)) {
            // Gone only where nothing is: a link that leads nowhere, or a place Tallix can't look
            // at, is something git would not take for the worktree, as the clearing finds too.
            const PathState state = looks ? look->state : PathState::of(path);
            facts.folderExists = state.kind != PathKind::missing;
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
        // Made at its size at once (a sum grows each text it appends to): a row keeps its id.
        item.id = repositoryID % u"|branch|" % record.name;
        item.branch = record.name;
        item.tip = record.tip;
        item.upstream = record.upstream;
        item.committedAt = record.committedAt;
        item.facts.isMainCopy = base.contains(record.name);
        item.facts.hasWorktree = false;
        item.facts.folderExists = false;
        item.facts.folderReadable = true;
        item.facts.stashCount = snapshot.stashCounts.value(record.name, 0);
        item.facts.branchHeld = snapshot.branchHolds.of(record.name);
        item.facts.aliasOf = record.aliasOf;
        rows.append(std::move(item));
    }
    return rows;
}

QCoro::Task<Rows> rowsOf(RepositorySnapshot snapshot, RepositoryLocator locator, CancelToken token) {
    const auto parted = [snapshot, locator] { return Aside::byDisk(foldersToLook(snapshot, locator)); };
    // Parted by disk on the pool too where a repository lists many (it may list thousands); a few
    // cost less than a round trip there.
    const QList<QStringList> byDisk =
        snapshot.worktrees.size() <= Aside::fewToPart ? parted() : co_await runOnPool(parted);
    QList<SharedTask<UntilCancelled<PlaceLooks>>> looking;
    looking.reserve(byDisk.size());
    for (const QStringList& folders : byDisk)
        looking.append(SharedTask<UntilCancelled<PlaceLooks>>(
            runAside(folders.first(), [folders] { return PlaceLook::at(folders); }, token)));
    QList<PlaceLooks> found;
    found.reserve(looking.size());
    for (const SharedTask<UntilCancelled<PlaceLooks>>& disk : std::as_const(looking))
        if (const UntilCancelled<PlaceLooks> looks = co_await disk.result())
            found.append(*looks);
    co_return co_await runOnPool(
        [snapshot = std::move(snapshot), locator = std::move(locator), found = std::move(found)] {
            Rows rows;
            for (const PlaceLooks& looks : found)
                rows.looks.insert(looks);
            rows.items = items(snapshot, locator, &rows.looks);
            return rows;
        });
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

namespace {

// How git may run on the row's folder's files, for the command to come: the answer given for
// them, as it is where fresh, else checked again; one asked now for any other, as for a folder
// nobody vouched for.
QCoro::Task<GitRunAnswer> answerFor(GitClient git, WorkItem item, std::optional<GitRunAnswer> given,
                                    bool fresh, std::chrono::milliseconds timeout, CancelToken token,
                                    LookAside look = {}) {
    const QString folder = *item.worktreePath;
    const QStringList gitOptions = onFiles(item, {});
    if (!given || !given->isFor(folder, gitOptions))
        co_return co_await FilterAnswers().answer(git, folder, gitOptions, std::nullopt, timeout, token, {},
                                                  std::move(look));
    if (fresh)
        co_return GitRunAnswer(*given);
    co_return co_await given->checked(git, timeout, token, std::move(look));
}

} // namespace

QCoro::Task<Changes> changes(GitClient git, WorkItem item, std::optional<QString> gitFolder,
                             std::chrono::milliseconds timeout, CancelToken token,
                             std::optional<GitRunAnswer> given, std::optional<GitIndex::Entries> index,
                             CheckSteps steps) {
    Changes found;
    if (!item.worktreePath)
        co_return found;
    const QString folder = *item.worktreePath;
    const bool indexGiven = index.has_value();
    std::optional<GitRunAnswer> answer = std::move(given);
    bool fresh = steps.freshAnswer;
    for (int reads = 1;; ++reads) {
        found = {};
        if (gitFolder && !index) {
            std::optional<GitIndex::Entries> read = co_await lookWith(
                steps.look, [gitFolder = *gitFolder] { return GitIndex::submoduleEntries(gitFolder); });
            if (!read)
                co_return found;
            index = std::move(*read);
        }
        // Checked once before each status, but the first where no git ran since it was made.
        answer =
            co_await answerFor(git, item, answer, std::exchange(fresh, false), timeout, token, steps.look);
        found.status = co_await git.runOnFiles(
            answer->filters(), folder, onFiles(item, statusArguments(steps.listIgnored)), timeout, token);
        found.refusal = found.status.refusal;
        if (!found.status.usable())
            co_return found;
        // Nothing to read on the pool: a short answer is counted here.
        if (!gitFolder && !steps.listIgnored && found.status.standardOutput.size() <= shortAnswer) {
            found.counts = GitParsing::statusCounts(found.status.standardOutput);
            co_return found;
        }
        // Written by the step, read once it has returned.
        const auto counted = std::make_shared<std::optional<Counted>>();
        const auto measured = std::make_shared<IgnoredLook>();
        // The walk of the ignored entries ends where it is once its time is up, or once the step
        // returned (given up, it may still be at work aside).
        const CancelToken walking = token.child();
        std::unique_ptr<ClockTimer> walkBound;
        if (steps.listIgnored)
            walkBound =
                (steps.clock ? steps.clock : Clock::live())
                    ->startTimer(IgnoredEntries::timeBound, false, nullptr, [walking] { walking.cancel(); });
        found.steppedAfterLastGit =
            co_await stepAfterGit(steps.afterGit, [counted, measured, measure = steps.listIgnored,
                                                   porcelain = found.status.standardOutput, folder, gitFolder,
                                                   token, index, walking] {
                if (!gitFolder) {
                    *counted = countChanges(porcelain, folder, std::nullopt, token, {});
                } else if (!GitIndex::unchanged(*gitFolder, *index)) {
                    Counted moved;
                    moved.indexChanged = true;
                    *counted = std::move(moved);
                } else {
                    const bool read = index->kind == GitIndex::Entries::Kind::read && !index->skippedGivenUp;
                    *counted = countChanges(
                        porcelain, folder,
                        std::optional<std::optional<Entries>>(
                            std::in_place, read ? std::optional<Entries>(index->skipped) : std::nullopt),
                        token, {});
                }
                if (measure && (*counted)->counts)
                    *measured = IgnoredEntries::look(folder, (*counted)->counts->ignored,
                                                     IgnoredEntries::lookBound, walking);
            });
        walking.cancel();
        if (!found.steppedAfterLastGit)
            co_return found;
        if (!(*counted)->indexChanged) {
            // Files that differ only where git's conversions could make them the same are
            // compared again with what git's config says of those.
            if ((*counted)->needsSettings && !token.isCancelled()) {
                found.steppedAfterLastGit = false;
                if (const std::optional<SkippedFiles::Settings> settings =
                        co_await conversionSettings(git, item, token)) {
                    found.steppedAfterLastGit = co_await stepAfterGit(
                        steps.afterGit,
                        [counted, porcelain = found.status.standardOutput, folder, token, settings] {
                            const std::optional<Entries> entries = (*counted)->entries;
                            *counted =
                                countChanges(porcelain, folder,
                                             std::optional<std::optional<Entries>>(std::in_place, entries),
                                             token, settings);
                        });
                    if (!found.steppedAfterLastGit)
                        co_return found;
                }
            }
            found.counts = (*counted)->counts;
            found.hiddenEdits = std::move((*counted)->hidden);
            found.ignoredLook = std::move(*measured);
            if (!found.counts && !token.isCancelled())
                found.refusal = SkippedFiles::uncompared;
            co_return found;
        }
        if (indexGiven || reads == 2 || token.isCancelled()) {
            found.indexChanged = true;
            found.refusal = indexMoved;
            co_return found;
        }
        index.reset();
    }
}

IndexRead readIndex(const QString& folder, const QString& gitFolder) {
    IndexRead read{GitIndex::submoduleEntries(gitFolder), {}};
    read.submodules = WorktreeSubmodules::read(folder, gitFolder, read.entries);
    return read;
}

QCoro::Task<FilesCheck> checkFiles(GitClient git, WorkItem item, QString gitFolder,
                                   std::chrono::milliseconds timeout, CancelToken token,
                                   std::optional<GitRunAnswer> answer, std::optional<IndexRead> read,
                                   CheckSteps steps) {
    FilesCheck found;
    if (!item.worktreePath)
        co_return found;
    const QString folder = *item.worktreePath;
    for (int reads = 1;; ++reads) {
        found = {};
        if (!read) {
            read =
                co_await lookWith(steps.look, [folder, gitFolder] { return readIndex(folder, gitFolder); });
            if (!read)
                co_return found;
        }
        // An answer made before holds as it is only for a status with no git run before it.
        if (WorktreeSubmodules::asksGit(read->submodules))
            steps.freshAnswer = false;
        found.submodules =
            co_await WorktreeSubmodules::check(git, folder, read->submodules, timeout, token, steps.look);
        if (found.submodules.unread)
            co_return found;
        found.changes = co_await changes(git, item, gitFolder, timeout, token, answer, read->entries,
                                         {steps.afterGit, std::exchange(steps.freshAnswer, false),
                                          steps.listIgnored, steps.look, steps.clock});
        if (!found.changes.indexChanged || reads == 2 || token.isCancelled())
            co_return found;
        read.reset();
    }
}

QCoro::Task<std::optional<qint64>> commitsAtRisk(GitClient git, WorkItem item, QString repository,
                                                 std::optional<QString> baseCommit, CancelToken token) {
    if (!item.tip)
        co_return qint64(0);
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
    if (!count.usable())
        co_return std::nullopt;
    co_return decimalInteger(count.text().trimmed());
}

QCoro::Task<std::optional<QStringList>> ignoredFiles(GitClient git, WorkItem item, CancelToken token,
                                                     std::optional<GitRunAnswer> given, LookAside look) {
    if (!item.worktreePath)
        co_return std::nullopt;
    const GitRunAnswer answer =
        co_await answerFor(git, item, std::move(given), false, statusTimeout, token, std::move(look));
    CommandOutput output = co_await git.runOnFiles(
        answer.filters(), *item.worktreePath, onFiles(item, statusArguments(true)), statusTimeout, token);
    if (!output.usable())
        co_return std::nullopt;
    co_return co_await parsedAnswer(std::move(output.standardOutput), [](const QByteArray& bytes) {
        return GitParsing::statusCounts(bytes).ignored;
    });
}

QCoro::Task<RowProbe> probe(GitClient git, WorkItem item, QString repository,
                            std::optional<QString> baseCommit, CancelToken token,
                            std::optional<GitRunAnswer> answer, std::optional<QString> gitFolder) {
    RowProbe result;
    if (item.worktreePath && item.facts.folderExists && item.facts.folderReadable) {
        Changes found = co_await changes(git, item, gitFolder, statusTimeout, token, std::move(answer));
        result.counts = found.counts;
        result.changesUnread = std::move(found.refusal);
        result.hiddenEdits = std::move(found.hiddenEdits);
    }
    result.commitsAtRisk = co_await commitsAtRisk(git, item, repository, baseCommit, token);
    co_return result;
}

} // namespace tallix::RepositoryReader
