#include "core/branches/BranchesBoard.h"

#include "core/branches/ByteSum.h"
#include "core/git/FolderSizer.h"
#include "core/git/WorkRules.h"

#include <QCollator>
#include <QSet>

#include <algorithm>
#include <limits>
#include <vector>

namespace tallix {

namespace {

constexpr qint64 leftoverMilliseconds = qint64(604800) * 1000;
constexpr qint64 distantPast = std::numeric_limits<qint64>::min();

quint64 placedRows = 0;
quint64 boardsMade = 0;
quint64 summedRows = 0;
quint64 pickedRows = 0;

// Whether an ignored entry is a folder listed whole under a build-cache name, as
// FolderSizer::cacheName decides, without allocating: the board asks it of every ignored
// path of every clearable row on each change. The names are few, so comparing the ones of
// the name's length beats hashing it.
bool isInCache(const QString& path) {
    static const QList<QString> names = [] {
        QList<QString> list = FolderSizer::cacheNames().values();
        std::sort(list.begin(), list.end());
        return list;
    }();
    if (!path.endsWith(u'/'))
        return false;
    const QStringView folder = QStringView(path).chopped(1);
    const QStringView own = folder.mid(folder.lastIndexOf(u'/') + 1);
    for (const QString& name : names)
        if (name.size() == own.size() && name == own)
            return true;
    return false;
}

// Whether WorkItem::irreplaceableIgnored would list anything, without building the list.
bool keepsIgnoredFiles(const WorkItem& item) {
    if (!item.ignoredFiles)
        return false;
    return std::any_of(item.ignoredFiles->begin(), item.ignoredFiles->end(),
                       [](const QString& path) { return !isInCache(path); });
}

struct Placement {
    std::optional<WorkLane> lane;
    bool isStillChecking = false; // hidden until its check or its ignored files are read
    // Safe to clear unless its folder keeps ignored files that no cache rule covers, which
    // clearing would lose for good: asked only of rows that pass the filters.
    bool mayKeepFiles = false;

    WorkLane settled(const WorkItem& item) const {
        return mayKeepFiles && keepsIgnoredFiles(item) ? WorkLane::needsLook : *lane;
    }
};

Placement place(const WorkItem& item, WorkStatus status) {
    const WorkFacts& facts = item.facts;
    switch (status) {
    case WorkStatus::inUse:
        return {WorkLane::running};
    case WorkStatus::mainCopy:
        if (facts.runningProcesses > 0 || facts.sessionActiveRecently)
            return {WorkLane::running};
        return {};
    case WorkStatus::localWork:
    case WorkStatus::pushedNotMerged:
    case WorkStatus::cannotCheck:
        return {WorkLane::needsLook};
    case WorkStatus::checking:
        return {std::nullopt, true};
    case WorkStatus::empty:
    case WorkStatus::merged:
    case WorkStatus::folderGone:
        break;
    }
    if (item.eligibility().isEligible())
        return {WorkLane::safeToClear, false, facts.folderExists};
    // Only the wait for its ignored files holds an otherwise clearable worktree back, while
    // they may still come.
    const bool waitsForIgnoredFiles = WorkRules::eligibility(facts, status).isEligible() &&
                                      facts.hasWorktree && facts.folderExists && !item.ignoredFiles &&
                                      !facts.sizeUnread;
    if (waitsForIgnoredFiles)
        return {std::nullopt, true};
    return {WorkLane::needsLook};
}

ProjectChoice choice(const RepositoryInfo& repository) {
    if (repository.project)
        return {repository.project->key, repository.project->name};
    return {repository.id, repository.name};
}

const QString& choiceID(const RepositoryInfo& repository) {
    return repository.project ? repository.project->key : repository.id;
}

const QString& choiceName(const RepositoryInfo& repository) {
    return repository.project ? repository.project->name : repository.name;
}

QStringList searchWords(const QString& query) {
    const QString lower = query.toLower();
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        const bool isBreak = i == lower.size() || lower.at(i).isSpace();
        if (isBreak && start >= 0) {
            words.append(lower.mid(start, i - start));
            start = -1;
        } else if (!isBreak && start < 0) {
            start = i;
        }
    }
    return words;
}

// Lowercased as QString::toLower does; plain ASCII text, the usual case, without its tables.
QString lowered(QString text) {
    const char16_t* data = reinterpret_cast<const char16_t*>(text.constData());
    if (std::any_of(data, data + text.size(), [](char16_t c) { return c >= 0x80; }))
        return std::move(text).toLower();
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return text;
}

// The five fields a search word may match, one per line: no word holds a line break, so no
// word matches across two fields.
QString searchText(const WorkItem& item, const RepositoryInfo* repository) {
    const QString title = item.workTitle();
    const QString& branch = item.branch ? *item.branch : QString();
    const QString& path = item.worktreePath ? *item.worktreePath : QString();
    const QString& project = repository ? choiceName(*repository) : QString();
    QString text;
    text.reserve(title.size() + branch.size() + path.size() + item.repositoryName.size() + project.size() +
                 4);
    text.append(title).append(u'\n').append(branch).append(u'\n').append(path).append(u'\n');
    text.append(item.repositoryName).append(u'\n').append(project);
    return lowered(std::move(text));
}

bool containsAll(const QString& text, const QStringList& words) {
    return std::all_of(words.begin(), words.end(), [&](const QString& word) { return text.contains(word); });
}

// One row with what every step asks of it, worked out once per build.
struct Row {
    const WorkItem* item = nullptr;
    qsizetype index = 0; // in the snapshot's list
    WorkStatus status = WorkStatus::checking;
    qint64 lastUse = distantPast; // milliseconds since 1970; distantPast when unknown

    Row(const WorkItem& row, qsizetype at) : item(&row), index(at), status(row.status()) {
        if (const std::optional<QDateTime> used = row.lastUsedAt())
            lastUse = used->toMSecsSinceEpoch();
    }
};

// The latest use of any row, by repository id; rows of a repository mostly stand together.
QHash<QString, qint64> lastUseByRepository(const std::vector<Row>& rows) {
    QHash<QString, qint64> latest;
    latest.reserve(qsizetype(rows.size() / 4 + 1));
    const QString* current = nullptr;
    qint64 currentLatest = distantPast;
    const auto flush = [&] {
        if (!current || currentLatest == distantPast)
            return;
        auto found = latest.find(*current);
        if (found == latest.end())
            latest.insert(*current, currentLatest);
        else if (currentLatest > *found)
            *found = currentLatest;
    };
    for (const Row& row : rows) {
        if (!current || row.item->repositoryID != *current) {
            flush();
            current = &row.item->repositoryID;
            currentLatest = distantPast;
        }
        currentLatest = std::max(currentLatest, row.lastUse);
    }
    flush();
    return latest;
}

// One entry of the project filter, with the clones that carry its project identity.
struct Project {
    ProjectChoice choice;                      // of the last repository with this id
    std::vector<const RepositoryInfo*> clones; // the repositories with this project key, in snapshot order
};

QHash<QString, Project> projectsOf(const QList<RepositoryInfo>& repositories) {
    QHash<QString, Project> projects;
    projects.reserve(repositories.size());
    for (const RepositoryInfo& repository : repositories) {
        ProjectChoice entry = choice(repository);
        Project& project = projects[entry.id];
        if (repository.project)
            project.clones.push_back(&repository);
        project.choice = std::move(entry);
    }
    return projects;
}

BranchesBoard::LeftoverCopyMap copiesOf(const QHash<QString, Project>& projects,
                                        const QHash<QString, qint64>& lastUse, const QDateTime& now) {
    BranchesBoard::LeftoverCopyMap copies;
    const qint64 nowTime = now.toMSecsSinceEpoch();
    std::vector<qint64> times;
    for (const Project& project : projects) {
        const std::vector<const RepositoryInfo*>& clones = project.clones;
        if (clones.size() < 2)
            continue;
        times.clear();
        for (const RepositoryInfo* clone : clones)
            times.push_back(lastUse.value(clone->id, distantPast));
        // The latest use wins; between equal uses (or none at all) the smaller id.
        std::size_t newest = 0;
        for (std::size_t i = 1; i < clones.size(); ++i)
            if (times[i] > times[newest] || (times[i] == times[newest] && clones[i]->id < clones[newest]->id))
                newest = i;
        for (std::size_t i = 0; i < clones.size(); ++i) {
            if (clones[i]->id == clones[newest]->id)
                continue;
            if (times[i] == distantPast)
                copies.insert(clones[i]->id, std::nullopt);
            else if (nowTime - times[i] >= leftoverMilliseconds)
                copies.insert(clones[i]->id, QDateTime::fromMSecsSinceEpoch(times[i], Qt::UTC));
        }
    }
    return copies;
}

// Unsaved work first, most work at risk first, most recently used first, then by id.
struct LookKey {
    int rank = 2;
    qint64 risk = 0;
    qint64 lastUse = 0; // unknown counts as 1970
    const WorkItem* item = nullptr;
    qsizetype index = 0;

    explicit LookKey(const Row& row) : item(row.item), index(row.index) {
        switch (row.status) {
        case WorkStatus::localWork:
            rank = 0;
            break;
        case WorkStatus::pushedNotMerged:
            rank = 1;
            break;
        case WorkStatus::cannotCheck:
            rank = 3;
            break;
        default:
            break;
        }
        const WorkFacts& facts = row.item->facts;
        risk = ByteSum::add(ByteSum::add(facts.changedFiles.value_or(0), facts.untrackedFiles.value_or(0)),
                            facts.commitsAtRisk.value_or(0));
        lastUse = row.lastUse == distantPast ? 0 : row.lastUse;
    }

    friend bool operator<(const LookKey& a, const LookKey& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.risk != b.risk)
            return a.risk > b.risk;
        if (a.lastUse != b.lastUse)
            return a.lastUse > b.lastUse;
        return a.item->id < b.item->id;
    }
};

// The rows' places in the snapshot's list, in look order.
QList<qsizetype> inLookOrder(const std::vector<const Row*>& rows) {
    std::vector<LookKey> keys;
    keys.reserve(rows.size());
    for (const Row* row : rows)
        keys.emplace_back(*row);
    std::sort(keys.begin(), keys.end());
    QList<qsizetype> sorted;
    sorted.reserve(qsizetype(keys.size()));
    for (const LookKey& key : keys)
        sorted.append(key.index);
    return sorted;
}

bool newerFirst(const Row& a, const Row& b);

QList<qsizetype> newestFirst(std::vector<const Row*> rows) {
    std::sort(rows.begin(), rows.end(), [](const Row* a, const Row* b) { return newerFirst(*a, *b); });
    QList<qsizetype> sorted;
    sorted.reserve(qsizetype(rows.size()));
    for (const Row* row : rows)
        sorted.append(row->index);
    return sorted;
}

bool newerFirst(const Row& a, const Row& b) {
    if (a.lastUse != b.lastUse)
        return a.lastUse > b.lastUse;
    return a.item->id < b.item->id;
}

QList<ProjectChoice> byName(const QHash<QString, Project>& projects) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<const ProjectChoice*> sorted;
    sorted.reserve(std::size_t(projects.size()));
    for (const Project& project : projects)
        sorted.push_back(&project.choice);
    // Sort keys would be quicker, but Qt's keys for the C locale ignore the case setting.
    // Names that compare equal stand in id order, so the list does not follow the hash.
    std::sort(sorted.begin(), sorted.end(), [&](const ProjectChoice* a, const ProjectChoice* b) {
        const int order = collator.compare(a->name, b->name);
        if (order != 0)
            return order < 0;
        return a->id < b->id;
    });
    QList<ProjectChoice> list;
    list.reserve(qsizetype(sorted.size()));
    for (const ProjectChoice* choice : sorted)
        list.append(*choice);
    return list;
}

std::vector<Row> rowsOf(const WorkRows& items) {
    std::vector<Row> rows;
    rows.reserve(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        rows.emplace_back(items.at(i), i);
    return rows;
}

// The order of the safe folders: largest first, an unmeasured one as -1, then by id.
bool folderOrder(const WorkItem& a, const WorkItem& b) {
    const qint64 x = a.size ? a.size->totalBytes : -1;
    const qint64 y = b.size ? b.size->totalBytes : -1;
    if (x != y)
        return x > y;
    return a.id < b.id;
}

// A safe row's part of the board's folderless totals, or of its safe folders.
// A ticked row's size and build caches (a negative cache as none) in or out of totals.
void countTicked(ByteSum::Total& bytes, ByteSum::Total& cacheBytes, const WorkItem& item, bool in) {
    if (!item.size)
        return;
    const qint64 cache = std::max<qint64>(0, item.size->cacheBytes);
    if (in) {
        bytes.add(item.size->totalBytes);
        cacheBytes.add(cache);
    } else {
        bytes.remove(item.size->totalBytes);
        cacheBytes.remove(cache);
    }
}

void countFolderless(BranchesBoard::Folderless& totals, const WorkItem& item, ClearGroup group, bool in) {
    (group == ClearGroup::branches ? totals.branches : totals.records) += in ? 1 : -1;
    countTicked(totals.bytes, totals.cacheBytes, item, in);
}

using Arrival = WorkRows::Arrival;

// A safe folder's last use, or none.
std::optional<qint64> lastUseOf(const WorkItem& item) {
    if (const std::optional<QDateTime> used = item.lastUsedAt())
        return used->toMSecsSinceEpoch();
    return std::nullopt;
}

// Whether a folder last used at lastUse may be recent at some time from `from` on.
bool mayBeRecent(qint64 lastUse, qint64 from) {
    return from == distantPast || from - lastUse < recentFolderMilliseconds;
}

bool usedBefore(const BranchesBoard::RecentFolder& a, const BranchesBoard::RecentFolder& b) {
    if (a.lastUse != b.lastUse)
        return a.lastUse < b.lastUse;
    return std::less<const WorkItem*>()(a.row, b.row);
}

// Keeps the board's recent folders, by last use, as a safe folder leaves or comes.
void keepRecent(BranchesBoard& board, const WorkItem& item, bool in) {
    const std::optional<qint64> used = lastUseOf(item);
    if (!used || !mayBeRecent(*used, board.recentFrom))
        return;
    const BranchesBoard::RecentFolder folder{*used, &item};
    QList<BranchesBoard::RecentFolder>& recent = board.recentFolders;
    const auto at = std::lower_bound(recent.cbegin(), recent.cend(), folder, usedBefore) - recent.cbegin();
    if (in)
        recent.insert(at, folder);
    else if (at < recent.size() && recent.at(at).row == &item)
        recent.removeAt(at);
}

// The position of this very row in a lane that keeps less's order, or -1.
template <class Less> qsizetype placeOf(const WorkRows& lane, const WorkItem& row, Less less) {
    const qsizetype at = lane.lowerBound(row, less);
    return at < lane.size() && &lane.at(at) == &row ? at : -1;
}

// The position of the row at index of the snapshot in a lane whose places are kept, or -1.
qsizetype placeOf(const WorkRows& lane, const std::vector<qsizetype>& places, const WorkItem& row,
                  qsizetype index) {
    const qsizetype at = std::lower_bound(places.begin(), places.end(), index) - places.begin();
    return at < lane.size() && places[std::size_t(at)] == index && &lane.at(at) == &row ? at : -1;
}

} // namespace

std::optional<WorkLane> BranchesBoard::lane(const WorkItem& item) {
    const Placement placement = place(item, item.status());
    if (!placement.lane)
        return std::nullopt;
    return placement.settled(item);
}

bool BranchesBoard::hasCard(const WorkItem& item) {
    const Placement placement = place(item, item.status());
    return placement.lane || placement.isStillChecking;
}

BranchesBoard::LeftoverCopyMap BranchesBoard::leftoverCopies(const BranchesSnapshot& snapshot,
                                                             const QDateTime& now) {
    return copiesOf(projectsOf(snapshot.repositories), lastUseByRepository(rowsOf(snapshot.items)), now);
}

BranchesBoard BranchesBoard::make(const BranchesSnapshot& snapshot, const QString& query,
                                  const std::optional<QString>& projectID, const QDateTime& now) {
    BranchesBoard board;
    board.serial = ++boardsMade;

    QHash<QString, const RepositoryInfo*> repositories;
    repositories.reserve(snapshot.repositories.size());
    for (const RepositoryInfo& repository : snapshot.repositories)
        if (!repositories.contains(repository.id))
            repositories.insert(repository.id, &repository);
    const QHash<QString, Project> projects = projectsOf(snapshot.repositories);
    board.projects = byName(projects);

    const std::vector<Row> rows = rowsOf(snapshot.items);
    const LeftoverCopyMap copies = copiesOf(projects, lastUseByRepository(rows), now);
    const QStringList words = searchWords(query);

    std::vector<const Row*> running;
    std::vector<const Row*> plain;
    QHash<QString, std::vector<const Row*>> setAside;
    QList<qsizetype> safe;
    QList<qsizetype> checking;
    // Rows of one repository stand together in a snapshot: look each repository up once.
    const QString* lastRepositoryID = nullptr;
    const RepositoryInfo* repository = nullptr;
    bool isCopy = false;
    placedRows += rows.size();
    for (const Row& row : rows) {
        const WorkItem& item = *row.item;
        const Placement placement = place(item, row.status);
        if (placement.isStillChecking)
            ++board.stillChecking;
        else if (!placement.lane)
            continue;

        if (!lastRepositoryID || item.repositoryID != *lastRepositoryID) {
            lastRepositoryID = &item.repositoryID;
            repository = repositories.value(item.repositoryID);
            isCopy = copies.contains(item.repositoryID);
        }
        if (projectID && (!repository || choiceID(*repository) != *projectID))
            continue;
        if (!words.isEmpty() && !containsAll(searchText(item, repository), words))
            continue;
        if (!placement.lane) {
            checking.append(row.index);
            continue;
        }

        switch (placement.settled(item)) {
        case WorkLane::running:
            running.push_back(&row);
            break;
        case WorkLane::safeToClear:
            safe.append(row.index);
            break;
        case WorkLane::needsLook:
            if (isCopy)
                setAside[item.repositoryID].push_back(&row);
            else
                plain.push_back(&row);
            break;
        }
    }

    // The lanes share the snapshot's rows rather than copying them.
    const WorkRows& items = snapshot.items;
    board.running = WorkRows(items, newestFirst(std::move(running)));
    board.safeToClear = WorkRows(items, safe);
    board.checking = WorkRows(items, checking);
    board.safePlaces.assign(safe.cbegin(), safe.cend());
    board.checkingPlaces.assign(checking.cbegin(), checking.cend());

    board.needsLook.reserve(qsizetype(plain.size()) + setAside.size() + snapshot.notCheckedFolders.size());
    for (const qsizetype index : inLookOrder(plain))
        board.needsLook.append(LookEntry::item(items.shared(index)));

    std::vector<std::pair<const QString*, const std::vector<const Row*>*>> copyRows;
    copyRows.reserve(std::size_t(setAside.size()));
    for (auto it = setAside.cbegin(); it != setAside.cend(); ++it)
        copyRows.emplace_back(&it.key(), &it.value());
    std::sort(copyRows.begin(), copyRows.end(),
              [](const auto& a, const auto& b) { return *a.first < *b.first; });
    for (const auto& [id, copyItems] : copyRows) {
        const RepositoryInfo* copyRepository = repositories.value(*id);
        const auto lastUsed = copies.constFind(*id);
        if (!copyRepository || lastUsed == copies.cend())
            continue;
        board.needsLook.append(
            LookEntry::copy(LeftoverCopy{*copyRepository, choiceName(*copyRepository),
                                         WorkRows(items, inLookOrder(*copyItems)), *lastUsed}));
    }

    if (!projectID)
        for (const QString& folder : snapshot.notCheckedFolders)
            if (containsAll(folder.toLower(), words))
                board.needsLook.append(LookEntry::notChecked(folder));

    for (const RepositoryInfo& unreadable : snapshot.repositories) {
        if (!unreadable.failure)
            continue;
        if (projectID && choiceID(unreadable) != *projectID)
            continue;
        if (containsAll(unreadable.name.toLower(), words))
            board.needsLook.append(LookEntry::unreadable(unreadable));
    }
    board.sortSafeLane();
    // Only the folders recent now can be recent later.
    board.recentFrom = now.toMSecsSinceEpoch();
    board.recentFolders.removeIf(
        [&](const RecentFolder& folder) { return !mayBeRecent(folder.lastUse, board.recentFrom); });
    return board;
}

void BranchesBoard::sortSafeLane() {
    safeWithoutFolder = {};
    std::vector<qsizetype> folders;
    for (qsizetype i = 0; i < safeToClear.size(); ++i) {
        const WorkItem& item = safeToClear[i];
        if (const std::optional<ClearGroup> group = folderlessGroup(item))
            countFolderless(safeWithoutFolder, item, *group, true);
        else
            folders.push_back(i);
    }
    std::sort(folders.begin(), folders.end(),
              [&](qsizetype a, qsizetype b) { return folderOrder(safeToClear[a], safeToClear[b]); });
    safeFolders = WorkRows();
    safeFolders.reserve(qsizetype(folders.size()));
    safeFoldersAmount = {};
    safeFoldersPicked = {};
    recentFolders.clear();
    recentFrom = distantPast;
    for (const qsizetype i : folders) {
        const WorkItem& item = safeToClear[i];
        safeFolders.append(safeToClear, i);
        safeFoldersAmount.count(item, true);
        safeFoldersPicked.count(item, true);
        if (const std::optional<qint64> used = lastUseOf(item))
            recentFolders.append({*used, &item});
    }
    std::sort(recentFolders.begin(), recentFolders.end(), usedBefore);
    lookAmount = {};
    lookLargest = 0;
    for (const LookEntry& entry : std::as_const(needsLook)) {
        entry.forEachRow([&](const SharedWorkItem& row) { lookAmount.count(*row, true); });
        lookLargest = std::max(lookLargest, entry.bytes());
    }
    for (const WorkItem& item : std::as_const(checking))
        lookAmount.count(item, true);
}

void BranchesBoard::Picked::count(const WorkItem& item, bool in) {
    rows += in ? 1 : -1;
    countTicked(bytes, cacheBytes, item, in);
}

void BranchesBoard::Amount::count(const WorkItem& item, bool in) {
    ++summedRows;
    if (!item.worktreePath || item.status() == WorkStatus::folderGone)
        return;
    const qsizetype step = in ? 1 : -1;
    if (!item.size) {
        partial += step;
        return;
    }
    measured += step;
    if (item.size->isPartial)
        partial += step;
    if (in)
        bytes.add(item.size->totalBytes);
    else
        bytes.remove(item.size->totalBytes);
}

bool BranchesBoard::looksBefore(const WorkItem& a, const WorkItem& b) {
    return LookKey(Row(a, 0)) < LookKey(Row(b, 0));
}

bool BranchesBoard::folderBefore(const WorkItem& a, const WorkItem& b) {
    return folderOrder(a, b);
}

bool operator==(const BranchesBoard& a, const BranchesBoard& b) {
    return a.running == b.running && a.needsLook == b.needsLook && a.safeToClear == b.safeToClear &&
           a.checking == b.checking && a.safePlaces == b.safePlaces && a.checkingPlaces == b.checkingPlaces &&
           a.safeFolders == b.safeFolders && a.safeWithoutFolder == b.safeWithoutFolder &&
           a.lookAmount == b.lookAmount && a.safeFoldersAmount == b.safeFoldersAmount &&
           a.lookLargest == b.lookLargest && a.safeFoldersPicked == b.safeFoldersPicked &&
           a.stillChecking == b.stillChecking && a.projects == b.projects;
}

qsizetype BranchesBoard::needsLookCount() const {
    qsizetype count = 0;
    for (const LookEntry& entry : needsLook)
        count += entry.rowCount();
    return count;
}

qint64 BranchesBoard::needsLookBytes() const {
    qint64 sum = 0;
    for (const LookEntry& entry : needsLook)
        sum = ByteSum::add(sum, entry.bytes());
    return sum;
}

qint64 BranchesBoard::safeBytes() const {
    qint64 sum = 0;
    for (const WorkItem& item : safeToClear)
        if (item.size)
            sum = ByteSum::add(sum, item.size->totalBytes);
    return sum;
}

WorkRows BranchesBoard::safe(ClearGroup group, const QDateTime& now) const {
    WorkRows rows;
    rows.reserve(safeCount(group, now));
    for (qsizetype i = 0; i < safeToClear.size(); ++i)
        if (clearGroup(safeToClear[i], now) == group)
            rows.append(safeToClear, i);
    return rows;
}

qsizetype BranchesBoard::safeCount(ClearGroup group, const QDateTime& now) const {
    switch (group) {
    case ClearGroup::branches:
        return safeWithoutFolder.branches;
    case ClearGroup::records:
        return safeWithoutFolder.records;
    case ClearGroup::quiet:
    case ClearGroup::recent:
        break;
    }
    return std::count_if(safeFolders.begin(), safeFolders.end(),
                         [&](const WorkItem& item) { return clearGroup(item, now) == group; });
}

ClearPicks BranchesBoard::defaultPicks(const QDateTime& now) const {
    // Only a folder can be recent: every row without one is ticked.
    const qsizetype folderless = safeWithoutFolder.branches + safeWithoutFolder.records;
    const qint64 at = now.toMSecsSinceEpoch();
    Picked picked;
    if (at >= recentFrom) {
        // Every folder, less those recent now: the newest of the ones kept.
        picked = safeFoldersPicked;
        for (auto folder = recentFolders.crbegin();
             folder != recentFolders.crend() && at - folder->lastUse < recentFolderMilliseconds; ++folder) {
            ++pickedRows;
            picked.count(*folder->row, false);
        }
    } else {
        // The clock went back past the board's making.
        for (const WorkItem& item : safeFolders) {
            ++pickedRows;
            if (clearGroup(item, now) != ClearGroup::recent)
                picked.count(item, true);
        }
    }
    picked.bytes.add(safeWithoutFolder.bytes);
    picked.cacheBytes.add(safeWithoutFolder.cacheBytes);
    return ClearPicks(folderless + picked.rows, picked.bytes.value(), picked.cacheBytes.value());
}

quint64 BranchesBoard::rowsPlaced() {
    return placedRows;
}

quint64 BranchesBoard::rowsSummed() {
    return summedRows;
}

quint64 BranchesBoard::rowsPicked() {
    return pickedRows;
}

std::optional<BranchesBoard> BranchesBoard::withRowsChanged(const BranchesBoard& before, const WorkRows& was,
                                                            const BranchesSnapshot& snapshot,
                                                            const QList<qsizetype>& changed,
                                                            const QString& query,
                                                            const std::optional<QString>& projectID) {
    const WorkRows& items = snapshot.items;
    // A quarter of the rows or more: a build costs no more.
    if (was.size() != items.size() || changed.size() * 4 > items.size())
        return std::nullopt;
    const QHash<QString, Project> projects = projectsOf(snapshot.repositories);
    if (std::any_of(projects.cbegin(), projects.cend(),
                    [](const Project& p) { return p.clones.size() >= 2; }))
        return std::nullopt;

    // The rows that did not change are the same rows in both lists: the lanes keep them, and a
    // lane no changed row leaves or enters stays the very list it was.
    BranchesBoard board = before;
    board.serial = ++boardsMade;
    board.changes = {before.serial, {}, {}, {}};
    // Rows first, in look order; then what no row changes (no copies: no project has clones).
    qsizetype lookRows = 0;
    for (const LookEntry& entry : std::as_const(board.needsLook)) {
        if (entry.kind() == LookEntry::Kind::copy)
            return std::nullopt;
        if (entry.kind() != LookEntry::Kind::item)
            break;
        ++lookRows;
    }
    if (std::any_of(board.needsLook.cbegin() + lookRows, board.needsLook.cend(), [](const LookEntry& entry) {
            return entry.kind() != LookEntry::Kind::notChecked && entry.kind() != LookEntry::Kind::unreadable;
        }))
        return std::nullopt;

    QHash<QString, const RepositoryInfo*> repositories;
    for (const RepositoryInfo& repository : snapshot.repositories)
        if (!repositories.contains(repository.id))
            repositories.insert(repository.id, &repository);
    const QStringList words = searchWords(query);
    const auto shown = [&](const WorkItem& item) {
        const RepositoryInfo* repository = repositories.value(item.repositoryID);
        if (projectID && (!repository || choiceID(*repository) != *projectID))
            return false;
        return words.isEmpty() || containsAll(searchText(item, repository), words);
    };
    const auto newer = [](const WorkItem& a, const WorkItem& b) { return newerFirst(Row(a, 0), Row(b, 0)); };
    const auto placeIn = [](const std::vector<qsizetype>& places, qsizetype index) {
        return qsizetype(std::lower_bound(places.begin(), places.end(), index) - places.begin());
    };

    // What leaves each lane, by its place there, and what comes, placed among the rows that stay
    // by the order the lane keeps; then each lane is laid again once. A row that is not where the
    // board's order says it stands makes the board anew.
    std::vector<qsizetype> runningOut, safeOut, checkingOut, foldersOut;
    QSet<const WorkItem*> lookOut;
    qint64 lookLeft = 0; // the largest size of a Needs a look entry that leaves
    std::vector<Arrival> runningIn, safeIn, checkingIn, foldersIn;
    std::vector<Arrival> lookIn;
    const auto lookEnd = before.needsLook.cbegin() + lookRows;
    const auto leave = [](std::vector<qsizetype>& out, qsizetype at) {
        out.push_back(at);
        return at >= 0;
    };
    placedRows += changed.size();
    for (const qsizetype index : changed) {
        const WorkItem& old = was.at(index);
        const Placement placement = place(old, old.status());
        if (placement.isStillChecking)
            --board.stillChecking;
        if (!(placement.lane || placement.isStillChecking) || !shown(old))
            continue;
        if (!placement.lane) {
            if (!leave(checkingOut, placeOf(before.checking, before.checkingPlaces, old, index)))
                return std::nullopt;
            board.lookAmount.count(old, false);
            continue;
        }
        switch (placement.settled(old)) {
        case WorkLane::running:
            if (!leave(runningOut, placeOf(before.running, old, newer)))
                return std::nullopt;
            break;
        case WorkLane::safeToClear:
            if (!leave(safeOut, placeOf(before.safeToClear, before.safePlaces, old, index)))
                return std::nullopt;
            if (const std::optional<ClearGroup> group = folderlessGroup(old)) {
                countFolderless(board.safeWithoutFolder, old, *group, false);
            } else {
                if (!leave(foldersOut, placeOf(before.safeFolders, old, folderOrder)))
                    return std::nullopt;
                board.safeFoldersAmount.count(old, false);
                board.safeFoldersPicked.count(old, false);
                keepRecent(board, old, false);
            }
            break;
        case WorkLane::needsLook:
            lookOut.insert(&old);
            board.lookAmount.count(old, false);
            if (old.size)
                lookLeft = std::max(lookLeft, old.size->totalBytes);
            break;
        }
    }
    for (const qsizetype index : changed) {
        const WorkItem& item = items.at(index);
        const SharedWorkItem& row = items.shared(index);
        const Row placed(item, index);
        const Placement placement = place(item, placed.status);
        if (placement.isStillChecking)
            ++board.stillChecking;
        if (!(placement.lane || placement.isStillChecking) || !shown(item))
            continue;
        if (!placement.lane) {
            checkingIn.push_back({placeIn(before.checkingPlaces, index), row, index});
            board.lookAmount.count(item, true);
            continue;
        }
        switch (placement.settled(item)) {
        case WorkLane::running:
            runningIn.push_back({before.running.lowerBound(item, newer), row});
            break;
        case WorkLane::safeToClear:
            safeIn.push_back({placeIn(before.safePlaces, index), row, index});
            if (const std::optional<ClearGroup> group = folderlessGroup(item)) {
                countFolderless(board.safeWithoutFolder, item, *group, true);
            } else {
                foldersIn.push_back({before.safeFolders.lowerBound(item, folderOrder), row});
                board.safeFoldersAmount.count(item, true);
                board.safeFoldersPicked.count(item, true);
                keepRecent(board, item, true);
            }
            break;
        case WorkLane::needsLook: {
            board.lookAmount.count(item, true);
            if (item.size)
                board.lookLargest = std::max(board.lookLargest, item.size->totalBytes);
            const LookKey key(placed);
            const auto at = std::lower_bound(before.needsLook.cbegin(), lookEnd, key,
                                             [](const LookEntry& entry, const LookKey& probe) {
                                                 return LookKey(Row(*entry.workItem(), 0)) < probe;
                                             });
            lookIn.push_back({at - before.needsLook.cbegin(), row, index});
            break;
        }
        }
    }
    // In the lanes' orders.
    for (std::vector<qsizetype>* out : {&runningOut, &safeOut, &checkingOut, &foldersOut})
        std::sort(out->begin(), out->end());
    std::sort(checkingIn.begin(), checkingIn.end(),
              [](const Arrival& a, const Arrival& b) { return a.place < b.place; });
    std::sort(safeIn.begin(), safeIn.end(),
              [](const Arrival& a, const Arrival& b) { return a.place < b.place; });
    std::sort(runningIn.begin(), runningIn.end(),
              [&](const Arrival& a, const Arrival& b) { return newer(*a.row, *b.row); });
    std::sort(foldersIn.begin(), foldersIn.end(),
              [](const Arrival& a, const Arrival& b) { return folderOrder(*a.row, *b.row); });
    if (!board.checking.relay(checkingOut, std::move(checkingIn), &board.checkingPlaces) ||
        !board.safeToClear.relay(safeOut, std::move(safeIn), &board.safePlaces) ||
        !board.running.relay(runningOut, std::move(runningIn), nullptr, &board.changes.running) ||
        !board.safeFolders.relay(foldersOut, std::move(foldersIn), nullptr, &board.changes.safeFolders))
        return std::nullopt;

    if (!lookOut.isEmpty() || !lookIn.empty()) {
        // In look order, which their places follow; then each before the entry at its place.
        std::sort(lookIn.begin(), lookIn.end(), [](const Arrival& a, const Arrival& b) {
            return LookKey(Row(*a.row, a.place)) < LookKey(Row(*b.row, b.place));
        });
        QList<LookEntry> entries;
        entries.reserve(before.needsLook.size() - lookOut.size() + qsizetype(lookIn.size()));
        std::size_t next = 0;
        qsizetype left = 0;
        WorkRows::Change& moved = board.changes.lookRows;
        for (qsizetype i = 0; i <= lookRows; ++i) {
            for (; next < lookIn.size() && lookIn[next].at == i; ++next) {
                moved.came.push_back(entries.size());
                entries.append(LookEntry::item(std::move(lookIn[next].row)));
            }
            if (i == lookRows)
                break;
            const LookEntry& entry = before.needsLook.at(i);
            if (lookOut.contains(entry.workItem())) {
                ++left;
                moved.gone.push_back(i);
            } else {
                entries.append(entry);
            }
        }
        if (left != lookOut.size())
            return std::nullopt;
        for (auto entry = lookEnd; entry != before.needsLook.cend(); ++entry)
            entries.append(*entry);
        board.needsLook = std::move(entries);
    }
    // The largest entry left: found again only among what stays.
    if (lookLeft > 0 && lookLeft >= before.lookLargest) {
        board.lookLargest = 0;
        for (const LookEntry& entry : std::as_const(board.needsLook)) {
            ++summedRows;
            board.lookLargest = std::max(board.lookLargest, entry.bytes());
        }
    }
    return board;
}

} // namespace tallix
