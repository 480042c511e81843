#include "core/branches/BranchesBoard.h"

#include "core/branches/ByteSum.h"
#include "core/git/WorkRules.h"

#include <QCollator>

#include <algorithm>
#include <limits>
#include <tuple>
#include <vector>

namespace tallix {

namespace {

constexpr qint64 leftoverMilliseconds = qint64(604800) * 1000;
constexpr qint64 distantPast = std::numeric_limits<qint64>::min();

struct Placement {
    std::optional<WorkLane> lane;
    bool isStillChecking = false; // hidden until its check or its ignored files are read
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
    if (item.eligibility().isEligible()) {
        // Ignored files that no cache rule covers would be lost for good.
        if (facts.folderExists && !item.irreplaceableIgnored().isEmpty())
            return {WorkLane::needsLook};
        return {WorkLane::safeToClear};
    }
    // Only the wait for its ignored files holds an otherwise clearable worktree back.
    const bool waitsForIgnoredFiles = WorkRules::eligibility(facts, status).isEligible() &&
                                      facts.hasWorktree && facts.folderExists && !item.ignoredFiles;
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

bool containsAll(const QString& text, const QStringList& words) {
    return std::all_of(words.begin(), words.end(), [&](const QString& word) { return text.contains(word); });
}

qint64 lastUseMilliseconds(const WorkItem& item, qint64 absent) {
    const std::optional<QDateTime> used = item.lastUsedAt();
    return used ? used->toMSecsSinceEpoch() : absent;
}

// Unsaved work first, most work at risk first, most recently used first, then by id.
struct LookKey {
    int rank = 2;
    qint64 negativeRisk = 0;
    qint64 negativeLastUse = 0;
    const WorkItem* item = nullptr;

    explicit LookKey(const WorkItem* row) : item(row) {
        const WorkFacts& facts = row->facts;
        switch (WorkRules::status(facts)) {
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
        qint64 risk = ByteSum::add(facts.changedFiles.value_or(0), facts.untrackedFiles.value_or(0));
        risk = ByteSum::add(risk, facts.commitsAtRisk.value_or(0));
        negativeRisk =
            risk == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -risk;
        const qint64 used = lastUseMilliseconds(*row, 0);
        negativeLastUse =
            used == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -used;
    }

    friend bool operator<(const LookKey& a, const LookKey& b) {
        if (std::tie(a.rank, a.negativeRisk, a.negativeLastUse) !=
            std::tie(b.rank, b.negativeRisk, b.negativeLastUse))
            return std::tie(a.rank, a.negativeRisk, a.negativeLastUse) <
                   std::tie(b.rank, b.negativeRisk, b.negativeLastUse);
        return a.item->id < b.item->id;
    }
};

QList<WorkItem> inLookOrder(const std::vector<const WorkItem*>& rows) {
    std::vector<LookKey> keys;
    keys.reserve(rows.size());
    for (const WorkItem* row : rows)
        keys.emplace_back(row);
    std::sort(keys.begin(), keys.end());
    QList<WorkItem> sorted;
    sorted.reserve(qsizetype(keys.size()));
    for (const LookKey& key : keys)
        sorted.append(*key.item);
    return sorted;
}

QList<WorkItem> newestFirst(const std::vector<const WorkItem*>& rows) {
    std::vector<std::pair<qint64, const WorkItem*>> keys;
    keys.reserve(rows.size());
    for (const WorkItem* row : rows)
        keys.emplace_back(lastUseMilliseconds(*row, distantPast), row);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second->id < b.second->id;
    });
    QList<WorkItem> sorted;
    sorted.reserve(qsizetype(keys.size()));
    for (const auto& key : keys)
        sorted.append(*key.second);
    return sorted;
}

QList<ProjectChoice> byName(const QHash<QString, ProjectChoice>& choices) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<const ProjectChoice*> sorted;
    sorted.reserve(std::size_t(choices.size()));
    for (const ProjectChoice& choice : choices)
        sorted.push_back(&choice);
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

} // namespace

std::optional<WorkLane> BranchesBoard::lane(const WorkItem& item) {
    return place(item, item.status()).lane;
}

BranchesBoard::LeftoverCopyMap BranchesBoard::leftoverCopies(const BranchesSnapshot& snapshot,
                                                             const QDateTime& now) {
    QHash<QString, qint64> lastUse;
    for (const WorkItem& item : snapshot.items) {
        const std::optional<QDateTime> used = item.lastUsedAt();
        if (!used)
            continue;
        const qint64 time = used->toMSecsSinceEpoch();
        auto found = lastUse.find(item.repositoryID);
        if (found == lastUse.end())
            lastUse.insert(item.repositoryID, time);
        else if (time > *found)
            *found = time;
    }

    QHash<QString, std::vector<const RepositoryInfo*>> projects;
    for (const RepositoryInfo& repository : snapshot.repositories)
        if (repository.project)
            projects[repository.project->key].push_back(&repository);

    LeftoverCopyMap copies;
    const qint64 nowTime = now.toMSecsSinceEpoch();
    for (const std::vector<const RepositoryInfo*>& clones : std::as_const(projects)) {
        if (clones.size() < 2)
            continue;
        const RepositoryInfo* newest = nullptr;
        qint64 newestTime = distantPast;
        for (const RepositoryInfo* clone : clones) {
            const qint64 time = lastUse.value(clone->id, distantPast);
            if (!newest || time > newestTime || (time == newestTime && clone->id < newest->id)) {
                newest = clone;
                newestTime = time;
            }
        }
        for (const RepositoryInfo* clone : clones) {
            if (clone->id == newest->id)
                continue;
            const auto used = lastUse.constFind(clone->id);
            if (used == lastUse.cend())
                copies.insert(clone->id, std::nullopt);
            else if (nowTime - *used >= leftoverMilliseconds)
                copies.insert(clone->id, QDateTime::fromMSecsSinceEpoch(*used, Qt::UTC));
        }
    }
    return copies;
}

BranchesBoard BranchesBoard::make(const BranchesSnapshot& snapshot, const QString& query,
                                  const std::optional<QString>& projectID, const QDateTime& now) {
    BranchesBoard board;

    QHash<QString, const RepositoryInfo*> repositories;
    QHash<QString, ProjectChoice> choices;
    repositories.reserve(snapshot.repositories.size());
    for (const RepositoryInfo& repository : snapshot.repositories) {
        if (!repositories.contains(repository.id))
            repositories.insert(repository.id, &repository);
        ProjectChoice entry = choice(repository);
        const QString id = entry.id;
        choices.insert(id, std::move(entry));
    }
    board.projects = byName(choices);

    const LeftoverCopyMap copies = leftoverCopies(snapshot, now);
    const QStringList words = searchWords(query);

    std::vector<const WorkItem*> running;
    std::vector<const WorkItem*> plain;
    QHash<QString, std::vector<const WorkItem*>> setAside;
    for (const WorkItem& item : snapshot.items) {
        const Placement placement = place(item, item.status());
        if (!placement.lane) {
            if (placement.isStillChecking)
                ++board.stillChecking;
            continue;
        }

        const RepositoryInfo* repository = repositories.value(item.repositoryID);
        if (projectID && (!repository || choiceID(*repository) != *projectID))
            continue;
        if (!words.isEmpty()) {
            const QString text =
                (item.workTitle() + u'\n' + item.branch.value_or(QString()) + u'\n' +
                 item.worktreePath.value_or(QString()) + u'\n' + item.repositoryName + u'\n' +
                 (repository ? (repository->project ? repository->project->name : repository->name)
                             : QString()))
                    .toLower();
            if (!containsAll(text, words))
                continue;
        }

        switch (*placement.lane) {
        case WorkLane::running:
            running.push_back(&item);
            break;
        case WorkLane::safeToClear:
            board.safeToClear.append(item);
            break;
        case WorkLane::needsLook:
            if (copies.contains(item.repositoryID))
                setAside[item.repositoryID].push_back(&item);
            else
                plain.push_back(&item);
            break;
        }
    }

    board.running = newestFirst(running);

    for (WorkItem& item : inLookOrder(plain))
        board.needsLook.append(LookEntry::item(std::move(item)));

    QStringList copyIDs = setAside.keys();
    std::sort(copyIDs.begin(), copyIDs.end());
    for (const QString& id : std::as_const(copyIDs)) {
        const RepositoryInfo* repository = repositories.value(id);
        const auto lastUsed = copies.constFind(id);
        if (!repository || lastUsed == copies.cend())
            continue;
        board.needsLook.append(LookEntry::copy(
            LeftoverCopy{*repository, repository->project ? repository->project->name : repository->name,
                         inLookOrder(setAside.value(id)), *lastUsed}));
    }

    if (!projectID)
        for (const QString& folder : snapshot.notCheckedFolders)
            if (containsAll(folder.toLower(), words))
                board.needsLook.append(LookEntry::notChecked(folder));

    for (const RepositoryInfo& repository : snapshot.repositories) {
        if (!repository.failure)
            continue;
        if (projectID && choiceID(repository) != *projectID)
            continue;
        if (containsAll(repository.name.toLower(), words))
            board.needsLook.append(LookEntry::unreadable(repository));
    }
    return board;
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

QList<WorkItem> BranchesBoard::safeFolders() const {
    std::vector<std::pair<qint64, const WorkItem*>> folders;
    for (const WorkItem& item : safeToClear) {
        if (folderlessGroup(item))
            continue;
        folders.emplace_back(item.size ? item.size->totalBytes : -1, &item);
    }
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second->id < b.second->id;
    });
    QList<WorkItem> sorted;
    sorted.reserve(qsizetype(folders.size()));
    for (const auto& folder : folders)
        sorted.append(*folder.second);
    return sorted;
}

QList<WorkItem> BranchesBoard::safe(ClearGroup group, const QDateTime& now) const {
    QList<WorkItem> rows;
    for (const WorkItem& item : safeToClear)
        if (clearGroup(item, now) == group)
            rows.append(item);
    return rows;
}

} // namespace tallix
