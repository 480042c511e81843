#include "core/branches/LaneText.h"
#include "core/format/Formatting.h"

#include <algorithm>

namespace tallix::LaneText {

namespace {

QString counted(const char* title, qsizetype n) {
    return QLatin1String(title) + QStringLiteral(" (") + QString::number(n) + u')';
}

// Whether the snapshot holds anything the board would show without the search words and
// the project filter.
bool hidesFound(const BranchesSnapshot& snapshot) {
    if (!snapshot.notCheckedFolders.isEmpty())
        return true;
    for (const RepositoryInfo& repository : snapshot.repositories)
        if (repository.failure)
            return true;
    for (const WorkItem& item : snapshot.items)
        if (BranchesBoard::hasCard(item))
            return true;
    return false;
}

} // namespace

qsizetype count(WorkStatusFilter filter, const BranchesBoard& board) {
    switch (filter) {
    case WorkStatusFilter::all:
        return board.running.size() + board.needsLookCount() + board.checking.size() +
               board.safeToClear.size();
    case WorkStatusFilter::running:
        return board.running.size();
    case WorkStatusFilter::needsLook:
        return board.needsLookCount() + board.checking.size();
    case WorkStatusFilter::safeToClear:
        return board.safeToClear.size();
    }
    return 0;
}

QString segment(WorkStatusFilter filter, const BranchesBoard& board) {
    const qsizetype n = count(filter, board);
    switch (filter) {
    case WorkStatusFilter::all:
        return counted("All", n);
    case WorkStatusFilter::running:
        return counted("Running", n);
    case WorkStatusFilter::needsLook:
        return counted("Needs a look", n);
    case WorkStatusFilter::safeToClear:
        return counted("Safe to clear", n);
    }
    return {};
}

Content content(const BranchesSnapshot& snapshot, const BranchesBoard& board, WorkStatusFilter filter) {
    if (snapshot.gitIsMissing)
        return {QStringLiteral("Git isn't installed. Install the git package to see branches and "
                               "worktrees here."),
                {}};
    if (snapshot.repositories.isEmpty() && snapshot.items.isEmpty() && snapshot.notCheckedFolders.isEmpty() &&
        snapshot.activity.kind() == BranchesActivity::Kind::idle)
        return {QStringLiteral("No repositories yet. Use Add Folder in Settings → Workspace, or work in a "
                               "repository with an AI tool."),
                {}};
    switch (filter) {
    case WorkStatusFilter::running:
        return {std::nullopt, {WorkLane::running}};
    case WorkStatusFilter::needsLook:
        return {std::nullopt, {WorkLane::needsLook}};
    case WorkStatusFilter::safeToClear:
        return {std::nullopt, {WorkLane::safeToClear}};
    case WorkStatusFilter::all:
        break;
    }
    Content shown;
    if (!board.running.isEmpty())
        shown.lanes.append(WorkLane::running);
    if (board.needsLookCount() >= 1 || !board.checking.isEmpty())
        shown.lanes.append(WorkLane::needsLook);
    if (!board.safeToClear.isEmpty())
        shown.lanes.append(WorkLane::safeToClear);
    // While a scan has found nothing yet, nothing matching is no news: the activity line says
    // what it does. Once it ended with nothing, or the filters hide what it found, the box says so.
    if (shown.lanes.isEmpty() &&
        (snapshot.activity.kind() == BranchesActivity::Kind::idle || hidesFound(snapshot)))
        shown.emptyText = QStringLiteral("No branches or worktrees match this view.");
    return shown;
}

QString emptyLane(WorkLane lane) {
    switch (lane) {
    case WorkLane::running:
        return QStringLiteral("No repository work is running in this view.");
    case WorkLane::needsLook:
        return QStringLiteral("Work that exists only on this computer, or isn't on main yet, shows here.");
    case WorkLane::safeToClear:
        return QStringLiteral("Merged or empty branches and worktrees that nothing runs in show here.");
    }
    return {};
}

std::optional<QString> stillChecking(const BranchesBoard& board) {
    // Those the filters hide: the others have cards of their own.
    const qsizetype more = board.stillChecking - board.checking.size();
    if (more < 1)
        return std::nullopt;
    return QStringLiteral("Still checking ") + QString::number(more) + QStringLiteral(" more…");
}

QString checkingTitle(qsizetype count) {
    return Formatting::counted(count, "branch or worktree still being checked",
                               "branches and worktrees still being checked");
}

QString checkingExplanation() {
    return QStringLiteral("Each takes its lane once its check ends.");
}

std::optional<QString> amount(const BranchesBoard::Amount& sum) {
    if (sum.measured < 1)
        return std::nullopt;
    const QString total = Formatting::fileCount(sum.bytes.value());
    return sum.partial > 0 ? QStringLiteral("At least ") + total : total;
}

std::optional<QString> lookAmount(const BranchesBoard& board) {
    // Kept by the board as rows come and go: thousands may still be checking.
    return amount(board.lookAmount);
}

QString clearHelp(const BranchesBoard& board) {
    return QStringLiteral("Review exactly the ") + QString::number(board.safeToClear.size()) +
           QStringLiteral(" shown here");
}

std::optional<QString> activity(const BranchesActivity& activity) {
    const auto progress = [&](const char* verb) {
        return QLatin1String(verb) + u' ' + QString::number(activity.done()) + QStringLiteral(" of ") +
               QString::number(activity.total()) + u'…';
    };
    switch (activity.kind()) {
    case BranchesActivity::Kind::checking:
        return progress("Checking");
    case BranchesActivity::Kind::measuring:
        return progress("Measuring");
    case BranchesActivity::Kind::readingSessions:
        return QStringLiteral("Reading sessions…");
    case BranchesActivity::Kind::waitingForGit: {
        const QStringList& names = activity.repositories();
        if (names.isEmpty())
            return QStringLiteral("Waiting for Git to answer…");
        const QString where = names.size() == 1 ? names.first()
                              : names.size() == 2
                                  ? names.first() + QStringLiteral(" and ") + names.last()
                                  : names.first() + QStringLiteral(" and ") +
                                        QString::number(names.size() - 1) + QStringLiteral(" more");
        return QStringLiteral("Waiting for Git to answer in ") + where + u'…';
    }
    case BranchesActivity::Kind::clearing:
    case BranchesActivity::Kind::idle:
        return std::nullopt;
    }
    return std::nullopt;
}

qint64 lookMaximum(const BranchesBoard& board) {
    return board.lookLargest;
}

qint64 safeMaximum(const BranchesBoard& board) {
    // The safe folders stand largest first, an unmeasured one as -1.
    if (board.safeFolders.isEmpty() || !board.safeFolders.first().size)
        return 0;
    return std::max<qint64>(0, board.safeFolders.first().size->totalBytes);
}

double share(qint64 bytes, qint64 maximum) {
    return maximum >= 1 ? double(bytes) / double(maximum) : 0;
}

double share(const WorkItem& item, qint64 maximum) {
    return item.size ? share(item.size->totalBytes, maximum) : 0;
}

QString key(const LookEntry& entry) {
    if (const WorkItem* item = entry.workItem())
        return key(*item);
    return entry.id();
}

QString key(const WorkItem& item) {
    return item.id;
}

QString key(ClearGroup group) {
    return QStringLiteral("group|") + rawValue(group);
}

QString checkingKey() {
    return QStringLiteral("group|checking");
}

QString key(const ToolStorageEntry& entry) {
    return QStringLiteral("tool|") + entry.name;
}

} // namespace tallix::LaneText
