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

// The same key for one folder however its path is written ("/a/b/../c", "/a//c", "/a/c/").
// Most paths are written plainly, and cleaning those would only copy them.
QString folderKey(const QString& path) {
    const bool isPlain = path.startsWith(u'/') && !path.endsWith(u'/') && !path.endsWith(u"/.") &&
                         !path.endsWith(u"/..") && !path.contains(u"//") && !path.contains(u"/./") &&
                         !path.contains(u"/../");
    return RepositoryLocator::normalized(isPlain ? path : QDir::cleanPath(path));
}

} // namespace

BranchesStorageSummary::BranchesStorageSummary(const BranchesBoard& board,
                                               const QList<ToolStorageEntry>& toolStorage) {
    QSet<QString> seen;
    const auto consider = [&](const SharedWorkItem& row) {
        const WorkItem& item = *row;
        const WorkFacts& facts = item.facts;
        if (!item.worktreePath || !facts.folderExists || facts.isMainCopy || facts.runningProcesses > 0 ||
            facts.sessionActiveRecently)
            return;
        const QString key = folderKey(*item.worktreePath);
        if (seen.contains(key))
            return;
        seen.insert(key);
        folders.append(row);
        if (item.size) {
            folderBytes = ByteSum::add(folderBytes, counted(item.size->totalBytes));
            cacheBytes = ByteSum::add(cacheBytes, counted(item.size->cacheBytes));
        }
    };
    seen.reserve(board.needsLook.size() + board.safeFolders.size());
    for (const LookEntry& entry : board.needsLook)
        entry.forEachRow(consider);
    for (qsizetype i = 0; i < board.safeFolders.size(); ++i)
        consider(board.safeFolders.shared(i));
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
