#include "core/git/ToolStorageScanner.h"

#include "core/async/RunOnPool.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/ToolStorageCatalog.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <numeric>

namespace tallix::ToolStorageScanner {

QList<ToolStorageEntry> withoutNested(QList<ToolStorageEntry> entries) {
    const QList<ToolStorageEntry> measured = entries;
    for (ToolStorageEntry& outer : entries) {
        if (!outer.path)
            continue;
        for (const ToolStorageEntry& inner : measured)
            if (inner.path && *inner.path != *outer.path &&
                RepositoryLocator::isAtOrInside(*inner.path, *outer.path))
                outer.bytes -= inner.bytes;
        outer.bytes = std::max<qint64>(outer.bytes, 0);
    }
    return entries;
}

QList<ToolStorageEntry> displayOrder(QList<ToolStorageEntry> entries) {
    entries.removeIf([](const ToolStorageEntry& entry) { return entry.bytes < minimumBytes; });
    // Stable by position: equal sizes keep the order in which they were gathered.
    QList<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return entries[a].bytes != entries[b].bytes ? entries[a].bytes > entries[b].bytes : a < b;
    });
    QList<ToolStorageEntry> sorted;
    sorted.reserve(entries.size());
    for (qsizetype i : order)
        sorted.append(entries[i]);
    return sorted;
}

QCoro::Task<QList<ToolStorageEntry>> scan(QString home, CancelToken token, QString du) {
    // A relative home would measure folders under Tallix's own working folder.
    if (!QDir::isAbsolutePath(home))
        co_return {};
    const QList<ToolStorageCatalog::Row>& rows = ToolStorageCatalog::rows();
    QStringList paths;
    for (const ToolStorageCatalog::Row& row : rows)
        paths.append(QDir(home).filePath(row.relativePath));
    // A link counts as there: du measures what it finds.
    const QList<bool> present = co_await runOnPool([paths] {
        QList<bool> exists;
        for (const QString& path : paths)
            exists.append(QFileInfo::exists(path));
        return exists;
    });

    QList<ToolStorageEntry> entries;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (token.isCancelled())
            co_return withoutNested(std::move(entries));
        if (!present[i])
            continue;
        const std::optional<qint64> bytes = co_await FolderSizer::bytes(paths[i], rowTimeout, token, du);
        if (bytes)
            entries.append({rows[i].name, paths[i], *bytes, rows[i].kind});
    }
    co_return displayOrder(withoutNested(std::move(entries)));
}

} // namespace tallix::ToolStorageScanner
