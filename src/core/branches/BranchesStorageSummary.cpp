#include "core/branches/BranchesStorageSummary.h"

#include "core/branches/ByteSum.h"
#include "core/git/RepositoryLocator.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <vector>

namespace tallix {

namespace {

qint64 counted(qint64 bytes) {
    return std::max<qint64>(bytes, 0);
}

} // namespace

BranchesStorageSummary::BranchesStorageSummary(const BranchesBoard& board,
                                               const QList<ToolStorageEntry>& toolStorage) {
    QSet<QString> seen;
    const auto consider = [&](const WorkItem& item) {
        const WorkFacts& facts = item.facts;
        if (!item.worktreePath || !facts.folderExists || facts.isMainCopy || facts.runningProcesses > 0 ||
            facts.sessionActiveRecently)
            return;
        // One folder written two ways ("/a/b/../c", "/a/c/") is one folder.
        const QString key = RepositoryLocator::normalized(QDir::cleanPath(*item.worktreePath));
        if (seen.contains(key))
            return;
        seen.insert(key);
        folders.append(item);
        if (item.size) {
            folderBytes = ByteSum::add(folderBytes, counted(item.size->totalBytes));
            cacheBytes = ByteSum::add(cacheBytes, counted(item.size->cacheBytes));
        }
    };
    for (const LookEntry& entry : board.needsLook) {
        if (const WorkItem* item = entry.workItem())
            consider(*item);
        else if (const LeftoverCopy* copy = entry.leftoverCopy())
            for (const WorkItem& item : copy->items)
                consider(item);
    }
    for (const WorkItem& item : board.safeFolders())
        consider(item);
    for (const ToolStorageEntry& entry : toolStorage)
        toolBytes = ByteSum::add(toolBytes, counted(entry.bytes));
}

QList<WorkItem> BranchesStorageSummary::cacheFolders() const {
    std::vector<std::pair<qint64, const WorkItem*>> cached;
    for (const WorkItem& item : folders)
        if (item.size && item.size->cacheBytes >= 1)
            cached.emplace_back(item.size->cacheBytes, &item);
    std::sort(cached.begin(), cached.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second->id < b.second->id;
    });
    QList<WorkItem> sorted;
    sorted.reserve(qsizetype(cached.size()));
    for (const auto& entry : cached)
        sorted.append(*entry.second);
    return sorted;
}

} // namespace tallix
