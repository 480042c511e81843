#include "core/branches/ClearGroup.h"

#include "core/format/Formatting.h"

namespace tallix {

QString rawValue(ClearGroup group) {
    switch (group) {
    case ClearGroup::quiet:
        return QStringLiteral("quiet");
    case ClearGroup::branches:
        return QStringLiteral("branches");
    case ClearGroup::records:
        return QStringLiteral("records");
    case ClearGroup::recent:
        return QStringLiteral("recent");
    }
    return {};
}

std::optional<ClearGroup> clearGroup(const QString& raw) {
    for (const ClearGroup group : allClearGroups)
        if (rawValue(group) == raw)
            return group;
    return std::nullopt;
}

std::optional<ClearGroup> folderlessGroup(const WorkItem& item) {
    const WorkFacts& facts = item.facts;
    if (!facts.isMainCopy && facts.hasWorktree && facts.folderReadable && !facts.folderExists)
        return ClearGroup::records;
    if (!item.worktreePath)
        return ClearGroup::branches;
    return std::nullopt;
}

ClearGroup clearGroup(const WorkItem& item, const QDateTime& now) {
    if (const std::optional<ClearGroup> group = folderlessGroup(item))
        return *group;
    return clearGroup(item, now.toMSecsSinceEpoch());
}

ClearGroup clearGroup(const WorkItem& item, qint64 nowMSecs) {
    if (const std::optional<ClearGroup> group = folderlessGroup(item))
        return *group;
    if (const std::optional<QDateTime> used = item.lastUsedAt())
        if (nowMSecs - used->toMSecsSinceEpoch() < recentFolderMilliseconds)
            return ClearGroup::recent;
    return ClearGroup::quiet;
}

namespace ClearGroupText {

QString title(ClearGroup group) {
    switch (group) {
    case ClearGroup::quiet:
        return QStringLiteral("Merged or empty folders");
    case ClearGroup::branches:
        return QStringLiteral("Merged branches with no folder");
    case ClearGroup::records:
        return QStringLiteral("Leftover records");
    case ClearGroup::recent:
        return QStringLiteral("Merged, but used in the last 3 days");
    }
    return {};
}

QString cardTitle(ClearGroup group, qsizetype count) {
    switch (group) {
    case ClearGroup::quiet:
        return Formatting::counted(count, "merged or empty folder", "merged or empty folders");
    case ClearGroup::branches:
        return Formatting::counted(count, "merged branch with no folder", "merged branches with no folder");
    case ClearGroup::records:
        return Formatting::counted(count, "leftover record", "leftover records");
    case ClearGroup::recent:
        return Formatting::counted(count, "merged, but used in the last 3 days",
                                   "merged, but used in the last 3 days");
    }
    return {};
}

QString explanation(ClearGroup group) {
    switch (group) {
    case ClearGroup::quiet:
        return QStringLiteral("Nobody has used these for 3 days.");
    case ClearGroup::branches:
        return QStringLiteral("Takes no space, and tidies the list.");
    case ClearGroup::records:
        return QStringLiteral("The folder is already gone. Only Git's note of it is left.");
    case ClearGroup::recent:
        return QStringLiteral("Off at first, in case you're still looking at them.");
    }
    return {};
}

} // namespace ClearGroupText

} // namespace tallix
