#include "core/branches/BranchesStorageSummary.h"

#include "core/branches/BoardText.h"
#include "core/branches/ByteSum.h"
#include "core/branches/ClearGroup.h"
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

enum class Part { none, look, safe };

// Where the row's folder counts, if it does: among the Needs a look rows or the safe folders.
Part partOf(const WorkItem& item) {
    if (!mayCount(item))
        return Part::none;
    switch (BranchesBoard::lane(item).value_or(WorkLane::running)) {
    case WorkLane::needsLook:
        return Part::look;
    case WorkLane::safeToClear:
        return folderlessGroup(item) ? Part::none : Part::safe;
    case WorkLane::running:
        break;
    }
    return Part::none;
}

} // namespace

BranchesStorageSummary::BranchesStorageSummary(const BranchesBoard& board,
                                               const QList<ToolStorageEntry>& toolStorage) {
    QSet<QString> seen;
    QSet<QString> named;
    auto shared = std::make_shared<QSet<QString>>();
    quint64 read = 0;
    const auto name = [&](const WorkItem& item) {
        if (!item.worktreePath)
            return QString();
        QString key = folderKey(*item.worktreePath);
        const qsizetype size = named.size();
        named.insert(key);
        if (named.size() == size)
            shared->insert(key);
        return key;
    };
    bool inLook = true;
    const auto consider = [&](const SharedWorkItem& row) {
        ++read;
        const WorkItem& item = *row;
        const QString key = name(item);
        if (!mayCount(item) || seen.contains(key))
            return;
        seen.insert(key);
        folders.append(row);
        if (inLook)
            ++lookFolders;
        count(item, true);
    };
    seen.reserve(board.needsLook.size() + board.safeFolders.size());
    for (const LookEntry& entry : board.needsLook)
        entry.forEachRow(consider);
    inLook = false;
    for (qsizetype i = 0; i < board.safeFolders.size(); ++i)
        consider(board.safeFolders.shared(i));
    // The board's other rows with a folder name it too.
    for (const WorkRows* lane : {&board.running, &board.checking, &board.safeToClear})
        for (const WorkItem& item : *lane)
            if (item.worktreePath && (lane != &board.safeToClear || folderlessGroup(item))) {
                ++read;
                name(item);
            }
    m_sharedFolders = std::move(shared);
    settle(toolStorage);
    considered.fetch_add(read, std::memory_order_relaxed);
}

void BranchesStorageSummary::count(const WorkItem& item, bool in) {
    const qsizetype step = in ? 1 : -1;
    if (!item.size) {
        (BoardText::sizeMayCome(item) ? m_sizesMayCome : m_sizesPartial) += step;
        return;
    }
    const qint64 total = counted(item.size->totalBytes);
    const qint64 cache = counted(item.size->cacheBytes);
    const qint64 layerCache = std::min(total, cache);
    for (const auto& [sum, term] :
         {std::pair{&m_folderBytes, total}, std::pair{&m_cacheBytes, cache},
          std::pair{&m_layerCacheBytes, layerCache}, std::pair{&m_layerWorktreeBytes, total - layerCache}}) {
        if (in)
            sum->add(term);
        else
            sum->remove(term);
    }
    if (item.size->isPartial)
        m_sizesPartial += step;
    if (BoardText::sizeIsEarlier(item))
        m_sizesEarlier += step;
}

void BranchesStorageSummary::settle(const QList<ToolStorageEntry>& toolStorage) {
    folderBytes = m_folderBytes.value();
    cacheBytes = m_cacheBytes.value();
    layerCacheBytes = m_layerCacheBytes.value();
    layerWorktreeBytes = m_layerWorktreeBytes.value();
    sizesMayCome = m_sizesMayCome > 0;
    sizesPartial = m_sizesPartial > 0;
    sizesEarlier = m_sizesEarlier > 0;
    toolBytes = toolTotal(toolStorage);
}

std::optional<BranchesStorageSummary>
BranchesStorageSummary::withRowsChanged(const BranchesStorageSummary& before, const WorkRows& was,
                                        const WorkRows& now, const QList<qsizetype>& changed,
                                        const QList<ToolStorageEntry>& toolStorage) {
    if (was.size() != now.size() || !before.m_sharedFolders)
        return std::nullopt;
    quint64 read = 0;
    const auto give = [&](std::optional<BranchesStorageSummary> summary) {
        considered.fetch_add(read, std::memory_order_relaxed);
        return summary;
    };
    BranchesStorageSummary summary = before;
    std::vector<qsizetype> leaving; // places in folders
    std::vector<std::pair<Part, WorkRows::Arrival>> arrivals;
    const WorkRows& folders = before.folders;
    // Each part keeps its board's order, whose rows a search reads.
    const auto placeIn = [&](Part part, const WorkItem& item) {
        const bool look = part == Part::look;
        const auto first = folders.begin() + (look ? 0 : before.lookFolders);
        const auto last = look ? folders.begin() + before.lookFolders : folders.end();
        return std::lower_bound(first, last, item,
                                [&](const WorkItem& row, const WorkItem& probe) {
                                    ++read;
                                    return look ? BranchesBoard::looksBefore(row, probe)
                                                : BranchesBoard::folderBefore(row, probe);
                                }) -
               folders.begin();
    };
    for (const qsizetype i : changed) {
        if (i < 0 || i >= now.size())
            return give(std::nullopt);
        ++read;
        const WorkItem& old = was[i];
        const WorkItem& item = now[i];
        const Part oldPart = partOf(old);
        const Part newPart = partOf(item);
        if (oldPart == Part::none && newPart == Part::none)
            continue;
        // A folder only this row names, on the board before and after: no other row's part
        // follows from it.
        if (old.worktreePath != item.worktreePath || !BranchesBoard::hasCard(old) ||
            !BranchesBoard::hasCard(item) || before.m_sharedFolders->contains(folderKey(*item.worktreePath)))
            return give(std::nullopt);
        if (oldPart != Part::none) {
            // The very row, where its part's order puts it.
            const qsizetype at = placeIn(oldPart, old);
            if (at >= folders.size() || &folders.at(at) != &old)
                return give(std::nullopt);
            leaving.push_back(at);
            summary.count(old, false);
            if (oldPart == Part::look)
                --summary.lookFolders;
        }
        if (newPart != Part::none) {
            arrivals.emplace_back(newPart, WorkRows::Arrival{placeIn(newPart, item), now.shared(i)});
            summary.count(item, true);
            if (newPart == Part::look)
                ++summary.lookFolders;
        }
    }
    // In the folders' order: the look part's rows first, each part in its board's order.
    std::sort(arrivals.begin(), arrivals.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first == Part::look;
        return a.first == Part::look ? BranchesBoard::looksBefore(*a.second.row, *b.second.row)
                                     : BranchesBoard::folderBefore(*a.second.row, *b.second.row);
    });
    std::sort(leaving.begin(), leaving.end());
    std::vector<WorkRows::Arrival> coming;
    coming.reserve(arrivals.size());
    for (auto& [part, arrival] : arrivals)
        coming.push_back(std::move(arrival));
    if (!summary.folders.relay(leaving, std::move(coming)))
        return give(std::nullopt);
    summary.settle(toolStorage);
    return give(std::move(summary));
}

bool operator==(const BranchesStorageSummary& a, const BranchesStorageSummary& b) {
    return a.folders == b.folders && a.lookFolders == b.lookFolders && a.folderBytes == b.folderBytes &&
           a.cacheBytes == b.cacheBytes && a.toolBytes == b.toolBytes &&
           a.layerCacheBytes == b.layerCacheBytes && a.layerWorktreeBytes == b.layerWorktreeBytes &&
           a.sizesMayCome == b.sizesMayCome && a.sizesPartial == b.sizesPartial &&
           a.sizesEarlier == b.sizesEarlier;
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
