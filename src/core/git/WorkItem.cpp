#include "core/git/WorkItem.h"

#include "core/format/CardPaths.h"
#include "core/git/FolderSizer.h"
#include "core/git/ShellQuoting.h"
#include "core/git/WorkRules.h"
#include "core/git/reading/GitParsing.h"

#include <algorithm>

namespace tallix {

namespace {

QString lastComponent(const QString& path) {
    return path.section(u'/', -1, -1, QString::SectionSkipEmpty);
}

// "1 commit" / "2 commits": singular only for exactly one.
QString counted(qint64 n, const char* one, const char* many) {
    return QString::number(n) + QString::fromUtf8(n == 1 ? one : many);
}

} // namespace

WorkStatus WorkItem::status() const {
    return WorkRules::status(facts);
}

std::optional<QDateTime> WorkItem::lastUsedAt() const {
    if (sessions.lastActiveAt && committedAt)
        return std::max(*sessions.lastActiveAt, *committedAt);
    return sessions.lastActiveAt ? sessions.lastActiveAt : committedAt;
}

DeleteEligibility WorkItem::eligibility() const {
    const DeleteEligibility byRules = WorkRules::eligibility(facts, status());
    if (!byRules.isEligible() || !facts.hasWorktree || !facts.folderExists)
        return byRules;
    if (!ignoredFiles)
        return DeleteEligibility::blocked(
            facts.sizeUnread ? QStringLiteral("Tallix couldn't read which ignored files are in this folder.")
                             : QStringLiteral("Still checking which ignored files are in this folder."));
    if (const std::optional<QString> cantTell = ignoredLook.cantTell())
        return DeleteEligibility::blocked(*cantTell);
    return byRules;
}

QString WorkItem::workTitle() const {
    if (sessions.title)
        return *sessions.title;
    if (subject) {
        if (const std::optional<QString> title = withoutPullRequest(*subject))
            return *title;
    }
    if (worktreePath)
        return lastComponent(*worktreePath);
    if (branch)
        return *branch;
    return QStringLiteral("(no branch)");
}

QString WorkItem::displayName() const {
    if (branch)
        return *branch;
    // By its whole folder: worktrees of one commit, or of one folder name in two places, read apart.
    if (worktreePath)
        return QStringLiteral("(no branch) ") + CardPaths::homeAbbreviated(*worktreePath);
    return QStringLiteral("(no branch)");
}

QStringList WorkItem::whatDeleteRemoves() const {
    QStringList parts;
    if (worktreePath)
        parts.append(facts.folderExists ? QStringLiteral("the folder")
                                        : QStringLiteral("the worktree record"));
    // Clearing a row whose folder is gone keeps its branch.
    if (branch && status() != WorkStatus::folderGone)
        parts.append(QStringLiteral("the local branch"));
    return parts;
}

QString WorkItem::workSummary() const {
    if (facts.merge) {
        switch (facts.merge->kind()) {
        case MergeEvidence::Kind::mergeCommit:
            return QStringLiteral("Merged into main with a merge commit.");
        case MergeEvidence::Kind::sameCommits:
            return QStringLiteral("Each of its commits is on main, matched by content.");
        case MergeEvidence::Kind::sameChanges:
            if (const auto number = facts.merge->pullRequest())
                return QStringLiteral("All its changes are on main, as #") + QString::number(*number) + u'.';
            return QStringLiteral("All its changes are on main, matched by content.");
        }
    }
    QStringList parts;
    if (facts.ownCommits) {
        parts.append(*facts.ownCommits == 0
                         ? QStringLiteral("No commits of its own")
                         : counted(*facts.ownCommits, " commit not on main", " commits not on main"));
    }
    if (facts.commitsAtRisk.value_or(0) >= 1)
        parts.append(QString::number(*facts.commitsAtRisk) + QStringLiteral(" only on this computer"));
    if (const qint64 changed = facts.changedFiles.value_or(0); changed >= 1)
        parts.append(counted(changed, " changed file", " changed files"));
    if (const qint64 untracked = facts.untrackedFiles.value_or(0); untracked >= 1)
        parts.append(counted(untracked, " new file", " new files"));
    if (parts.isEmpty())
        return QStringLiteral("Not read yet");
    return parts.join(QStringLiteral(", "));
}

QString WorkItem::statusExplanation() const {
    // Another name of a branch: whatever its commits say, it holds none of its own.
    if (!facts.hasWorktree && facts.aliasOf)
        return WorkRules::aliasRefusal(*facts.aliasOf);
    switch (status()) {
    case WorkStatus::inUse:
        return processes.isEmpty() ? QStringLiteral("A session used this in the last few minutes.")
                                   : QStringLiteral("Something is running in this folder.");
    case WorkStatus::localWork: {
        const qint64 files = facts.changedFiles.value_or(0) + facts.untrackedFiles.value_or(0);
        if (files >= 1)
            return counted(files, " file isn't committed.", " files aren't committed.");
        if (facts.stashCount >= 1)
            return counted(facts.stashCount, " stashed change was made on this branch.",
                           " stashed changes were made on this branch.");
        return counted(facts.commitsAtRisk.value_or(0), " commit exists only on this computer.",
                       " commits exist only on this computer.");
    }
    case WorkStatus::pushedNotMerged:
        return QStringLiteral(
            "Its commits are saved elsewhere but aren't on main as far as this computer knows.");
    case WorkStatus::empty:
        // A submodule's own config (its core.worktree, its excludes) can hide its files from the
        // status that looked into it.
        if (facts.hasWorktree && (facts.holdsSubmodule || facts.submodulesUnread))
            return QStringLiteral("It has no commits of its own, but Tallix can't check the files of "
                                  "submodules in it, so it can't tell what would be lost.");
        return QStringLiteral("It has no commits of its own and no changes, so nothing would be lost.");
    case WorkStatus::merged:
        return QStringLiteral("Its work is on main and nothing is running here.");
    case WorkStatus::folderGone:
        return facts.isLocked ? QStringLiteral("The folder is gone and the record is locked.")
                              : QStringLiteral("The folder is gone, and only Git's record of it is left.");
    case WorkStatus::mainCopy:
        return QStringLiteral("This is the repository's main copy.");
    case WorkStatus::cannotCheck:
        if (facts.gitTimedOut)
            return QStringLiteral("Git didn't answer in this repository in time, so Tallix stopped "
                                  "checking it for this scan.");
        if (facts.diskUnanswered)
            return QStringLiteral("Its disk didn't answer Tallix in time, so Tallix couldn't check it for "
                                  "this scan.");
        if (facts.hasWorktree && facts.headUnreadable)
            return QStringLiteral(
                "Git's record of this worktree has no HEAD that Git can read, so Git can't work "
                "in the folder.");
        if (facts.hasWorktree && facts.worktreeMismatch)
            return QStringLiteral("Git's record names this folder, but the folder isn't one of the "
                                  "repository's worktrees: %1.")
                .arg(*facts.worktreeMismatch);
        if (facts.placeTaken)
            return QStringLiteral("Its files were kept aside because something is at its place now, so "
                                  "Tallix doesn't read the folder there.");
        if (facts.keptAside == WorkFacts::KeptAside::clearingElsewhere)
            return QStringLiteral("Tallix is clearing it in another window; its files are kept aside until "
                                  "that clearing ends.");
        if (facts.keptAside == WorkFacts::KeptAside::untilNextStart)
            return QStringLiteral("A clearing was cut short and kept its files aside; they will be put back "
                                  "at the next start.");
        if (facts.hasWorktree && facts.submodulesUnread)
            return *facts.submodulesUnread;
        if (facts.hasWorktree && facts.changesUnread)
            return *facts.changesUnread;
        if (facts.hasWorktree && facts.statusUnread)
            return QStringLiteral(
                "Git couldn't tell which of this folder's files changed, so Tallix can't tell "
                "what clearing it would lose.");
        return facts.mainBranchKnown
                   ? QStringLiteral("Tallix doesn't read this folder automatically, because it's protected.")
                   : QStringLiteral("Tallix couldn't find this repository's main branch.");
    case WorkStatus::checking:
        return QStringLiteral("Still checking.");
    }
    return QStringLiteral("Still checking.");
}

std::optional<QString> WorkItem::commandsToRun() const {
    if (!eligibility().isEligible())
        return std::nullopt;
    QString repository = repositoryID;
    if (repository.endsWith(QStringLiteral("/.git")))
        repository.chop(5);
    const QString start = QStringLiteral("git -C ") + ShellQuoting::quoted(repository);
    QStringList lines;
    if (worktreePath)
        lines.append(start + QStringLiteral(" worktree remove ") + ShellQuoting::quoted(*worktreePath));
    if (branch && status() != WorkStatus::folderGone)
        lines.append(start + QStringLiteral(" branch -D -- ") + ShellQuoting::quoted(*branch));
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(u'\n');
}

QStringList WorkItem::irreplaceableIgnored() const {
    QStringList kept;
    for (const QString& path : ignoredFiles.value_or(QStringList()))
        if (!FolderSizer::cacheName(path))
            kept.append(path);
    return kept;
}

std::optional<QString> WorkItem::withoutPullRequest(const QString& subject) {
    QString text = subject.trimmed();
    if (GitParsing::pullRequestNumber(text)) {
        const qsizetype suffix = text.lastIndexOf(QStringLiteral(" (#"));
        if (suffix >= 0)
            text.truncate(suffix);
    }
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace tallix
