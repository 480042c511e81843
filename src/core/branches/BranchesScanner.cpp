#include "core/branches/BranchesScanner.h"

#include "core/agents/CursorAgentProvider.h"
#include "core/async/Detached.h"
#include "core/async/NextTurn.h"
#include "core/async/RunAside.h"
#include "core/async/RunOnPool.h"
#include "core/async/UntilCancelled.h"
#include "core/branches/BranchesScannerPass.h"
#include "core/branches/DeletionLog.h"
#include "core/branches/ForEachBounded.h"
#include "core/files/FileLock.h"
#include "core/files/OutsideFile.h"
#include "core/files/PathState.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/ToolStorageScanner.h"
#include "core/git/clearing/GitStepLocks.h"
#include "core/git/clearing/LeftLocks.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/RepositoryReader.h"
#include "core/processes/ProcessScanner.h"
#include "core/system/AppPaths.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocale>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <numeric>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

namespace tallix {

namespace {

struct StuckRemovals {
    QStringList paths;
    QMap<QString, QString> placesTaken;
};

// Each folder looked at aside on its disk's lane: one whose disk gives no answer holds up no scan.
QCoro::Task<StuckRemovals> stuckRemovalsOf(PendingRemovals pending) {
    StuckRemovals stuck;
    for (const PendingRemovals::Stuck& left : co_await pending.stuckAside()) {
        stuck.paths.append(left.entry.path);
        // Git still knows the worktree and its place is not free: the user's folder is there now.
        if (left.placeTaken)
            stuck.placesTaken.insert(left.entry.path, RepositoryLocator::normalized(left.entry.worktree));
    }
    co_return stuck;
}

// Blocking: the repositories the move notes name.
QSet<QString> notedRepositories(const PendingRemovals& pending) {
    QSet<QString> repositories;
    for (const PendingRemovals::Entry& entry : pending.entries())
        if (entry.isMoveNote())
            repositories.insert(entry.repository);
    return repositories;
}

// Hands a snapshot to publish outside the pass that owns the publish function.
QCoro::Task<void> publishAside(std::shared_ptr<BranchesScanner::State> state,
                               BranchesScanner::Publish publish) {
    co_await state->publishNow(publish);
}

// Whether a row's place is taken by something else while a clearing cut short keeps its files.
// Whether clearing the row deletes its branch (a worktree whose folder is gone keeps it).
bool deletesBranch(const WorkItem& item) {
    return item.branch && !item.facts.isMainCopy && (!item.facts.hasWorktree || item.facts.folderExists);
}

bool isPlaceTaken(const WorkItem& item, const QMap<QString, QString>& placesTaken) {
    return item.worktreePath && item.facts.hasWorktree && item.facts.folderExists &&
           std::find(placesTaken.cbegin(), placesTaken.cend(),
                     RepositoryLocator::normalized(*item.worktreePath)) != placesTaken.cend();
}

std::atomic<quint64> mainThreadRows{0};

void workedOn(qsizetype rows) {
    if (const QCoreApplication* application = QCoreApplication::instance();
        application && QThread::currentThread() == application->thread())
        mainThreadRows.fetch_add(quint64(rows), std::memory_order_relaxed);
}

// Characters below U+0300 are their own canonical composition and never combine with a
// character before them.
bool composesAlone(QChar c) {
    return c.unicode() < 0x300;
}

} // namespace

BranchesScanner::Environment BranchesScanner::Environment::live(std::function<QStringList()> addedFolders) {
    Environment environment;
    environment.home = AppPaths::homeDirectory();
    environment.cacheFile = AppPaths::cachesDirectory() + QStringLiteral("/branches-v1.json");
    environment.deletionLogFile =
        AppPaths::applicationSupportDirectory() + QStringLiteral("/branch-deletions.json");
    environment.git = GitClient::find();
    environment.addedFolders = std::move(addedFolders);
    environment.protectedFolders = RepositoryLocator::forCurrentUser({}).protectedFolders();
    environment.pendingRemovalsFile = PendingRemovals::defaultFile();
    // Where the Cursor agent source reads it, which follows XDG_CONFIG_HOME.
    environment.cursorDatabase = CursorAgentProvider::defaultDatabasePath();
    return environment;
}

std::optional<QList<WorkProcess>> BranchesScanner::Environment::liveProcesses() {
    return ProcessScanner::scan(true);
}

QCoro::Task<QList<ToolStorageEntry>> BranchesScanner::Environment::liveToolStorage(QString home,
                                                                                   CancelToken token) {
    return ToolStorageScanner::scan(std::move(home), std::move(token));
}

QCoro::Task<BranchesScanner::IndexUpdate>
BranchesScanner::Environment::liveIndexUpdate(GitClient git, QString repository, QString baseCommit,
                                              std::optional<MainBranchIndex> previous, CancelToken token) {
    QElapsedTimer timer;
    timer.start();
    std::optional<MainBranchIndex> index = co_await MergeDetector::updatedIndex(
        std::move(git), std::move(repository), std::move(baseCommit), std::move(previous), token);
    // Only the runner's time-out keeps git running this long.
    const bool timedOut =
        !index && !token.isCancelled() && timer.elapsed() >= qint64(MergeDetector::indexTimeout.count());
    co_return IndexUpdate{std::move(index), timedOut};
}

BranchesScanner::BranchesScanner(Environment environment)
    : m_state(std::make_shared<State>(std::move(environment))) {}

BranchesScanner::~BranchesScanner() {
    m_state->stopped = true;
    m_state->removalsStop->store(true);
    for (const CancelToken& token : std::as_const(m_state->running))
        token.cancel();
}

const BranchesScanner::Environment& BranchesScanner::environment() const {
    return m_state->environment;
}

QCoro::Task<void> BranchesScanner::scan(bool force, Publish publish, CancelToken token) {
    const std::shared_ptr<State> state = m_state;
    co_await state->scan(force, std::move(publish), std::move(token));
}

QCoro::Task<BranchesScanner::Relinked> BranchesScanner::relink() {
    const std::shared_ptr<State> state = m_state;
    co_return state->applyLinks(co_await state->readProcesses());
}

QCoro::Task<BranchesSnapshot> BranchesScanner::refreshRunningProcesses() {
    co_await relink();
    co_return m_state->currentSnapshot();
}

QCoro::Task<QList<ToolStorageEntry>> BranchesScanner::toolStorage(bool force, CancelToken token) {
    const std::shared_ptr<State> state = m_state;
    co_return co_await state->toolStorage(force, std::move(token));
}

QCoro::Task<WorkEvidence> BranchesScanner::evidence(WorkItem item, CancelToken token) {
    const std::shared_ptr<State> state = m_state;
    co_return co_await state->evidence(std::move(item), std::move(token));
}

QCoro::Task<BranchesScanner::Clearing> BranchesScanner::deleteItems(QList<WorkItem> items, Publish publish,
                                                                    CancelToken token) {
    const std::shared_ptr<State> state = m_state;
    co_return co_await state->deleteItems(std::move(items), std::move(publish), std::move(token));
}

QCoro::Task<RestoreOutcome> BranchesScanner::undo(DeletionRecord record, bool more) {
    const std::shared_ptr<State> state = m_state;
    co_return co_await state->undo(std::move(record), more);
}

QCoro::Task<void> BranchesScanner::settleRecords() {
    const std::shared_ptr<State> state = m_state;
    try {
        co_await state->rereadDeletions();
    } catch (...) {
        reportBackgroundError("settling the deletion log", std::current_exception());
    }
}

QCoro::Task<void> BranchesScanner::removalsDone() {
    const std::shared_ptr<State> state = m_state;
    co_await state->removalsDone();
}

QList<BranchesScanner::LeftBehind> BranchesScanner::takeLeftBehind() {
    return std::exchange(m_state->leftBehind, {});
}

QCoro::Task<void> BranchesScanner::saveAndStop() {
    const std::shared_ptr<State> state = m_state;
    co_await state->saveAndStop();
}

QCoro::Task<void> BranchesScanner::writeLogForQuit() {
    const std::shared_ptr<State> state = m_state;
    state->logAsItChanges = true;
    co_await state->writeUnsaved();
}

BranchesSnapshot BranchesScanner::currentSnapshot() const {
    return m_state->currentSnapshot();
}

BranchesActivity BranchesScanner::activity() const {
    return m_state->activity;
}

const QSet<QString>& BranchesScanner::commonBranchNames() {
    static const QSet<QString> names = {QStringLiteral("main"),    QStringLiteral("master"),
                                        QStringLiteral("develop"), QStringLiteral("dev"),
                                        QStringLiteral("trunk"),   QStringLiteral("HEAD")};
    return names;
}

quint64 BranchesScanner::rowsWorkedOnMainThread() {
    return mainThreadRows.load(std::memory_order_relaxed);
}

bool BranchesScanner::itemOrder(const QString& a, const QString& b) {
    const qsizetype common = std::min(a.size(), b.size());
    // Row ids of one repository share a long prefix: it is passed over four units at a time.
    const QChar* left = a.constData();
    const QChar* right = b.constData();
    qsizetype i = 0;
    for (quint64 u = 0, v = 0; i + 4 <= common; i += 4) {
        std::memcpy(&u, left + i, sizeof u);
        std::memcpy(&v, right + i, sizeof v);
        if (u != v)
            break;
    }
    while (i < common && left[i] == right[i])
        ++i;
    const auto plainAt = [](const QString& s, qsizetype at) {
        return at >= s.size() || (composesAlone(s[at]) && (at + 1 >= s.size() || composesAlone(s[at + 1])));
    };
    // The usual case: the first difference lies in text composition cannot change.
    if (plainAt(a, i) && plainAt(b, i)) {
        if (i == common)
            return a.size() < b.size();
        return a[i] < b[i];
    }
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}

BranchesScanner::Links BranchesScanner::link(const QList<WorkItem>& items,
                                             const QList<SessionLogEntry>& sessions,
                                             const QList<WorkProcess>& processes,
                                             const QSet<QString>& commonBranchNames) {
    QList<const WorkItem*> rows;
    rows.reserve(items.size());
    for (const WorkItem& item : items)
        rows.append(&item);
    return linkRows(rows, sessions, processes, commonBranchNames);
}

QSet<QString> BranchesScanner::branchesOf(const QList<SessionLogEntry>& sessions) {
    QSet<QString> branches;
    for (const SessionLogEntry& entry : sessions)
        if (entry.branch)
            branches.insert(*entry.branch);
    return branches;
}

BranchesScanner::LinkIndex BranchesScanner::LinkIndex::of(const QList<const WorkItem*>& items,
                                                          const QSet<QString>& branches) {
    // Thousands of rows, a few sessions: only the branches sessions name are kept.
    workedOn(items.size());
    LinkIndex index;
    for (const WorkItem* item : items) {
        if (item->worktreePath && !index.worktreeAt.contains(*item->worktreePath))
            index.worktreeAt.insert(*item->worktreePath, {item->id, item->repositoryID, item->branch});
        if (item->branch && branches.contains(*item->branch))
            index.rowsByBranch[*item->branch].append({item->id, item->repositoryID, item->branch});
    }
    return index;
}

BranchesScanner::Links BranchesScanner::linkRows(const QList<const WorkItem*>& items,
                                                 const QList<SessionLogEntry>& sessions,
                                                 const QList<WorkProcess>& processes,
                                                 const QSet<QString>& commonBranchNames) {
    return linkWith(LinkIndex::of(items, branchesOf(sessions)), sessions, processes, commonBranchNames);
}

BranchesScanner::Links BranchesScanner::linkWith(const LinkIndex& index,
                                                 const QList<SessionLogEntry>& sessions,
                                                 const QList<WorkProcess>& processes,
                                                 const QSet<QString>& commonBranchNames) {
    using Row = LinkIndex::Row;
    // The deepest worktree holding a folder: the one at the folder, else the nearest above it,
    // its path written with or (the longer, first) without a closing slash; "/" holds everything.
    const auto worktreeOf = [&](const QString& folder) -> const Row* {
        for (QString at = folder; !at.isEmpty();
             at = at == u'/' ? QString() : RepositoryLocator::parentFolder(at)) {
            if (at != folder && !at.endsWith(u'/'))
                if (const auto row = index.worktreeAt.constFind(at + u'/'); row != index.worktreeAt.cend())
                    return &*row;
            if (const auto row = index.worktreeAt.constFind(at); row != index.worktreeAt.cend())
                return &*row;
        }
        return nullptr;
    };

    // By row id, with the first row of the id: its branch titles the summary.
    QHash<QString, std::pair<const Row*, QList<SessionLogEntry>>> sessionsByRow;
    const auto add = [&](const Row* row, const SessionLogEntry& entry) {
        auto& [first, entries] = sessionsByRow[row->id];
        if (!first)
            first = row;
        entries.append(entry);
    };
    for (const SessionLogEntry& entry : sessions) {
        const Row* worktree = worktreeOf(RepositoryLocator::normalized(entry.folder));
        if (worktree)
            add(worktree, entry);
        if (!entry.branch)
            continue;
        const auto onBranch = index.rowsByBranch.constFind(*entry.branch);
        if (onBranch == index.rowsByBranch.cend())
            continue;
        if (worktree) {
            for (const Row& row : *onBranch)
                if (row.repositoryID == worktree->repositoryID && row.id != worktree->id)
                    add(&row, entry);
        } else if (!commonBranchNames.contains(*entry.branch) && onBranch->size() == 1) {
            add(&onBranch->first(), entry);
        }
    }

    Links links;
    for (const WorkProcess& process : processes)
        if (const Row* worktree = worktreeOf(RepositoryLocator::normalized(process.folder)))
            links.processes[worktree->id].append(process);
    for (auto it = sessionsByRow.cbegin(); it != sessionsByRow.cend(); ++it)
        links.sessions.insert(it.key(), WorkSessionSummary::from(it->second, it->first->branch));
    return links;
}

bool BranchesScanner::holdsNoLinks(const WorkItem& row) {
    return row.sessions.count == 0 && row.sessions.tools.isEmpty() && !row.sessions.lastActiveAt &&
           !row.sessions.title && row.processes.isEmpty() && row.facts.runningProcesses == 0 &&
           !row.facts.sessionActiveRecently;
}

bool BranchesScanner::RowLinks::heldBy(const WorkItem& row) const {
    return row.sessions == sessions && row.processes == processes &&
           row.facts.runningProcesses == processes.size() &&
           row.facts.sessionActiveRecently == sessionActiveRecently;
}

void BranchesScanner::RowLinks::applyTo(WorkItem& row) const {
    row.sessions = sessions;
    row.processes = processes;
    row.facts.runningProcesses = processes.size();
    row.facts.sessionActiveRecently = sessionActiveRecently;
}

BranchesSnapshot BranchesScanner::State::currentSnapshot() const {
    BranchesSnapshot snapshot;
    snapshot.repositories.reserve(snapshots.size());
    for (const RepositorySnapshot& repository : snapshots) {
        const QString& id = repository.located.commonDirectory;
        snapshot.repositories.append(
            {id, repository.located.name, repository.baseRef, repository.lastFetchedAt, repository.project,
             repository.failure ? repository.failure
                                : (gaveUp.contains(id) ? std::optional(gaveUp.value(id)) : std::nullopt)});
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<qsizetype> order(snapshot.repositories.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int byName = collator.compare(snapshot.repositories[a].name, snapshot.repositories[b].name);
        return byName != 0 ? byName < 0 : a < b;
    });
    QList<RepositoryInfo> sorted;
    sorted.reserve(order.size());
    for (qsizetype i : std::as_const(order))
        sorted.append(snapshot.repositories[i]);
    snapshot.repositories = std::move(sorted);
    // What a restore has begun on and not finished is offered for nothing: its Recently Deleted
    // row speaks for it. The rows the last snapshot held as they were keep its chunks.
    WorkRows::Sharing items(published);
    for (const auto& [id, item] : rows)
        if (restoring.isEmpty() || !isBeingRestored(restoring, *item))
            items.append(item);
    snapshot.items = items.take();
    published = snapshot.items;
    snapshot.notCheckedFolders = notCheckedFolders;
    snapshot.activity = activity;
    snapshot.gitIsMissing = !environment.git.has_value();
    snapshot.deletions = offeredDeletions;
    snapshot.unreadableDeletionLog = unreadableLog;
    snapshot.unreadableDeletionRecords = unreadableLog ? unreadableRecords : 0;
    snapshot.stuckRemovals = stuckRemovals;
    snapshot.placesTaken = placesTaken;
    return snapshot;
}

QCoro::Task<void> BranchesScanner::State::loadPersistedState() {
    if (cacheLoaded)
        co_return;
    if (!loading.isValid()) {
        // Every operation that needs the cache waits for this one reading.
        loading = SharedTask<void>([](std::shared_ptr<State> self) -> QCoro::Task<void> {
            std::optional<BranchesCacheFile> read = co_await runOnPool(
                [file = self->environment.cacheFile]() -> std::optional<BranchesCacheFile> {
                    BranchesCacheFile::removeLeftovers(file);
                    // Our own file, but in a folder the user can write: no links, only the user's, a bound.
                    const std::optional<QByteArray> bytes =
                        OutsideFile::read(file, BranchesCacheFile::maximumFileBytes,
                                          OutsideFile::Links::refuse, OutsideFile::Owner::currentUser);
                    if (!bytes)
                        return std::nullopt;
                    return BranchesCacheFile::decoded(*bytes);
                });
            if (read)
                self->cache = std::move(*read);
            co_await self->rereadDeletions();
            if (self->cache.sessionFormat != BranchesCacheFile::currentSessionFormat) {
                self->cache.sessions.clear();
                self->cache.sessionFormat = BranchesCacheFile::currentSessionFormat;
            }
            self->cacheLoaded = true;
        }(shared_from_this()));
    }
    co_await loading.result();
}

BranchesScanner::State::MovedAside BranchesScanner::State::notedWorktrees(const PendingRemovals& pending) {
    MovedAside worktrees;
    for (const PendingRemovals::Entry& entry : pending.entries())
        if (entry.isMoveNote())
            worktrees.insert(RepositoryLocator::normalized(entry.worktree),
                             FileLock::isHeld(pending.holdMark(entry.path))
                                 ? WorkFacts::KeptAside::clearingElsewhere
                                 : WorkFacts::KeptAside::untilNextStart);
    return worktrees;
}

void BranchesScanner::State::keepPlaceTaken(WorkItem& item, const QMap<QString, QString>& placesTaken) {
    if (isPlaceTaken(item, placesTaken)) {
        item.facts.folderReadable = false;
        item.facts.placeTaken = true;
    }
}

void BranchesScanner::State::keepPlaceTaken(SharedWorkItem& item, const QMap<QString, QString>& placesTaken) {
    if ((item->facts.folderReadable || !item->facts.placeTaken) && isPlaceTaken(*item, placesTaken))
        keepPlaceTaken(item.edit(), placesTaken);
}

QCoro::Task<BranchesScanner::State::Settling> BranchesScanner::State::readStuckRemovals(Publish publish) {
    const std::shared_ptr<State> self = shared_from_this();
    const std::optional<QString>& file = environment.pendingRemovalsFile;
    if (!file || file->isEmpty())
        co_return Settling{};
    const PendingRemovals pending(*file, environment.clock);
    relistPublish = publish;
    // Notes the launch's run has not settled yet hold back the rows of their repositories (a
    // git run per repository), so that those see each folder back in its place or git's record
    // gone. The other repositories are read meanwhile.
    Settling settling;
    const SharedTask<void> settled = pending.onceSettled();
    if (settled.isValid() && !settled.isFinished()) {
        QSet<QString> repositories = co_await runOnPool([pending] { return notedRepositories(pending); });
        if (!repositories.isEmpty() && !settled.isFinished())
            settling = Settling{settled, std::move(repositories)};
    }
    co_await listStuckRemovals();
    co_return settling;
}

QCoro::Task<void> BranchesScanner::State::listStuckRemovals() {
    const std::shared_ptr<State> self = shared_from_this();
    const PendingRemovals pending(environment.pendingRemovalsFile.value_or(QString()), environment.clock);
    // Taken before the reading: a run that ends meanwhile is still read after.
    const SharedTask<QList<PendingRemovals::Entry>> launchRun = pending.onceRun();
    const bool launchRunGoesOn = launchRun.isValid() && !launchRun.isFinished();
    StuckRemovals stuck = co_await stuckRemovalsOf(pending);
    movedAsideFrom = co_await runOnPool([pending] { return notedWorktrees(pending); });
    stuckRemovals = std::move(stuck.paths);
    placesTaken = std::move(stuck.placesTaken);
    // What the launch's run is working on is not stuck yet; what it gives up on is, once it ends.
    if (!launchRunGoesOn || std::exchange(awaitsLaunchRun, true))
        co_return;
    auto relist = [](std::shared_ptr<State> self, SharedTask<QList<PendingRemovals::Entry>> run,
                     PendingRemovals pending) -> QCoro::Task<void> {
        co_await run.result();
        self->awaitsLaunchRun = false;
        if (self->stopped)
            co_return;
        StuckRemovals stuck = co_await stuckRemovalsOf(pending);
        self->stuckRemovals = std::move(stuck.paths);
        self->placesTaken = std::move(stuck.placesTaken);
        for (auto& [id, row] : self->rows)
            keepPlaceTaken(row, self->placesTaken);
        co_await self->publishNow(self->relistPublish);
    };
    runDetached(relist(self, launchRun, pending), "listing folders left aside");
}

QCoro::Task<void> BranchesScanner::State::saveCache() {
    const quint64 order = writes->ask();
    // The copy shares the cache's data; encoding and writing happen on the pool. Losing the
    // cache costs only time: a failed save is made good by the next.
    co_await runOnPool([cache = cache, file = environment.cacheFile, writes = writes, order] {
        writes->write(order, cache.encoded(), file);
    });
}

QCoro::Task<void> BranchesScanner::State::saveAndStop() {
    const std::shared_ptr<State> self = shared_from_this();
    activity = BranchesActivity::idle();
    co_await writeUnsaved();
    if (loading.isValid() && !cacheLoaded)
        co_await loading.result();
    if (cacheLoaded)
        co_await saveCache();
}

QCoro::Task<void> BranchesScanner::State::publishNow(const Publish& publish) {
    if (stopped || !publish)
        co_return;
    try {
        co_await publish(currentSnapshot());
    } catch (...) {
        reportBackgroundError("publishing branches", std::current_exception());
    }
}

bool BranchesScanner::State::takePublishSlot() {
    const QDateTime now = environment.now();
    if (lastPublishedAt && *lastPublishedAt <= now &&
        lastPublishedAt->msecsTo(now) < publishIntervalFor(qsizetype(rows.size())).count())
        return false;
    lastPublishedAt = now;
    return true;
}

QCoro::Task<void> BranchesScanner::State::publishIfDue(const Publish& publish) {
    if (takePublishSlot())
        co_await publishNow(publish);
}

QCoro::Task<QList<WorkProcess>> BranchesScanner::State::readProcesses() const {
    const std::optional<QList<WorkProcess>> processes =
        co_await runOnPool([read = environment.processes]() -> std::optional<QList<WorkProcess>> {
            return read ? read() : std::nullopt;
        });
    co_return processes.value_or(QList<WorkProcess>());
}

BranchesScanner::Relinked BranchesScanner::State::applyLinks(const QList<WorkProcess>& processes) {
    const QList<SessionLogEntry> sessions = cache.sessions.values();
    QSet<QString> branches = branchesOf(sessions);
    // Rows that stay, and sessions that name the same branches, keep their index: a relink at
    // rest reads no row it does not link.
    if (!linkIndex || linkIndex->branches != branches) {
        QList<const WorkItem*> items;
        items.reserve(qsizetype(rows.size()));
        for (const auto& [id, item] : rows)
            items.append(item.operator->());
        linkIndex = IndexedRows{LinkIndex::of(items, branches), std::move(branches)};
    }
    Relinked relinked = relinkRows(rows, linkWith(linkIndex->index, sessions, processes, commonBranchNames()),
                                   environment.now(), &holdingLinks);
    holdingLinks = relinked.holding;
    // What a restore has begun on is in no snapshot.
    relinked.changed.removeIf([&](const RowLinks& links) {
        const auto row = rows.find(links.id);
        return row != rows.end() && isBeingRestored(restoring, *row->second);
    });
    return relinked;
}

QCoro::Task<void> BranchesScanner::State::linkAside(QList<WorkProcess> processes, CancelToken token) {
    const std::shared_ptr<State> self = shared_from_this();
    QList<SharedWorkItem> held;
    held.reserve(qsizetype(rows.size()));
    for (const auto& [id, row] : rows)
        held.append(row);
    const quint64 resets = linkIndex.resets();
    struct Linked {
        Relinked relinked;
        IndexedRows index;
    };
    Linked linked = co_await runOnLastingPool([held = std::move(held), sessions = cache.sessions.values(),
                                               processes = std::move(processes),
                                               now = environment.now()]() mutable {
        QSet<QString> branches = branchesOf(sessions);
        QList<const WorkItem*> items;
        items.reserve(held.size());
        for (const SharedWorkItem& row : std::as_const(held))
            items.append(row.operator->());
        LinkIndex index = LinkIndex::of(items, branches);
        // The rows shown are held here too: a row linked is a copy of the pool's own.
        Relinked relinked = relinkRows(held, linkWith(index, sessions, processes, commonBranchNames()), now);
        items = {};
        held = {};
        return Linked{std::move(relinked), IndexedRows{std::move(index), std::move(branches)}};
    });
    if (token.isCancelled() || stopped)
        co_return;
    for (const RowLinks& links : std::as_const(linked.relinked.changed))
        if (const auto row = rows.find(links.id); row != rows.end() && !links.heldBy(*row->second))
            links.applyTo(row->second.edit());
    // A relink meanwhile may have linked rows of its own: they stay looked at.
    holdingLinks.unite(linked.relinked.holding);
    if (linkIndex.resets() == resets)
        linkIndex = std::move(linked.index);
}

QList<SharedWorkItem> BranchesScanner::State::shownOf(const QString& repository) const {
    QList<SharedWorkItem> shown;
    for (const auto& [id, row] : rows)
        if (row->repositoryID == repository)
            shown.append(row);
    return shown;
}

WorkItem BranchesScanner::State::seeded(WorkItem item, const WorkItem* previous,
                                        const RepositorySnapshot& snapshot,
                                        const QHash<QString, FolderSize>& sizes,
                                        const QHash<QString, BranchesCacheFile::Repository>& records) {
    // Only a size that holds for the folder at its place now (taken): one gone frees
    // nothing when cleared, and one put in its place may hold anything.
    if (item.worktreePath && item.facts.folderExists) {
        const auto size = sizes.constFind(*item.worktreePath);
        if (size != sizes.cend()) {
            item.size = *size;
            item.ignoredFiles = size->ignored;
            item.ignoredLook = size->ignoredLook;
        }
    }
    const auto record = records.constFind(item.repositoryID);
    if (item.tip && record != records.cend()) {
        const auto facts = record->tips.constFind(*item.tip);
        // Evidence stays true; facts without it hold only for the base they were computed on.
        if (snapshot.baseCommit && facts != record->tips.cend() &&
            (facts->merge || facts->baseCommit == *snapshot.baseCommit)) {
            item.facts.ownCommits = facts->ownCommits;
            item.facts.merge = facts->merge;
        }
    }
    if (item.tip) {
        item.subject.reset();
        if (record != records.cend() && record->subjects) {
            const auto subject = record->subjects->constFind(*item.tip);
            if (subject != record->subjects->cend())
                item.subject = *subject;
        }
    }
    if (previous && previous->tip == item.tip) {
        item.facts.changedFiles = previous->facts.changedFiles;
        item.facts.untrackedFiles = previous->facts.untrackedFiles;
        item.facts.commitsAtRisk = previous->facts.commitsAtRisk;
        // Read with them, and held as they are until the row is checked again.
        item.facts.holdsSubmodule = previous->facts.holdsSubmodule;
        item.facts.submodulesUnread = previous->facts.submodulesUnread;
        item.facts.changesUnread = previous->facts.changesUnread;
        item.facts.hiddenEdits = previous->facts.hiddenEdits;
        // The last verdict stands until this pass checks the tip again (main may have moved).
        if (!item.facts.ownCommits) {
            item.facts.ownCommits = previous->facts.ownCommits;
            item.facts.merge = previous->facts.merge;
        }
        if (!item.subject)
            item.subject = previous->subject;
    }
    return item;
}

BranchesScanner::State::Taken BranchesScanner::State::taken(Taking taking) {
    workedOn(taking.items.size());
    Taken result;
    const QList<SharedWorkItem>& shown = taking.shown;
    const auto shownRow = [&](const QString& id) -> const SharedWorkItem* {
        const auto at = std::lower_bound(
            shown.cbegin(), shown.cend(), id,
            [](const SharedWorkItem& row, const QString& key) { return itemOrder(row->id, key); });
        return at != shown.cend() && !itemOrder(id, (*at)->id) ? &*at : nullptr;
    };
    for (WorkItem& item : taking.items) {
        ClearingRun::keepNotGone(item, taking.movedAside);
        keepPlaceTaken(item, taking.placesTaken);
        const SharedWorkItem* previous = shownRow(item.id);
        // A cached size holds while nothing changed in its folder. A size, and the ignored files
        // read with it, hold only for the very folder they were measured in: a row shown whose
        // folder is gone or is another now loses them at once, not once its check ends. A folder
        // not read was not looked at.
        if (item.worktreePath) {
            const auto look =
                isMeasurable(item) ? taking.looks.constFind(*item.worktreePath) : taking.looks.cend();
            const auto size = taking.sizes.constFind(*item.worktreePath);
            if (size != taking.sizes.cend() &&
                (look == taking.looks.cend() || !size->holdsFor(look->stamp))) {
                result.staleSizes.append({*item.worktreePath, *size});
                taking.sizes.remove(*item.worktreePath);
            }
            if (previous && (*previous)->size &&
                (look == taking.looks.cend() || !(*previous)->size->isOf(look->stamp)))
                result.sizeLost.append(*previous);
        }
        const QString id = item.id;
        result.reread.insert_or_assign(id,
                                       seeded(std::move(item), previous ? previous->operator->() : nullptr,
                                              taking.snapshot, taking.sizes, taking.records));
    }
    // A row shown before is not shown as seeded: the seed lacks what its last check found (a
    // folder git would not take, a HEAD or changes it could not read), which would offer it.
    for (const SharedWorkItem& row : shown)
        if (!result.reread.contains(row->id))
            result.gone.append(row->id);
    for (const auto& [id, row] : result.reread)
        if (!shownRow(id))
            result.come.emplace_hint(result.come.end(), id, SharedWorkItem(row));
    // What the rows were made from is not kept: a repository may list thousands of each. Emptied
    // with their room (a list's clear() keeps it).
    result.snapshot = std::move(taking.snapshot);
    result.snapshot.worktrees = {};
    result.snapshot.branches = {};
    result.snapshot.stashCounts = {};
    result.snapshot.branchHolds = {};
    return result;
}

QCoro::Task<bool> BranchesScanner::State::takeRows(RepositorySnapshot snapshot, QList<WorkItem> items,
                                                   RepositoryReader::PlaceLooks looks, Rows& reread,
                                                   CancelToken token) {
    const std::shared_ptr<State> self = shared_from_this();
    const QString repository = snapshot.located.commonDirectory;
    Taking taking{std::move(snapshot), std::move(items),   std::move(looks), shownOf(repository),
                  cache.sizes,         cache.repositories, movedAsideFrom,   placesTaken};
    Taken result = co_await runOnLastingPool(
        [taking = std::move(taking)]() mutable { return taken(std::move(taking)); });
    if (token.isCancelled() || stopped)
        co_return false;
    for (const auto& [path, size] : std::as_const(result.staleSizes))
        if (const auto kept = cache.sizes.constFind(path); kept != cache.sizes.cend() && *kept == size)
            cache.sizes.remove(path);
    for (const SharedWorkItem& was : std::as_const(result.sizeLost))
        if (const auto row = rows.find(was->id); row != rows.end() && row->second->size == was->size) {
            WorkItem& shown = row->second.edit();
            shown.size.reset();
            shown.ignoredFiles.reset();
            shown.ignoredLook = {};
        }
    for (const QString& id : std::as_const(result.gone))
        rows.erase(id);
    putInPlace(std::move(result.come));
    linkIndex.reset();
    if (result.snapshot.failure)
        gaveUp.remove(repository);
    snapshots.insert(repository, std::move(result.snapshot));
    reread = std::move(result.reread);
    co_return true;
}

BranchesScanner::State::Checked BranchesScanner::State::checked(Rows reread, QList<SharedWorkItem> shown,
                                                                QMap<QString, QString> placesTaken) {
    workedOn(qsizetype(reread.size()));
    // What the launch's run found since the read.
    for (auto& [id, row] : reread)
        keepPlaceTaken(row, placesTaken);
    // A row its check found as it was shown stays the row shown, which the page need not look at.
    Checked result;
    for (const SharedWorkItem& row : std::as_const(shown)) {
        const auto checked = reread.find(row->id);
        if (checked == reread.end())
            result.gone.append(row->id);
        else if (checked->second == *row)
            reread.erase(checked);
    }
    for (auto& [id, row] : reread)
        result.changed.emplace_hint(result.changed.end(), id, SharedWorkItem(std::move(row)));
    return result;
}

QCoro::Task<bool> BranchesScanner::State::putChecked(QString repository, Rows reread, CancelToken token) {
    const std::shared_ptr<State> self = shared_from_this();
    Checked result = co_await runOnLastingPool(
        [reread = std::move(reread), shown = shownOf(repository), placesTaken = placesTaken]() mutable {
            return checked(std::move(reread), std::move(shown), std::move(placesTaken));
        });
    if (token.isCancelled() || stopped)
        co_return false;
    for (const QString& id : std::as_const(result.gone))
        rows.erase(id);
    putInPlace(std::move(result.changed));
    linkIndex.reset();
    gaveUp.remove(repository);
    co_return true;
}

void BranchesScanner::State::putInPlace(SharedRows put) {
    if (rows.empty()) {
        rows.swap(put);
        return;
    }
    if (put.empty())
        return;
    // A repository's rows stand together: each goes in beside the last, found by a short walk.
    auto at = rows.lower_bound(put.begin()->first);
    while (!put.empty()) {
        auto node = put.extract(put.begin());
        while (at != rows.end() && itemOrder(at->first, node.key()))
            ++at;
        // A row put again comes with its node, which replaces the old one rather than its row:
        // the node was made beside the row (on the lasting pool), and one kept from the rows put
        // before would stand among the memory their rows left, keeping every page of it.
        if (at != rows.end() && !itemOrder(node.key(), at->first))
            at = rows.erase(at);
        rows.insert(at, std::move(node));
    }
}

QCoro::Task<void> BranchesScanner::State::scan(bool force, Publish publish, CancelToken callerToken) {
    const std::shared_ptr<State> self = shared_from_this();
    const CancelToken token = callerToken.child();
    const Registration registration(this, token);

    // Another scanner, or another Tallix, may have changed the log since it was read.
    if (cacheLoaded)
        co_await rereadDeletions();
    co_await loadPersistedState();
    const Settling settling = co_await readStuckRemovals(publish);
    if (token.isCancelled())
        co_return;
    activity = BranchesActivity::readingSessions();
    co_await publishNow(publish);

    const SessionLogIndexer indexer{environment.home, environment.cursorDatabase};
    cache.sessions =
        co_await runOnPool([index = environment.indexSessions, indexer, previous = cache.sessions] {
            return index ? index(indexer, previous) : SessionLogIndex();
        });
    if (token.isCancelled())
        co_return;

    const auto addedFolders = [this] {
        return environment.addedFolders ? environment.addedFolders() : QStringList();
    };
    QStringList folders;
    folders.reserve(cache.sessions.size());
    for (const SessionLogEntry& entry : std::as_const(cache.sessions))
        folders.append(entry.folder);
    folders += addedFolders();
    const RepositoryLocator locator(environment.home, addedFolders(), environment.protectedFolders);
    Pass pass;
    pass.token = token;
    const RepositoryLocator::Located located = co_await locate(pass, locator, folders);
    if (token.isCancelled())
        co_return;
    notCheckedFolders = located.notChecked;

    if (!environment.git) {
        activity = BranchesActivity::idle();
        co_await publishNow(publish);
        co_return;
    }

    // Each repository is read, its rows put in place of those the last pass read from it and
    // published, checked and measured on its own time: one whose git does not answer holds
    // back no other. Rows of repositories not read yet stay as they were.
    pass.publish = publish;
    pass.force = force;
    pass.processListing = SharedTask<QList<WorkProcess>>(readProcesses());
    pass.settling = settling;
    pass.count.located(int(located.repositories.size()));
    co_await forEachBounded<LocatedRepository, RepositoryEnd>(
        located.repositories,
        [this, &pass](LocatedRepository repository) { return scanRepository(std::move(repository), pass); },
        [this, &pass](RepositoryEnd end) -> QCoro::Task<void> {
            if (end == RepositoryEnd::givenUp)
                co_await settleGivenUp(pass);
        },
        token);
    pass.waitNotice.reset();
    if (token.isCancelled()) {
        // Nothing waits any more.
        if (activity.kind() == BranchesActivity::Kind::waitingForGit)
            activity = BranchesActivity::idle();
        co_return;
    }

    // What the last pass read from repositories no longer found goes.
    QSet<QString> found;
    for (const LocatedRepository& repository : located.repositories)
        found.insert(repository.commonDirectory);
    std::erase_if(rows, [&](const auto& row) { return !found.contains(row.second->repositoryID); });
    linkIndex.reset();
    snapshots.removeIf(
        [&](const QHash<QString, RepositorySnapshot>::iterator& it) { return !found.contains(it.key()); });
    gaveUp.removeIf([&](const QHash<QString, QString>::iterator& it) { return !found.contains(it.key()); });
    co_await linkAside(*co_await pass.listProcesses(), token);
    if (located.repositories.isEmpty()) {
        activity = pass.count.activity();
        co_await publishNow(publish);
    }
    co_await saveCache();
    co_await measureLeftovers(pass);
    if (token.isCancelled())
        co_return;
    co_await settleGivenUp(pass);
    if (token.isCancelled())
        co_return;
    activity = BranchesActivity::idle();
    co_await saveCache();
    // A pass cut short publishes nothing more.
    if (token.isCancelled())
        co_return;
    co_await publishNow(publish);
    // Once a pass, on the thread that made its rows: what it dropped lies freed there and in the
    // pool threads' arenas. The rows it replaced are freed once the views have taken the last
    // publication in, which they do at the next turn (a page of thousands merges the pass's last
    // publications into that one): given back before, they would stay.
    if (environment.giveBackMemory) {
        co_await nextTurn();
        co_await runOnLastingPool(environment.giveBackMemory);
    }
}

QCoro::Task<RepositoryLocator::Located> BranchesScanner::State::locate(Pass& pass, RepositoryLocator locator,
                                                                       QStringList folders) {
    const std::shared_ptr<State> self = shared_from_this();
    const auto parted = [folders] {
        QStringList normalized;
        normalized.reserve(folders.size());
        for (const QString& folder : folders)
            normalized.append(RepositoryLocator::normalized(folder));
        return Aside::byDisk(normalized);
    };
    const QList<QStringList> byDisk =
        folders.size() <= Aside::fewToPart ? parted() : co_await runOnPool(parted);
    // Each disk's folders are walked aside, on its lane, until the bound.
    const CancelToken locating = pass.token.child();
    const std::unique_ptr<ClockTimer> bound =
        environment.clock->startTimer(gitAnswerBound, false, nullptr, [locating] { locating.cancel(); });
    QList<SharedTask<UntilCancelled<RepositoryLocator::Located>>> walks;
    for (const QStringList& part : byDisk)
        walks.append(SharedTask<UntilCancelled<RepositoryLocator::Located>>(
            runAside(part.first(), [locator, part] { return locator.locate(part); }, locating)));
    QList<RepositoryLocator::Located> parts;
    QStringList unanswered; // a folder of each disk that gave no answer
    for (qsizetype i = 0; i < walks.size(); ++i) {
        if (const UntilCancelled<RepositoryLocator::Located> found = co_await walks[i].result())
            parts.append(*found);
        else
            unanswered.append(byDisk[i].first());
    }
    if (pass.token.isCancelled())
        co_return {};
    // Each is asked about itself, so that nothing more waits there if it hangs; the repositories
    // read there before are read again as far as it lets them, which says why not.
    QList<SharedTask<bool>> asking;
    for (const QString& folder : std::as_const(unanswered))
        asking.append(SharedTask<bool>(askDisk(pass, folder)));
    for (const SharedTask<bool>& question : std::as_const(asking))
        co_await question.result();
    QSet<QString> disks;
    for (const QString& folder : std::as_const(unanswered))
        disks.insert(Aside::diskOf(folder));
    RepositoryLocator::Located known;
    for (const RepositorySnapshot& snapshot : std::as_const(snapshots))
        if (disks.contains(Aside::diskOf(snapshot.located.commonDirectory)))
            known.repositories.append(snapshot.located);
    parts.append(std::move(known));
    co_return RepositoryLocator::together(parts);
}

QCoro::Task<BranchesScanner::State::RepositoryEnd>
BranchesScanner::State::scanRepository(LocatedRepository located, Pass& pass) {
    const QString id = located.commonDirectory;
    const std::shared_ptr<Pass::Repository> repository = std::make_shared<Pass::Repository>();
    repository->name = located.name;
    repository->token = pass.token.child();
    repository->located = located;
    pass.repositories.insert(id, repository);
    // Git's cancel on its own is the repository given up; the pass's is the pass cut short.
    const CancelToken token = repository->token;
    const auto ended = [&] {
        return pass.token.isCancelled() || stopped || !repository->givenUp ? RepositoryEnd::cutShort
                                                                           : RepositoryEnd::givenUp;
    };
    const bool afterSettling = pass.settling.repositories.contains(id);
    if (afterSettling) {
        const Step settlingWait(*this, pass, &Pass::settlingWaits, id);
        if (!co_await untilCancelled(pass.settling.settled, pass.token))
            co_return RepositoryEnd::cutShort;
    }
    std::optional<RepositorySnapshot> snapshot;
    // From its read on until its end, so the pass never looks idle in between.
    std::optional<Step> working;
    {
        // A wait for git, but while Tallix looks into the repository's files itself.
        std::optional<Step> reading(std::in_place, *this, pass, &Pass::gitWaits, id);
        GitStep asking(*this, pass, id);
        snapshot = co_await RepositoryReader::read(
            *environment.git, located, token, [&](std::function<void()> work) -> QCoro::Task<bool> {
                reading.reset();
                const bool answered = (co_await runAside(id, std::move(work), token)).has_value();
                reading.emplace(*this, pass, &Pass::gitWaits, id);
                co_return answered;
            });
        if (!snapshot->failure)
            asking.answered();
        // A look there that got nothing costs the repository as git that does not answer would.
        repository->waitedOnDisk = snapshot->diskUnanswered;
        if (repository->waitedOnDisk)
            giveUp(pass, id);
        working.emplace(*this, pass, &Pass::working);
    }
    // The disk that kept the read from its end is asked about itself, so that nothing more waits
    // there if it hangs.
    if (repository->givenUp && repository->waitedOnDisk && !pass.token.isCancelled() && !stopped)
        co_await askDisk(pass, id);
    // Its rows are linked to them as soon as they are taken.
    const QList<WorkProcess>& processes = *co_await pass.listProcesses();
    // A reading cut short by the cancel would stand for a failure.
    if (token.isCancelled() || stopped)
        co_return ended();
    if (afterSettling && !std::exchange(pass.listedAfterSettling, true)) {
        co_await listStuckRemovals();
        if (token.isCancelled())
            co_return ended();
    }
    const auto addedFolders = environment.addedFolders ? environment.addedFolders() : QStringList();
    RepositoryReader::Rows read;
    {
        // What is at each folder's place now, before a row takes anything measured there: looked
        // at aside, as its disk may have stopped answering, which then costs the folders there
        // their check alone.
        const CancelToken looking = token.child();
        GitStep watched(*this, pass, id, [looking] { looking.cancel(); });
        read = co_await RepositoryReader::rowsOf(
            *snapshot, RepositoryLocator(environment.home, addedFolders, environment.protectedFolders),
            looking);
        watched.answered();
    }
    if (token.isCancelled() || stopped)
        co_return ended();
    // Each disk whose look gave no answer by the bound is asked about itself, so that nothing more
    // waits there if it hangs.
    QList<SharedTask<bool>> asking;
    QSet<QString> disks;
    for (const WorkItem& item : std::as_const(read.items)) {
        if (!item.facts.diskUnanswered || !item.worktreePath || Aside::hangs(*item.worktreePath))
            continue;
        const QString disk = Aside::diskOf(*item.worktreePath);
        if (!disks.contains(disk)) {
            disks.insert(disk);
            asking.append(SharedTask<bool>(askDisk(pass, *item.worktreePath)));
        }
    }
    for (const SharedTask<bool>& question : std::as_const(asking))
        co_await question.result();
    if (token.isCancelled() || stopped)
        co_return ended();
    // A lock file of git's that a row's branch deletion takes, there already, stops its clearing:
    // the row says which, as the clearing would (one a killed git left, or a git's at work). Looked
    // at aside: a disk that stopped answering costs the rows that fact alone.
    {
        QSet<QString> locks; // the shared ones once
        for (const WorkItem& item : std::as_const(read.items))
            if (deletesBranch(item))
                for (const QString& lock : GitStepLocks::deletionLockPaths(item.repositoryID, *item.branch))
                    locks.insert(lock);
        if (!locks.isEmpty()) {
            const CancelToken looking = token.child();
            GitStep watched(*this, pass, id, [looking] { looking.cancel(); });
            const std::optional<QSet<QString>> there = co_await runAside(
                id,
                [locks] {
                    QSet<QString> found;
                    for (const QString& lock : locks)
                        if (LeftLocks::firstThere({lock}))
                            found.insert(lock);
                    return found;
                },
                looking);
            watched.answered();
            if (there && !there->isEmpty())
                for (WorkItem& item : read.items)
                    if (deletesBranch(item))
                        for (const QString& lock :
                             GitStepLocks::deletionLockPaths(item.repositoryID, *item.branch))
                            if (there->contains(lock)) {
                                item.facts.lockInTheWay = lock;
                                break;
                            }
        }
        if (token.isCancelled() || stopped)
            co_return ended();
    }
    // Put in place unless the pass was cut short meanwhile: a repository given up meanwhile is
    // settled from them.
    Rows reread;
    if (!co_await takeRows(std::move(*snapshot), std::move(read.items), std::move(read.looks), reread,
                           pass.token))
        co_return ended();
    repository->rows = int(reread.size());
    repository->reread = std::move(reread);
    repository->read = true;
    pass.count.read(repository->rows);
    co_await linkAside(processes, pass.token);
    // The pass's first rows go out at once, the later ones at the publish pace.
    co_await progressed(pass, !std::exchange(pass.publishedRows, true));
    if (token.isCancelled())
        co_return ended();
    {
        const Step checking(*this, pass, &Pass::gitWaits, id);
        if (!co_await checkRows(id, *repository->reread, pass))
            co_return ended();
    }
    if (!co_await putChecked(id, *std::exchange(repository->reread, std::nullopt), pass.token))
        co_return ended();
    co_await linkAside(processes, pass.token);
    repository->checked = true;
    pass.count.repositoryChecked();
    for (const auto& [rowID, row] : rows)
        if (row->repositoryID == id && isMeasurable(*row))
            ++repository->folders;
    pass.count.toMeasure(repository->folders);
    co_await progressed(pass);
    if (token.isCancelled())
        co_return ended();
    co_await measureRepository(id, pass);
    co_return token.isCancelled() ? ended() : RepositoryEnd::done;
}

void BranchesScanner::State::giveUp(Pass& pass, const QString& id) {
    const std::shared_ptr<Pass::Repository> repository = pass.repositories.value(id);
    if (!repository || repository->givenUp || pass.token.isCancelled() || stopped)
        return;
    repository->givenUp = true;
    // Last: ending its git may resume what waits on it.
    repository->token.cancel();
}

QCoro::Task<void> BranchesScanner::State::settleGivenUp(Pass& pass) {
    const QList<WorkProcess>& processes = *co_await pass.listProcesses();
    bool settled = false;
    // Other repositories start while rows are put in place: the ones here are those of now.
    const QHash<QString, std::shared_ptr<Pass::Repository>> repositories = pass.repositories;
    for (auto it = repositories.cbegin(); it != repositories.cend(); ++it) {
        const std::shared_ptr<Pass::Repository> repository = it.value();
        if (!repository->givenUp || std::exchange(repository->settled, true))
            continue;
        settled = true;
        const QString& id = it.key();
        // The rows read again, as read; else those shown, from the last pass. None is offered
        // on a verdict this pass could not check.
        if (repository->reread &&
            !co_await putChecked(id, *std::exchange(repository->reread, std::nullopt), pass.token))
            co_return;
        for (auto& [rowID, row] : rows)
            if (row->repositoryID == id) {
                // A worktree on a disk found hung says so in every pass, as when its look got no
                // answer: git's list, which looks at each worktree's folder, waited there too.
                const bool onDisk =
                    repository->waitedOnDisk || (row->worktreePath && Aside::hangs(*row->worktreePath));
                const WorkFacts& facts = row->facts;
                if (onDisk && (!facts.diskUnanswered || facts.gitTimedOut)) {
                    WorkFacts& said = row.edit().facts;
                    said.diskUnanswered = true;
                    said.gitTimedOut = false;
                } else if (!onDisk && !facts.gitTimedOut) {
                    row.edit().facts.gitTimedOut = true;
                }
            }
        gaveUp.insert(id, repository->waitedOnDisk ? gaveUpOnDisk : gaveUpOnGit);
        if (!snapshots.contains(id)) {
            RepositorySnapshot unread;
            unread.located = repository->located;
            snapshots.insert(id, std::move(unread));
        }
        if (!repository->read)
            pass.count.read(0);
        if (!repository->checked) {
            pass.count.rowsChecked(repository->rows - repository->rowsChecked);
            pass.count.repositoryChecked();
        } else {
            pass.count.measured(repository->folders - repository->foldersMeasured);
        }
    }
    if (!settled)
        co_return;
    co_await linkAside(processes, pass.token);
    co_await progressed(pass, true);
}

QCoro::Task<void> BranchesScanner::State::progressed(Pass& pass, bool atOnce) {
    if (pass.token.isCancelled() || stopped)
        co_return;
    activity = pass.count.activity();
    armWaitNotice(pass);
    if (atOnce)
        co_await publishNow(pass.publish);
    else
        co_await publishIfDue(pass.publish);
}

void BranchesScanner::State::armWaitNotice(Pass& pass) {
    pass.waitNotice.reset();
    if (pass.token.isCancelled() || stopped || (pass.gitWaits == 0 && pass.settlingWaits == 0))
        return;
    const std::shared_ptr<State> self = shared_from_this();
    if (pass.settlingWaits > 0 && pass.working == 0) {
        activity = BranchesActivity::waitingForGit(pass.waitingNames());
        if (takePublishSlot()) {
            runDetached(publishAside(self, pass.publish), "publishing branches");
            return;
        }
    }
    // The timer is the pass's own: it goes with the pass.
    pass.waitNotice = environment.clock->startTimer(
        gitSlowAfter, false, nullptr, [self, &pass, publish = pass.publish, token = pass.token] {
            if (token.isCancelled() || self->stopped)
                return;
            self->activity = BranchesActivity::waitingForGit(pass.waitingNames());
            self->lastPublishedAt = self->environment.now();
            runDetached(publishAside(self, publish), "publishing branches");
        });
}

} // namespace tallix
