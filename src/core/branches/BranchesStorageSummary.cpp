#include "core/branches/BranchesStorageSummary.h"

#include "core/branches/BoardText.h"
#include "core/branches/ByteSum.h"
#include "core/git/RepositoryLocator.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <atomic>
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

std::atomic<quint64> considered{0};

// Whether the row's folder may count, wherever the row stands on the board.
bool mayCount(const WorkItem& item) {
    const WorkFacts& facts = item.facts;
    return item.worktreePath && facts.folderExists && !facts.isMainCopy && facts.runningProcesses == 0 &&
           !facts.sessionActiveRecently;
}

qint64 toolTotal(const QList<ToolStorageEntry>& toolStorage) {
    qint64 bytes = 0;
    for (const ToolStorageEntry& entry : toolStorage)
        bytes = ByteSum::add(bytes, counted(entry.bytes));
    return bytes;
}

} // namespace

BranchesStorageSummary::BranchesStorageSummary(const BranchesBoard& board,
                                               const QList<ToolStorageEntry>& toolStorage) {
    QSet<QString> seen;
    quint64 read = 0;
    const auto consider = [&](const SharedWorkItem& row) {
        ++read;
        const WorkItem& item = *row;
        if (!mayCount(item))
            return;
        const QString key = folderKey(*item.worktreePath);
        if (seen.contains(key))
            return;
        seen.insert(key);
        folders.append(row);
        if (!item.size) {
            (BoardText::sizeMayCome(item) ? sizesMayCome : sizesPartial) = true;
            return;
        }
        folderBytes = ByteSum::add(folderBytes, counted(item.size->totalBytes));
        cacheBytes = ByteSum::add(cacheBytes, counted(item.size->cacheBytes));
        const qint64 total = counted(item.size->totalBytes);
        const qint64 cache = std::min(total, counted(item.size->cacheBytes));
        layerCacheBytes = ByteSum::add(layerCacheBytes, cache);
        layerWorktreeBytes = ByteSum::add(layerWorktreeBytes, total - cache);
        sizesPartial = sizesPartial || item.size->isPartial;
        sizesEarlier = sizesEarlier || BoardText::sizeIsEarlier(item);
    };
    seen.reserve(board.needsLook.size() + board.safeFolders.size());
    for (const LookEntry& entry : board.needsLook)
        entry.forEachRow(consider);
    for (qsizetype i = 0; i < board.safeFolders.size(); ++i)
        consider(board.safeFolders.shared(i));
    toolBytes = toolTotal(toolStorage);
    considered.fetch_add(read, std::memory_order_relaxed);
}

std::optional<BranchesStorageSummary>
BranchesStorageSummary::withRowsChanged(const BranchesStorageSummary& before, const WorkRows& was,
                                        const WorkRows& now, const QList<qsizetype>& changed,
                                        const QList<ToolStorageEntry>& toolStorage) {
    if (was.size() != now.size())
        return std::nullopt;
    quint64 read = 0;
    const bool kept = std::all_of(changed.begin(), changed.end(), [&](qsizetype i) {
        ++read;
        return i >= 0 && i < now.size() && !mayCount(was[i]) && !mayCount(now[i]);
    });
    considered.fetch_add(read, std::memory_order_relaxed);
    if (!kept)
        return std::nullopt;
    BranchesStorageSummary summary = before;
    summary.toolBytes = toolTotal(toolStorage);
    return summary;
}

quint64 BranchesStorageSummary::rowsConsidered() {
    return considered.load(std::memory_order_relaxed);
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
