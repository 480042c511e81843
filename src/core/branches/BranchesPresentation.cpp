#include "core/branches/BranchesPresentation.h"

#include "core/format/Formatting.h"
#include "core/git/WorkRules.h"

#include <QStringList>

#include <algorithm>

namespace tallix::BranchesPresentation {

QString runningSummary(const WorkItem& item) {
    const QList<WorkProcess>& processes = item.processes;
    if (processes.isEmpty())
        return {};
    const auto listener = std::find_if(processes.begin(), processes.end(),
                                       [](const WorkProcess& process) { return !process.ports.isEmpty(); });
    if (listener != processes.end()) {
        int lowest = listener->ports.first();
        for (const WorkProcess& process : processes)
            for (const int port : process.ports)
                lowest = std::min(lowest, port);
        QString text = listener->name + QStringLiteral(" on port ") + QString::number(lowest);
        if (processes.size() >= 2)
            text += QStringLiteral(" and ") + QString::number(processes.size() - 1) + QStringLiteral(" more");
        return text;
    }
    QStringList names;
    for (const WorkProcess& process : processes)
        names.append(process.name);
    names.sort();
    names.removeDuplicates();
    QString text = names.mid(0, 2).join(QStringLiteral(", "));
    if (names.size() >= 3)
        text += QStringLiteral(" and ") + QString::number(names.size() - 2) + QStringLiteral(" more");
    return text;
}

namespace {

bool isYoungerThan(const QDateTime& then, const QDateTime& now, std::chrono::seconds age) {
    return then.msecsTo(now) < qint64(std::chrono::milliseconds(age).count());
}

} // namespace

QStringList cautions(const WorkItem& item, const QDateTime& now) {
    QStringList sentences;
    if (item.sessions.lastActiveAt && isYoungerThan(*item.sessions.lastActiveAt, now, recentSession))
        sentences.append(QStringLiteral("A session used this ") +
                         Formatting::relativeDate(*item.sessions.lastActiveAt, now) + u'.');
    const QStringList irreplaceable = item.irreplaceableIgnored();
    if (!irreplaceable.isEmpty()) {
        QString sentence = QStringLiteral("Ignored files no build brings back would be lost: ") +
                           irreplaceable.mid(0, 4).join(QStringLiteral(", "));
        if (irreplaceable.size() >= 5)
            sentence +=
                QStringLiteral(" and ") + QString::number(irreplaceable.size() - 4) + QStringLiteral(" more");
        // What the clearing compares them by, right before the folder goes and once it moved.
        sentences.append(sentence + QStringLiteral(". Each is checked again by its size and newest change "
                                                   "before it goes; cache and build folders by name."));
    }
    if (WorkRules::status(item.facts) == WorkStatus::pushedNotMerged)
        sentences.append(QStringLiteral(
            "This isn't on main yet. Its commits stay on the remote, but no local copy remains."));
    return sentences;
}

bool isRestorable(const DeletionRecord& record, const QDateTime& now) {
    // A restore that could not be finished is said until one finishes it, however old.
    return record.tip && (record.branchWasDeleted || record.worktreePath) &&
           (record.unfinishedBecause || isYoungerThan(record.deletedAt, now, restorableFor));
}

QList<DeletionRecord> restorable(const QList<DeletionRecord>& records, const QDateTime& now) {
    QList<DeletionRecord> kept;
    for (const DeletionRecord& record : records)
        if (isRestorable(record, now))
            kept.append(record);
    return kept;
}

} // namespace tallix::BranchesPresentation
