#pragma once
// The texts and conditions of a work card, folded and unfolded, so the card only draws
// them: header lines, cache summary, running meta, tool marks, process lines, evidence,
// the explanation, the sessions line, the folder line and which buttons apply.
#include "core/domain/AIToolDescriptor.h"
#include "core/git/WorkItem.h"
#include "core/git/WorkProcess.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix::WorkCardText {

// "repo · branch", or for a folder with no branch "repo · no branch · ~/folder" (its whole path, as
// the cards write folders).
QString repositoryLine(const WorkItem& item);
// What a row is read by where it is named for assistive tools beside other rows (a review's tick
// box): its title and its repository line, as a work card's name begins ("feat, app ·
// agent/task-214"). Agents reuse a subject, the title, across thousands of branches.
QString spokenName(const WorkItem& item);
// cacheBytes and " cache", then " · " and every cache of the measured size with its
// bytes, largest first ("1.2 GB cache · node_modules 900 MB, target 300 MB"). Nothing
// without cacheBytes.
std::optional<QString> cacheSummary(const WorkItem& item, std::optional<qint64> cacheBytes);
// The meta line of a running card: the processes' memory, the folder size of a worktree
// that is not the main copy, or "Main copy"; joined by " · ", possibly empty.
QString runningMeta(const WorkItem& item);

// The tools with a mark, in the order given; names without one are skipped.
QList<AIToolDescriptor> toolMarks(const QStringList& tools);
// "Worked on by " and every name, marked or not.
QString toolMarksLabel(const QStringList& tools);

// "node · port 3000, 3001 · 120 MB · since 5 minutes ago".
QString processLine(const WorkProcess& process, const QDateTime& now);
// Below a running card's processes.
QString runningNote(const WorkItem& item);

// A Needs a look card shows commits and files (and asks for them) only when the row has
// commits at risk, uncommitted files, or is pushed but not merged.
bool showsEvidence(const WorkItem& item);
// "Commits only on this computer" with commits at risk, else "Commits not on main yet".
QString commitsTitle(const WorkItem& item);
QString filesTitle();
// "Reading what it holds…"
QString evidenceLoading();
// "and 3 more" below a list; nothing for fewer than 1.
std::optional<QString> moreLine(qint64 more);

// Why the row stands where it does: a main sentence and up to three notes.
struct Explanation {
    QString sentence;                    // the work summary of a merged or empty row, else the status
    std::optional<QString> cache;        // how much of the size a build makes again
    std::optional<QString> earlierSize;  // the size is from an earlier measurement
    std::optional<QString> ignoredFiles; // ignored files clearing would lose
    std::optional<QString> lockNote;     // the lock's reason
    // The changed files git is told not to look at, which its own status shows unchanged, and
    // apart, those Tallix can't compare with what git has (counted as changed all the same).
    std::optional<QString> hiddenEdits;

    friend bool operator==(const Explanation&, const Explanation&) = default;
};
Explanation explanation(const WorkItem& item);

// "2 sessions from Claude Code, Codex, latest 5 minutes ago"; nothing without sessions.
std::optional<QString> sessionsLine(const WorkItem& item, const QDateTime& now);
// The worktree path with the home folder as "~"; nothing without a worktree.
std::optional<QString> folderLine(const WorkItem& item, const QString& home = QDir::homePath());

// The buttons below the details, in this order when present.
struct Actions {
    bool showFolder = false;    // Show in Finder and Open in Terminal
    bool copyPath = false;      // a blocked row with a folder path
    bool requestDelete = false; // an eligible row
    bool copyCommands = false;  // an eligible row with commands to run

    friend bool operator==(const Actions&, const Actions&) = default;
};
Actions actions(const WorkItem& item);

} // namespace tallix::WorkCardText
