#include "core/branches/BoardText.h"

#include "core/branches/BranchesPresentation.h"
#include "core/branches/ByteSum.h"
#include "core/format/Formatting.h"
#include "core/git/WorkRules.h"
#include "core/git/reading/FilterAnswers.h"

#include <QStringList>

namespace tallix::BoardText {

namespace {

const QString boardSeparator = QStringLiteral(" · ");

QString lossSentence(const WorkFacts& facts) {
    QStringList parts;
    const qint64 commits = facts.commitsAtRisk.value_or(0);
    if (commits >= 1)
        parts.append(Formatting::counted(commits, "commit", "commits") + QStringLiteral(" only here"));
    const qint64 files = ByteSum::add(facts.changedFiles.value_or(0), facts.untrackedFiles.value_or(0));
    if (files >= 1)
        parts.append(Formatting::counted(files, "file", "files") + QStringLiteral(" not committed"));
    if (facts.stashCount >= 1)
        parts.append(QString::number(facts.stashCount) + QStringLiteral(" stashed"));
    if (parts.isEmpty())
        return QStringLiteral("Work only on this computer");
    return parts.join(QStringLiteral(", "));
}

// What the clearing refuses the row for whatever work it holds, as its click says it: asked
// before what the row's status says, as the clearing asks it first.
std::optional<Reason> refusal(const WorkItem& item) {
    if (std::optional<QString> text = WorkRules::folderRefusal(item.facts))
        return Reason{*text, false};
    return std::nullopt;
}

std::optional<QString> keepOrBlock(const WorkItem& item) {
    if (item.facts.folderExists) {
        // Which of them keeps it from being offered, and why, before what it keeps.
        if (const std::optional<QString> cantTell = item.ignoredLook.cantTell();
            cantTell && item.ignoredFiles)
            return cantTell;
        const QStringList kept = item.irreplaceableIgnored();
        if (!kept.isEmpty()) {
            QString text = QStringLiteral("Keeps ") + kept.mid(0, 2).join(QStringLiteral(", "));
            if (kept.size() >= 3)
                text += QStringLiteral(" and ") + QString::number(kept.size() - 2) + QStringLiteral(" more");
            return text + QStringLiteral(", which no build brings back");
        }
    }
    const DeleteEligibility eligibility = item.eligibility();
    if (eligibility.isEligible())
        return std::nullopt;
    return eligibility.reason();
}

} // namespace

QString age(const QDateTime& date, const QDateTime& now) {
    // Calendar days where the user is: 23:59 read at 00:01 is yesterday, and a day of 23 or
    // 25 hours is still one day.
    const qint64 days = date.toLocalTime().date().daysTo(now.toLocalTime().date());
    if (days < 1)
        return QStringLiteral("today");
    if (days == 1)
        return QStringLiteral("yesterday");
    if (days <= 13)
        return QString::number(days) + QStringLiteral(" days ago");
    if (days <= 59)
        return QString::number(days / 7) + QStringLiteral(" weeks ago");
    return QString::number(days / 30) + QStringLiteral(" months ago");
}

std::optional<Reason> reason(const WorkItem& item) {
    switch (item.status()) {
    case WorkStatus::inUse:
    case WorkStatus::mainCopy:
        return std::nullopt;
    case WorkStatus::checking:
        // What its card waits for.
        return Reason{item.facts.hasWorktree ? QStringLiteral("Still checking its commits and files")
                                             : QStringLiteral("Still checking its commits"),
                      false};
    case WorkStatus::localWork:
        if (std::optional<Reason> refused = refusal(item))
            return refused;
        return Reason{lossSentence(item.facts), true};
    case WorkStatus::pushedNotMerged:
        if (std::optional<Reason> refused = refusal(item))
            return refused;
        return Reason{QStringLiteral("Pushed, but not on main yet"), false};
    case WorkStatus::empty:
    case WorkStatus::merged:
    case WorkStatus::folderGone:
        if (std::optional<Reason> refused = refusal(item))
            return refused;
        if (const std::optional<QString> text = keepOrBlock(item))
            return Reason{*text, false};
        return std::nullopt;
    case WorkStatus::cannotCheck:
        if (item.facts.gitTimedOut)
            return Reason{QStringLiteral("Not checked: Git didn't answer in time"), false};
        if (item.facts.diskUnanswered)
            return Reason{QStringLiteral("Not checked: its disk didn't answer in time"), false};
        if (item.facts.placeTaken)
            return Reason{QStringLiteral("Kept aside: something is at its place now"), false};
        if (item.facts.keptAside == WorkFacts::KeptAside::clearingElsewhere)
            return Reason{QStringLiteral("Kept aside: Tallix is clearing it in another window"), false};
        if (item.facts.keptAside == WorkFacts::KeptAside::untilNextStart)
            return Reason{QStringLiteral("Kept aside: it will be put back at the next start"), false};
        // Not the user's protection: a record that names a folder git would not take for it.
        if (item.facts.hasWorktree && item.facts.headUnreadable)
            return Reason{QStringLiteral("Not checked: Git can't read its HEAD"), false};
        if (item.facts.hasWorktree && item.facts.worktreeMismatch)
            return Reason{QStringLiteral("Not checked: Git doesn't take this folder for this worktree"),
                          false};
        if (item.facts.hasWorktree && item.facts.submodulesUnread)
            return Reason{QStringLiteral("Not checked: Tallix can't tell if it holds submodules"), false};
        if (item.facts.hasWorktree && item.facts.changesUnread)
            return Reason{
                FilterAnswers::refusedForSettings(*item.facts.changesUnread)
                    ? QStringLiteral("Not checked: Tallix won't run Git with this repository's settings")
                    : QStringLiteral("Not checked: Tallix can't read its changes"),
                false};
        if (std::optional<Reason> refused = refusal(item))
            return refused;
        if (item.facts.hasWorktree && item.facts.statusUnread)
            return Reason{QStringLiteral("Not checked: Git couldn't read its changes"), false};
        return Reason{item.facts.mainBranchKnown ? QStringLiteral("Not checked: this folder is protected")
                                                 : QStringLiteral("Its main branch wasn't found"),
                      false};
    }
    return std::nullopt;
}

bool sizeMayCome(const WorkItem& item) {
    return !item.size && item.facts.folderReadable && !item.facts.gitTimedOut && !item.facts.diskUnanswered &&
           !item.facts.sizeUnread;
}

bool sizeIsEarlier(const WorkItem& item) {
    return item.size && item.facts.sizeUnread;
}

QString size(const WorkItem& item) {
    if (!item.worktreePath)
        return QStringLiteral("No folder");
    if (item.status() == WorkStatus::folderGone)
        return QStringLiteral("Folder gone");
    if (!item.size)
        return sizeMayCome(item) ? QStringLiteral("Measuring…") : QStringLiteral("Size not read");
    const QString amount = Formatting::fileCount(item.size->totalBytes);
    // du could not read all of it: the number is a floor, never shown as exact.
    if (sizeIsEarlier(item))
        return QStringLiteral("Last measured ") +
               (item.size->isPartial ? QStringLiteral("at least ") : QString()) + amount;
    return item.size->isPartial ? QStringLiteral("At least ") + amount : amount;
}

QString meta(const WorkItem& item, const QDateTime& now) {
    if (const std::optional<QDateTime> used = item.lastUsedAt())
        return age(*used, now) + boardSeparator + size(item);
    return size(item);
}

QString running(const WorkItem& item, const QDateTime& now) {
    if (!item.processes.isEmpty())
        return BranchesPresentation::runningSummary(item);
    if (!item.sessions.lastActiveAt)
        return QStringLiteral("Running");
    return QStringLiteral("A session wrote ") + Formatting::relativeDate(*item.sessions.lastActiveAt, now);
}

} // namespace tallix::BoardText
