#pragma once
// One row of the Branches & Worktrees section: a worktree (the main checkout or a linked
// one) or a local branch without a worktree, with its facts and everything it shows.
// Every text is a pure function of the row.
#include "core/git/DeleteEligibility.h"
#include "core/git/FolderSize.h"
#include "core/git/IgnoredEntries.h"
#include "core/git/SharedOptional.h"
#include "core/git/WorkFacts.h"
#include "core/git/WorkProcess.h"
#include "core/git/WorkSessionSummary.h"
#include "core/git/WorkStatus.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix {

struct WorkItem {
    // repositoryID + "|worktree|" + worktree path, or repositoryID + "|branch|" + branch.
    QString id;
    QString repositoryID; // the git common directory ("/…/.git" for an ordinary repository)
    QString repositoryName;
    std::optional<QString> branch;        // none for a detached worktree
    SharedOptional<QString> worktreePath; // none for a branch row
    std::optional<QString> tip;
    SharedOptional<QString> upstream;
    std::optional<QDateTime> committedAt;
    WorkFacts facts;
    SharedOptional<QStringList> ignoredFiles; // relative to the folder; none: not read yet
    IgnoredLook ignoredLook;                  // what was measured of them with that read
    QList<WorkProcess> processes;
    WorkSessionSummary sessions;
    SharedOptional<FolderSize> size; // none: not measured
    std::optional<QString> subject;  // of the branch's newest own commit; none: not read

    WorkStatus status() const;
    // The later of the last session and the tip's commit time.
    std::optional<QDateTime> lastUsedAt() const;
    // As WorkRules::eligibility, but an otherwise clearable worktree whose ignored files
    // are not read yet waits for them, or says they could not be read, or could not be measured
    // so that a change in them before it goes can be told.
    DeleteEligibility eligibility() const;
    QString workTitle() const;
    QString displayName() const;
    QStringList whatDeleteRemoves() const;
    QString workSummary() const;
    QString statusExplanation() const;
    // Lines a user could paste into a shell to clear the row by hand; none unless eligible.
    std::optional<QString> commandsToRun() const;
    // The ignored entries no build can recreate: all but the folders git lists whole under a cache
    // name (FolderSizer::cacheName).
    QStringList irreplaceableIgnored() const;

    // The subject without its " (#N)" pull-request suffix; none when nothing is left.
    static std::optional<QString> withoutPullRequest(const QString& subject);

    friend bool operator==(const WorkItem&, const WorkItem&) = default;
};

} // namespace tallix
