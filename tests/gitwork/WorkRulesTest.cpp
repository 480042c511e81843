#include "core/git/WorkRules.h"
#include "core/git/WorkItem.h"
#include "support/HangGuard.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

const char* name(WorkStatus status) {
    switch (status) {
    case WorkStatus::inUse:
        return "inUse";
    case WorkStatus::localWork:
        return "localWork";
    case WorkStatus::pushedNotMerged:
        return "pushedNotMerged";
    case WorkStatus::empty:
        return "empty";
    case WorkStatus::merged:
        return "merged";
    case WorkStatus::folderGone:
        return "folderGone";
    case WorkStatus::mainCopy:
        return "mainCopy";
    case WorkStatus::cannotCheck:
        return "cannotCheck";
    case WorkStatus::checking:
        return "checking";
    }
    return "?";
}

// A fully read worktree with nothing of its own: empty.
WorkFacts readWorktree() {
    WorkFacts f;
    f.hasWorktree = true;
    f.folderExists = true;
    f.folderReadable = true;
    f.mainBranchKnown = true;
    f.changedFiles = 0;
    f.untrackedFiles = 0;
    f.ownCommits = 0;
    f.commitsAtRisk = 0;
    return f;
}

WorkFacts readBranch() {
    WorkFacts f;
    f.mainBranchKnown = true;
    f.ownCommits = 0;
    f.commitsAtRisk = 0;
    return f;
}

template <class Change> WorkFacts with(WorkFacts f, Change change) {
    change(f);
    return f;
}

const QString lockSentence = QStringLiteral("It's locked, so it stays until someone unlocks it in Git.");
const QString nestedSentence =
    QStringLiteral("Another worktree is inside this folder. Delete that one first.");
const QString localSentence = QStringLiteral("Some of this work exists only on this computer.");
const QString headSentence =
    QStringLiteral("Git can't read this worktree's HEAD, so Tallix leaves it alone. "
                   "Fix its record in .git/worktrees, or delete the folder yourself.");
const QString twoRecordsSentence =
    QStringLiteral("Two of Git's worktree records name this folder, so Git might drop the wrong one. Remove "
                   "the extra record in .git/worktrees first.");
const QString submoduleSentence =
    QStringLiteral("Git won't remove a worktree holding submodules unless forced. Remove this one yourself "
                   "with git worktree remove --force.");
const QString branchElsewhereSentence =
    QStringLiteral("Its branch is also checked out in another worktree, so Git won't delete the branch. "
                   "Remove one of the two with git worktree remove first.");

WorkItem worktreeItem(WorkFacts facts) {
    WorkItem item;
    item.repositoryID = QStringLiteral("/src/app/.git");
    item.repositoryName = QStringLiteral("app");
    item.worktreePath = QStringLiteral("/src/wt/feature-1");
    item.branch = QStringLiteral("feature-1");
    item.id = item.repositoryID + QStringLiteral("|worktree|") + *item.worktreePath;
    item.facts = facts;
    item.ignoredFiles = QStringList();
    return item;
}

} // namespace

TEST(WorkRules, StatusRulesInOrder) {
    struct Case {
        const char* name;
        WorkFacts facts;
        WorkStatus status;
    };
    const auto merged = MergeEvidence::sameCommits();
    const QList<Case> cases = {
        {"main copy outranks a running process",
         with(readWorktree(),
              [](auto& f) {
                  f.isMainCopy = true;
                  f.runningProcesses = 2;
              }),
         WorkStatus::mainCopy},
        {"main copy outranks a missing folder",
         with(readWorktree(),
              [](auto& f) {
                  f.isMainCopy = true;
                  f.folderExists = false;
              }),
         WorkStatus::mainCopy},
        {"folder gone outranks a recent session",
         with(readWorktree(),
              [](auto& f) {
                  f.folderExists = false;
                  f.sessionActiveRecently = true;
              }),
         WorkStatus::folderGone},
        {"folder gone needs no counts", with(WorkFacts{}, [](auto& f) { f.hasWorktree = true; }),
         WorkStatus::folderGone},
        {"a folder git doesn't take for the worktree outranks a running program and evidence",
         with(readWorktree(),
              [merged](auto& f) {
                  f.worktreeMismatch = QStringLiteral("'/src/precious/.git' is not a .git file");
                  f.runningProcesses = 1;
                  f.merge = merged;
              }),
         WorkStatus::cannotCheck},
        {"an unreadable folder is never gone",
         with(readWorktree(),
              [](auto& f) {
                  f.folderExists = false;
                  f.folderReadable = false;
              }),
         WorkStatus::cannotCheck},
        {"a branch row has no folder to lose", with(readBranch(), [](auto& f) { f.folderExists = false; }),
         WorkStatus::empty},
        {"process outranks an unknown main branch",
         with(readWorktree(),
              [](auto& f) {
                  f.runningProcesses = 1;
                  f.mainBranchKnown = false;
              }),
         WorkStatus::inUse},
        {"recent session", with(readWorktree(), [](auto& f) { f.sessionActiveRecently = true; }),
         WorkStatus::inUse},
        {"main branch unknown", with(readWorktree(), [](auto& f) { f.mainBranchKnown = false; }),
         WorkStatus::cannotCheck},
        {"worktree not readable",
         with(readWorktree(),
              [](auto& f) {
                  f.folderReadable = false;
                  f.changedFiles.reset();
              }),
         WorkStatus::cannotCheck},
        {"worktree changed count missing", with(readWorktree(), [](auto& f) { f.changedFiles.reset(); }),
         WorkStatus::checking},
        {"worktree untracked count missing", with(readWorktree(), [](auto& f) { f.untrackedFiles.reset(); }),
         WorkStatus::checking},
        {"branch row without file counts is not checking", readBranch(), WorkStatus::empty},
        {"own commits missing", with(readBranch(), [](auto& f) { f.ownCommits.reset(); }),
         WorkStatus::checking},
        {"commits at risk missing",
         with(readWorktree(),
              [&](auto& f) {
                  f.commitsAtRisk.reset();
                  f.merge = merged;
              }),
         WorkStatus::checking},
        {"changed file outranks evidence",
         with(readWorktree(),
              [&](auto& f) {
                  f.changedFiles = 1;
                  f.merge = merged;
              }),
         WorkStatus::localWork},
        {"untracked file", with(readWorktree(), [](auto& f) { f.untrackedFiles = 1; }),
         WorkStatus::localWork},
        {"stash",
         with(readBranch(),
              [&](auto& f) {
                  f.stashCount = 1;
                  f.merge = merged;
              }),
         WorkStatus::localWork},
        {"evidence outranks commits at risk",
         with(readWorktree(),
              [&](auto& f) {
                  f.commitsAtRisk = 2;
                  f.ownCommits = 2;
                  f.merge = merged;
              }),
         WorkStatus::merged},
        {"commits at risk",
         with(readWorktree(),
              [](auto& f) {
                  f.commitsAtRisk = 1;
                  f.ownCommits = 1;
              }),
         WorkStatus::localWork},
        {"nothing of its own", readWorktree(), WorkStatus::empty},
        {"pushed, not merged", with(readWorktree(), [](auto& f) { f.ownCommits = 3; }),
         WorkStatus::pushedNotMerged},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(name(WorkRules::status(c.facts)), name(c.status)) << c.name;
}

TEST(WorkRules, EligibilityRulesInOrder) {
    struct Case {
        const char* name;
        WorkFacts facts;
        std::optional<QString> blockedBy; // none: eligible
    };
    const QList<Case> cases = {
        {"a folder git doesn't take for the worktree, before its lock",
         with(readWorktree(),
              [](auto& f) {
                  f.worktreeMismatch = QStringLiteral("'/src/precious/.git' is not a .git file");
                  f.isLocked = true;
              }),
         QStringLiteral("Git doesn't take this folder for one of the repository's worktrees, so Tallix "
                        "leaves it alone.")},
        {"locked, folder gone",
         with(WorkFacts{},
              [](auto& f) {
                  f.hasWorktree = true;
                  f.isLocked = true;
              }),
         lockSentence},
        {"lock before nesting",
         with(readWorktree(),
              [](auto& f) {
                  f.isLocked = true;
                  f.containsOtherWorktree = true;
              }),
         lockSentence},
        {"nested worktree", with(readWorktree(), [](auto& f) { f.containsOtherWorktree = true; }),
         nestedSentence},
        {"a HEAD git can't read, said before the mismatch it makes",
         with(readWorktree(),
              [](auto& f) {
                  f.worktreeMismatch = QStringLiteral("'/src/wt/.git' is not a .git file");
                  f.headUnreadable = true;
              }),
         headSentence},
        {"two records naming the folder, before its lock",
         with(readWorktree(),
              [](auto& f) {
                  f.namedByAnotherRecord = true;
                  f.isLocked = true;
              }),
         twoRecordsSentence},
        {"two records naming the folder, before its branch checked out elsewhere",
         with(readWorktree(),
              [](auto& f) {
                  f.namedByAnotherRecord = true;
                  f.branchCheckedOutElsewhere = true;
              }),
         twoRecordsSentence},
        {"two records naming the folder, before a git operation under way",
         with(readWorktree(),
              [](auto& f) {
                  f.namedByAnotherRecord = true;
                  f.operationInProgress = GitOperation::merge;
              }),
         twoRecordsSentence},
        // Empty, and nothing else keeps it: the operation's state would go with git's folder.
        {"a git operation under way, before its branch checked out elsewhere and its lock",
         with(readWorktree(),
              [](auto& f) {
                  f.operationInProgress = GitOperation::rebase;
                  f.branchCheckedOutElsewhere = true;
                  f.isLocked = true;
              }),
         QStringLiteral("A rebase is under way in this worktree, so it stays until it's finished or aborted "
                        "in Git.")},
        {"a rebase a dead git left, which only --quit ends",
         with(readWorktree(), [](auto& f) { f.operationInProgress = GitOperation::rebaseLeft; }),
         QStringLiteral("A rebase that Git left unfinished is recorded in this worktree, and Git can neither "
                        "continue nor abort it, so it stays until git rebase --quit clears it there.")},
        {"its branch checked out elsewhere, before its lock",
         with(readWorktree(),
              [](auto& f) {
                  f.branchCheckedOutElsewhere = true;
                  f.isLocked = true;
              }),
         branchElsewhereSentence},
        {"its branch checked out elsewhere, folder gone: only the record goes, the branch stays",
         with(WorkFacts{},
              [](auto& f) {
                  f.hasWorktree = true;
                  f.branchCheckedOutElsewhere = true;
              }),
         std::nullopt},
        {"its branch checked out elsewhere, before a rebase holding it",
         with(readWorktree(),
              [](auto& f) {
                  f.branchCheckedOutElsewhere = true;
                  f.branchHeld =
                      BranchHold{GitOperation::rebase, QStringLiteral("b"), QStringLiteral("/src/wt")};
              }),
         branchElsewhereSentence},
        {"a branch a rebase in another worktree holds, named as the cards name folders",
         with(readBranch(),
              [](auto& f) {
                  f.branchHeld = BranchHold{GitOperation::rebase, QStringLiteral("b"),
                                            QDir::homePath() + QStringLiteral("/src/wt")};
              }),
         QStringLiteral(
             "A rebase under way in the worktree at ~/src/wt includes this branch, so it stays until "
             "that rebase is finished or aborted in Git.")},
        {"its branch held by a bisect in the main checkout, before its lock",
         with(readWorktree(),
              [](auto& f) {
                  f.branchHeld = BranchHold{GitOperation::bisect, QStringLiteral("b"), std::nullopt};
                  f.isLocked = true;
              }),
         QStringLiteral("A bisect under way in the main checkout started from this branch, so it stays until "
                        "git bisect reset ends it there.")},
        {"a branch a hold Tallix can't read may hold",
         with(readBranch(),
              [](auto& f) {
                  f.branchHeld = BranchHold{GitOperation::rebase, std::nullopt, QStringLiteral("/src/wt")};
              }),
         QStringLiteral("Tallix can't tell whether a rebase or bisect under way in the worktree at /src/wt "
                        "includes this branch, so it leaves the branch alone.")},
        {"its branch held, folder gone: only the record goes, the branch stays",
         with(WorkFacts{},
              [](auto& f) {
                  f.hasWorktree = true;
                  f.branchHeld =
                      BranchHold{GitOperation::rebase, QStringLiteral("b"), QStringLiteral("/src/wt")};
              }),
         std::nullopt},
        {"the main branch held: kept as the main copy",
         with(readBranch(),
              [](auto& f) {
                  f.isMainCopy = true;
                  f.branchHeld =
                      BranchHold{GitOperation::rebase, QStringLiteral("main"), QStringLiteral("/src/wt")};
              }),
         QStringLiteral("This is the main copy of the repository.")},
        {"nesting before a submodule",
         with(readWorktree(),
              [](auto& f) {
                  f.containsOtherWorktree = true;
                  f.holdsSubmodule = true;
              }),
         nestedSentence},
        {"a submodule, merged", with(readWorktree(), [](auto& f) { f.holdsSubmodule = true; }),
         submoduleSentence},
        {"a submodule before local work",
         with(readWorktree(),
              [](auto& f) {
                  f.holdsSubmodule = true;
                  f.changedFiles = 1;
              }),
         submoduleSentence},
        // Tallix ran no git on its files: its own sentence, never the status's "couldn't check".
        {"changes Tallix can't read, after a submodule",
         with(readWorktree(),
              [](auto& f) {
                  f.folderReadable = false;
                  f.changesUnread = QStringLiteral("Tallix can't tell.");
                  f.holdsSubmodule = true;
              }),
         submoduleSentence},
        {"changes Tallix can't read",
         with(readWorktree(),
              [](auto& f) {
                  f.folderReadable = false;
                  f.changesUnread = QStringLiteral("Tallix can't tell.");
              }),
         QStringLiteral("Tallix can't tell.")},
        {"folder gone", with(WorkFacts{}, [](auto& f) { f.hasWorktree = true; }), std::nullopt},
        {"empty", readWorktree(), std::nullopt},
        {"pushed", with(readWorktree(), [](auto& f) { f.ownCommits = 2; }), std::nullopt},
        {"merged with commits at risk",
         with(readWorktree(),
              [](auto& f) {
                  f.ownCommits = 2;
                  f.commitsAtRisk = 2;
                  f.merge = MergeEvidence::mergeCommit();
              }),
         std::nullopt},
        {"merged with a changed file",
         with(readWorktree(),
              [](auto& f) {
                  f.changedFiles = 1;
                  f.merge = MergeEvidence::mergeCommit();
              }),
         localSentence},
        {"in use", with(readWorktree(), [](auto& f) { f.runningProcesses = 1; }),
         QStringLiteral("Something is running here or used it in the last few minutes.")},
        {"main copy", with(readWorktree(), [](auto& f) { f.isMainCopy = true; }),
         QStringLiteral("This is the main copy of the repository.")},
        {"cannot check", with(readWorktree(), [](auto& f) { f.mainBranchKnown = false; }),
         QStringLiteral("Tallix couldn't check this one, so it can't tell what would be lost.")},
        {"checking", with(readWorktree(), [](auto& f) { f.ownCommits.reset(); }),
         QStringLiteral("Still checking.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeleteEligibility e = WorkRules::eligibility(c.facts, WorkRules::status(c.facts));
        EXPECT_EQ(e.isEligible(), !c.blockedBy.has_value());
        EXPECT_EQ(e.reason(), c.blockedBy.value_or(QString()));
    }
}

TEST(WorkRules, RowWaitsForItsIgnoredFiles) {
    const QString waiting = QStringLiteral("Still checking which ignored files are in this folder.");
    WorkItem item = worktreeItem(readWorktree());
    EXPECT_TRUE(item.eligibility().isEligible());
    item.ignoredFiles.reset();
    EXPECT_EQ(item.eligibility(), DeleteEligibility::blocked(waiting));
    // Blocked for another reason: that reason stays.
    item.facts.untrackedFiles = 1;
    EXPECT_EQ(item.eligibility(), DeleteEligibility::blocked(localSentence));
    // No folder to read: nothing to wait for.
    WorkItem gone = worktreeItem(with(WorkFacts{}, [](auto& f) { f.hasWorktree = true; }));
    gone.ignoredFiles.reset();
    EXPECT_TRUE(gone.eligibility().isEligible());
    WorkItem branch;
    branch.branch = QStringLiteral("old");
    branch.facts = readBranch();
    EXPECT_TRUE(branch.eligibility().isEligible());
}

TEST(WorkItemText, Summary) {
    struct Case {
        const char* name;
        WorkFacts facts;
        const char* summary;
    };
    const QList<Case> cases = {
        {"nothing known", WorkFacts{}, "Not read yet"},
        {"one own commit", with(WorkFacts{}, [](auto& f) { f.ownCommits = 1; }), "1 commit not on main"},
        {"no own commits",
         with(WorkFacts{},
              [](auto& f) {
                  f.ownCommits = 0;
                  f.commitsAtRisk = 0;
              }),
         "No commits of its own"},
        {"all four parts in order",
         with(WorkFacts{},
              [](auto& f) {
                  f.ownCommits = 3;
                  f.commitsAtRisk = 1;
                  f.changedFiles = 2;
                  f.untrackedFiles = 1;
              }),
         "3 commits not on main, 1 only on this computer, 2 changed files, 1 new file"},
        {"plurals",
         with(WorkFacts{},
              [](auto& f) {
                  f.changedFiles = 1;
                  f.untrackedFiles = 12;
              }),
         "1 changed file, 12 new files"},
        {"merge commit",
         with(readWorktree(),
              [](auto& f) {
                  f.merge = MergeEvidence::mergeCommit();
                  f.ownCommits = 4;
              }),
         "Merged into main with a merge commit."},
        {"same commits", with(WorkFacts{}, [](auto& f) { f.merge = MergeEvidence::sameCommits(); }),
         "Each of its commits is on main, matched by content."},
        {"same changes",
         with(WorkFacts{},
              [](auto& f) { f.merge = MergeEvidence::sameChanges(QStringLiteral("abc"), std::nullopt); }),
         "All its changes are on main, matched by content."},
        {"same changes with a number",
         with(WorkFacts{},
              [](auto& f) { f.merge = MergeEvidence::sameChanges(QStringLiteral("abc"), 1234); }),
         "All its changes are on main, as #1234."},
    };
    for (const Case& c : cases) {
        WorkItem item;
        item.facts = c.facts;
        EXPECT_EQ(item.workSummary(), QString::fromUtf8(c.summary)) << c.name;
    }
}

TEST(WorkItemText, StatusExplanation) {
    struct Case {
        const char* name;
        WorkFacts facts;
        bool withProcess;
        const char* sentence;
    };
    const QList<Case> cases = {
        {"process listed", with(readWorktree(), [](auto& f) { f.runningProcesses = 1; }), true,
         "Something is running in this folder."},
        {"only a session", with(readWorktree(), [](auto& f) { f.sessionActiveRecently = true; }), false,
         "A session used this in the last few minutes."},
        {"files",
         with(readWorktree(),
              [](auto& f) {
                  f.changedFiles = 1;
                  f.untrackedFiles = 2;
              }),
         false, "3 files aren't committed."},
        {"one file",
         with(readWorktree(),
              [](auto& f) {
                  f.untrackedFiles = 1;
                  f.stashCount = 4;
              }),
         false, "1 file isn't committed."},
        {"one stash", with(readWorktree(), [](auto& f) { f.stashCount = 1; }), false,
         "1 stashed change was made on this branch."},
        {"stashes",
         with(readWorktree(),
              [](auto& f) {
                  f.stashCount = 2;
                  f.commitsAtRisk = 5;
              }),
         false, "2 stashed changes were made on this branch."},
        {"one commit at risk",
         with(readWorktree(),
              [](auto& f) {
                  f.commitsAtRisk = 1;
                  f.ownCommits = 1;
              }),
         false, "1 commit exists only on this computer."},
        {"commits at risk",
         with(readWorktree(),
              [](auto& f) {
                  f.commitsAtRisk = 3;
                  f.ownCommits = 3;
              }),
         false, "3 commits exist only on this computer."},
        {"pushed", with(readWorktree(), [](auto& f) { f.ownCommits = 3; }), false,
         "Its commits are saved elsewhere but aren't on main as far as this computer knows."},
        {"empty", readWorktree(), false,
         "It has no commits of its own and no changes, so nothing would be lost."},
        {"empty, holding a submodule", with(readWorktree(), [](auto& f) { f.holdsSubmodule = true; }), false,
         "It has no commits of its own, but Tallix can't check the files of submodules in it, so it can't "
         "tell what would be lost."},
        {"empty, its submodules unread",
         with(readWorktree(), [](auto& f) { f.submodulesUnread = QStringLiteral("Tallix can't tell."); }),
         false,
         "It has no commits of its own, but Tallix can't check the files of submodules in it, so it can't "
         "tell what would be lost."},
        {"merged",
         with(readWorktree(),
              [](auto& f) {
                  f.merge = MergeEvidence::mergeCommit();
                  f.ownCommits = 1;
              }),
         false, "Its work is on main and nothing is running here."},
        {"gone", with(WorkFacts{}, [](auto& f) { f.hasWorktree = true; }), false,
         "The folder is gone, and only Git's record of it is left."},
        {"gone and locked",
         with(WorkFacts{},
              [](auto& f) {
                  f.hasWorktree = true;
                  f.isLocked = true;
              }),
         false, "The folder is gone and the record is locked."},
        {"main copy", with(readWorktree(), [](auto& f) { f.isMainCopy = true; }), false,
         "This is the repository's main copy."},
        {"protected", with(readWorktree(), [](auto& f) { f.folderReadable = false; }), false,
         "Tallix doesn't read this folder automatically, because it's protected."},
        {"a HEAD git can't read",
         with(readWorktree(),
              [](auto& f) {
                  f.worktreeMismatch = QStringLiteral("'/src/wt/feature-1/.git' is not a .git file");
                  f.headUnreadable = true;
                  f.folderReadable = false;
              }),
         false,
         "Git's record of this worktree has no HEAD that Git can read, so Git can't work in the folder."},
        {"changes git could not read",
         with(readWorktree(),
              [](auto& f) {
                  f.folderReadable = false;
                  f.statusUnread = true;
              }),
         false,
         "Git couldn't tell which of this folder's files changed, so Tallix can't tell what clearing it "
         "would lose."},
        {"changes Tallix can't read",
         with(readWorktree(),
              [](auto& f) {
                  f.folderReadable = false;
                  f.changesUnread = QStringLiteral("This repository's settings name more submodules than "
                                                   "Tallix reads.");
              }),
         false, "This repository's settings name more submodules than Tallix reads."},
        {"kept aside",
         with(readWorktree(),
              [](auto& f) {
                  f.folderReadable = false;
                  f.placeTaken = true;
              }),
         false,
         "Its files were kept aside because something is at its place now, so Tallix doesn't read the "
         "folder there."},
        {"kept aside by another clearing",
         with(WorkFacts{},
              [](auto& f) {
                  f.hasWorktree = true;
                  f.mainBranchKnown = true;
                  f.folderReadable = false;
                  f.keptAside = WorkFacts::KeptAside::clearingElsewhere;
              }),
         false,
         "Tallix is clearing it in another window; its files are kept aside until that clearing ends."},
        {"kept aside by a clearing cut short",
         with(WorkFacts{},
              [](auto& f) {
                  f.hasWorktree = true;
                  f.mainBranchKnown = true;
                  f.folderReadable = false;
                  f.keptAside = WorkFacts::KeptAside::untilNextStart;
              }),
         false,
         "A clearing was cut short and kept its files aside; they will be put back at the next start."},
        {"no main branch", with(readWorktree(), [](auto& f) { f.mainBranchKnown = false; }), false,
         "Tallix couldn't find this repository's main branch."},
        {"checking", with(readWorktree(), [](auto& f) { f.changedFiles.reset(); }), false, "Still checking."},
    };
    for (const Case& c : cases) {
        WorkItem item = worktreeItem(c.facts);
        if (c.withProcess)
            item.processes.append(WorkProcess{42, QStringLiteral("node"), *item.worktreePath});
        EXPECT_EQ(item.statusExplanation(), QString::fromUtf8(c.sentence)) << c.name;
    }
}

TEST(WorkItemText, WithoutPullRequest) {
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"Fix login (#123)", "Fix login"},
        {"  Fix login (#123)  \n", "Fix login"},
        {"Add (#12) and (#34)", "Add (#12) and"},
        {"Fix (#abc)", "Fix (#abc)"},
        {"Fix(#12)", "Fix(#12)"},
        {"Plain subject", "Plain subject"},
        {"   ", std::nullopt},
        {" (#5)", "(#5)"},
    };
    for (const auto& [subject, expected] : cases) {
        const std::optional<QString> result = WorkItem::withoutPullRequest(QString::fromUtf8(subject));
        EXPECT_EQ(result, expected ? std::optional(QString::fromUtf8(*expected)) : std::nullopt) << subject;
    }
}

TEST(WorkItemText, TitleNameAndWhatClearingRemoves) {
    WorkItem item = worktreeItem(readWorktree());
    EXPECT_EQ(item.workTitle(), QStringLiteral("feature-1"));
    EXPECT_EQ(item.displayName(), QStringLiteral("feature-1"));
    item.subject = QStringLiteral("Teach the parser (#77)");
    EXPECT_EQ(item.workTitle(), QStringLiteral("Teach the parser"));
    item.sessions.title = QStringLiteral("Fix the flaky test (#3)");
    EXPECT_EQ(item.workTitle(),
              QStringLiteral("Fix the flaky test (#3)")); // a session title is used as it is
    item.sessions.title.reset();
    item.subject = QStringLiteral("  ");
    EXPECT_EQ(item.workTitle(), QStringLiteral("feature-1"));
    EXPECT_EQ(item.whatDeleteRemoves(),
              (QStringList{QStringLiteral("the folder"), QStringLiteral("the local branch")}));

    WorkItem detached = worktreeItem(readWorktree());
    detached.branch.reset();
    detached.worktreePath = QStringLiteral("/src/wt/probe-7");
    EXPECT_EQ(detached.workTitle(), QStringLiteral("probe-7"));
    EXPECT_EQ(detached.displayName(), QStringLiteral("(no branch) /src/wt/probe-7"));
    EXPECT_EQ(detached.whatDeleteRemoves(), QStringList{QStringLiteral("the folder")});

    WorkItem gone = worktreeItem(with(WorkFacts{}, [](auto& f) { f.hasWorktree = true; }));
    EXPECT_EQ(gone.whatDeleteRemoves(), QStringList{QStringLiteral("the worktree record")});

    WorkItem branch;
    branch.branch = QStringLiteral("old");
    branch.facts = readBranch();
    EXPECT_EQ(branch.workTitle(), QStringLiteral("old"));
    EXPECT_EQ(branch.whatDeleteRemoves(), QStringList{QStringLiteral("the local branch")});

    WorkItem nothing;
    EXPECT_EQ(nothing.workTitle(), QStringLiteral("(no branch)"));
    EXPECT_EQ(nothing.displayName(), QStringLiteral("(no branch)"));
}

TEST(WorkItemText, LastUsedIsTheLaterOfSessionAndCommit) {
    const QDateTime early = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    const QDateTime late = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
    WorkItem item;
    EXPECT_EQ(item.lastUsedAt(), std::nullopt);
    item.committedAt = late;
    EXPECT_EQ(item.lastUsedAt(), late);
    item.sessions.lastActiveAt = early;
    EXPECT_EQ(item.lastUsedAt(), late);
    item.committedAt = early.addSecs(-1);
    EXPECT_EQ(item.lastUsedAt(), early);
    item.committedAt.reset();
    EXPECT_EQ(item.lastUsedAt(), early);
}

TEST(WorkItemText, CommandsToRun) {
    WorkItem item = worktreeItem(readWorktree());
    item.repositoryID = QStringLiteral("/Users/a/My Repo/.git");
    item.worktreePath = QStringLiteral("/Users/a/wt/feature-1");
    EXPECT_EQ(item.commandsToRun(),
              QStringLiteral("git -C '/Users/a/My Repo' worktree remove /Users/a/wt/feature-1\n"
                             "git -C '/Users/a/My Repo' branch -D -- feature-1"));
    item.branch = QStringLiteral("it's");
    EXPECT_EQ(item.commandsToRun()->section(u'\n', 1),
              QStringLiteral("git -C '/Users/a/My Repo' branch -D -- 'it'\\''s'"));

    WorkItem detached = item;
    detached.branch.reset();
    EXPECT_EQ(detached.commandsToRun(),
              QStringLiteral("git -C '/Users/a/My Repo' worktree remove /Users/a/wt/feature-1"));

    // Clearing a row whose folder is gone prunes the record and keeps the branch.
    WorkItem gone = item;
    gone.facts = with(WorkFacts{}, [](auto& f) { f.hasWorktree = true; });
    EXPECT_EQ(gone.commandsToRun(),
              QStringLiteral("git -C '/Users/a/My Repo' worktree remove /Users/a/wt/feature-1"));

    WorkItem bareBranch;
    bareBranch.repositoryID = QStringLiteral("/srv/app.git");
    bareBranch.branch = QStringLiteral("old");
    bareBranch.facts = readBranch();
    EXPECT_EQ(bareBranch.commandsToRun(), QStringLiteral("git -C /srv/app.git branch -D -- old"));

    WorkItem blocked = item;
    blocked.facts.changedFiles = 1;
    EXPECT_EQ(blocked.commandsToRun(), std::nullopt);
    blocked = item;
    blocked.ignoredFiles.reset();
    EXPECT_EQ(blocked.commandsToRun(), std::nullopt);
}

TEST(WorkItemText, CommandsGiveGitTheExactWords) {
    // Hostile but valid names: what a shell hands git must be the names themselves.
    WorkItem item = worktreeItem(readWorktree());
    item.repositoryID = QStringLiteral("/tmp/$(touch pwned) `id` it's/.git");
    item.worktreePath = QStringLiteral("/tmp/wt;rm -rf ~/*\n~x/=y \"q\"");
    item.branch = QStringLiteral("feat/ünï-名!$HOME");
    const std::optional<QString> commands = item.commandsToRun();
    ASSERT_TRUE(commands.has_value());
    QProcess bash;
    bash.start(QStringLiteral("/bin/bash"),
               {QStringLiteral("--norc"), QStringLiteral("-c"),
                QStringLiteral("git() { printf '%s\\0' \"$@\"; printf '\\1'; }\n") + *commands});
    ASSERT_TRUE(bash.waitForFinished(tallix::test::hangGuardMs));
    // One record per call; the words themselves may hold line feeds.
    const QList<QByteArray> lines = bash.readAllStandardOutput().split('\1');
    ASSERT_GE(lines.size(), 2);
    const QString repository = QStringLiteral("/tmp/$(touch pwned) `id` it's");
    const auto words = [](const QByteArray& line) {
        QStringList out;
        for (const QByteArray& w : line.split('\0'))
            out.append(QString::fromUtf8(w));
        out.removeLast(); // after the final NUL
        return out;
    };
    EXPECT_EQ(words(lines[0]), (QStringList{QStringLiteral("-C"), repository, QStringLiteral("worktree"),
                                            QStringLiteral("remove"), *item.worktreePath}));
    EXPECT_EQ(words(lines[1]), (QStringList{QStringLiteral("-C"), repository, QStringLiteral("branch"),
                                            QStringLiteral("-D"), QStringLiteral("--"), *item.branch}));
}
