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
    const auto consider = [&](const WorkRows& rows, qsizetype index) {
        const WorkItem& item = rows[index];
        const WorkFacts& facts = item.facts;
        if (!item.worktreePath || !facts.folderExists || facts.isMainCopy || facts.runningProcesses > 0 ||
            facts.sessionActiveRecently)
            return;
        // One folder written two ways ("/a/b/../c", "/a/c/") is one folder.
        const QString key = RepositoryLocator::normalized(QDir::cleanPath(*item.worktreePath));
        if (seen.contains(key))
            return;
        seen.insert(key);
        folders.append(rows, index);
        if (item.size) {
            folderBytes = ByteSum::add(folderBytes, counted(item.size->totalBytes));
            cacheBytes = ByteSum::add(cacheBytes, counted(item.size->cacheBytes));
        }
    };
    WorkRows candidates;
    for (const LookEntry& entry : board.needsLook)
        entry.appendRowsTo(candidates);
    candidates.append(board.safeFolders());
    for (qsizetype i = 0; i < candidates.size(); ++i)
        consider(candidates, i);
    for (const ToolStorageEntry& entry : toolStorage)
        toolBytes = ByteSum::add(toolBytes, counted(entry.bytes));
}

WorkRows BranchesStorageSummary::cacheFolders() const {
    std::vector<std::pair<qint64, qsizetype>> cached;
    for (qsizetype i = 0; i < folders.size(); ++i)
        if (folders[i].size && folders[i].size->cacheBytes >= 1)
            cached.emplace_back(folders[i].size->cacheBytes, i);
    std::sort(cached.begin(), cached.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        return folders[a.second].id < folders[b.second].id;
    });
    WorkRows sorted;
    sorted.reserve(qsizetype(cached.size()));
    for (const auto& entry : cached)
        sorted.append(folders, entry.second);
    return sorted;
}

} // namespace tallix
