// Worktrees in the middle of a git operation, on real repositories: each stopped clean, with
// HEAD on a commit main holds, so nothing else keeps it. The operation's state lives in git's
// folder of the worktree, which a clearing removes and a Restore does not bring back: the board
// never offers one, its card says which operation, the clearing refuses it in the same words, and
// once the operation is aborted it is offered and cleared.
#include "clearing/ClearingScene.h"
#include "support/HangGuard.h"

#include "core/branches/BoardText.h"
#include "core/branches/BranchesBoard.h"
#include "core/git/clearing/WorkDeleter.h"

#include "support/ShellScript.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>

namespace tallix {
namespace {

using namespace test;

// Runs git in folder to start an operation, which may end with a failure status where it stops
// (a cherry-pick that comes to nothing, a patch that does not apply): the state it leaves counts.
void startOperation(const QString& folder, const QStringList& arguments,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("git"), arguments);
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(test::hangGuardMs)) << arguments.join(u' ').toStdString();
}

QString operationSentence(const char* what) {
    return QStringLiteral(
               "%1 is under way in this worktree, so it stays until it's finished or aborted in Git.")
        .arg(QLatin1String(what));
}

// Rows offered before their operations began (offeredRows, whose ids are ids; names for the
// traces): the clearing's own checks and its re-check each refuse row i with refusals[i];
// scanned again, none is offered and each card says why.
void expectRefusedWhileTheyLast(ClearingScene& scene, BranchesScanner& scanner,
                                const QList<WorkItem>& offeredRows, const QStringList& ids,
                                const QStringList& names, const QStringList& refusals) {
    const PendingRemovals pending(scene.support + QStringLiteral("/pending-removals.json"));
    for (qsizetype i = 0; i < offeredRows.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const WorkItem& row = offeredRows[i];
        const DeletionOutcome outcome = await(
            WorkDeleter::perform(*GitClient::find(), row, row.repositoryID, scene.clock->now(), pending));
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
        EXPECT_EQ(outcome.reason(), refusals[i]);
    }
    const BranchesScanner::Clearing clearing = scene.clear(scanner, offeredRows);
    ASSERT_EQ(clearing.outcomes.size(), offeredRows.size());
    for (qsizetype i = 0; i < offeredRows.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(clearing.outcomes[i].kind(), DeletionOutcome::Kind::refused);
        EXPECT_EQ(clearing.outcomes[i].reason(), refusals[i]);
    }
    EXPECT_TRUE(pending.entries().isEmpty());

    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    const BranchesBoard board = BranchesBoard::make(snapshot, {}, {}, scene.clock->now());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const WorkItem* row = test::row(snapshot, ids[i]);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(offered(board, row->id));
        EXPECT_EQ(BoardText::reason(*row).value_or(BoardText::Reason{}).text, refusals[i]);
        EXPECT_EQ(row->eligibility(), DeleteEligibility::blocked(refusals[i]));
    }
}

// Once the operations ended in git: scanned again, each row is offered, and goes.
void expectOfferedAndCleared(ClearingScene& scene, BranchesScanner& scanner, const QStringList& ids,
                             const QStringList& names) {
    scene.scan(scanner);
    const BranchesBoard board = BranchesBoard::make(scanner.currentSnapshot(), {}, {}, scene.clock->now());
    for (qsizetype i = 0; i < ids.size(); ++i)
        EXPECT_TRUE(offered(board, ids[i])) << names[i].toStdString();
    const BranchesScanner::Clearing cleared = scene.clear(scanner, scene.review(scanner, ids));
    ASSERT_EQ(cleared.outcomes.size(), ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i)
        EXPECT_EQ(cleared.outcomes[i].kind(), DeletionOutcome::Kind::deleted)
            << names[i].toStdString() << ": " << cleared.outcomes[i].reason().toStdString();
}

TEST(OperationInProgressTest, AWorktreeIsClearedOnlyOnceItsOperationEnds) {
    ClearingScene scene;
    scene.makeClone();
    const QString patch = scene.root + QStringLiteral("/edit.patch");
    // Against a line a.txt never had: git am stops with the files untouched.
    writeFile(patch, "From 0000000000000000000000000000000000000000 Mon Sep 17 00:00:00 2001\n"
                     "From: Tess Ter <tess@example.invalid>\n"
                     "Date: Tue, 14 Nov 2023 22:13:20 +0000\n"
                     "Subject: [PATCH] Edit\n\n---\n"
                     "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-not there\n+b\n");
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> start;
        QStringList abort;
        QString refusal;
    };
    const QList<Case> cases = {
        {"rebase",
         [](const QString& folder) {
             // Stopped at a break of an interactive rebase: HEAD detached where it was.
             QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
             environment.insert(QStringLiteral("GIT_SEQUENCE_EDITOR"), QStringLiteral("echo break >"));
             startOperation(folder, args({"rebase", "-i", "HEAD"}), environment);
         },
         args({"rebase", "--abort"}), operationSentence("A rebase")},
        {"am", [&](const QString& folder) { startOperation(folder, args({"am", "-q"}) << patch); },
         args({"am", "--abort"}), operationSentence("A git am")},
        {"merge",
         [](const QString& folder) {
             // A merge that changes nothing, not committed.
             const QString side = QString::fromUtf8(
                 git(folder, args({"commit-tree", "HEAD^{tree}", "-p", "HEAD", "-m", "Side"})).trimmed());
             startOperation(folder, args({"merge", "-q", "--no-commit", "--no-ff", "-s", "ours"}) << side);
         },
         args({"merge", "--abort"}), operationSentence("A merge")},
        // A commit main already holds comes to nothing: git stops and waits.
        {"cherry-pick", [](const QString& folder) { startOperation(folder, args({"cherry-pick", "HEAD"})); },
         args({"cherry-pick", "--abort"}), operationSentence("A cherry-pick")},
        {"revert",
         [](const QString& folder) {
             startOperation(folder, args({"revert", "--no-commit", "HEAD"}));
             git(folder, args({"checkout", "HEAD", "--", "."}));
         },
         args({"revert", "--abort"}), operationSentence("A revert")},
        {"bisect", [](const QString& folder) { startOperation(folder, args({"bisect", "start"})); },
         args({"bisect", "reset"}),
         QStringLiteral(
             "A bisect is under way in this worktree, so it stays until git bisect reset ends it.")},
    };
    const auto folder = [&](const Case& c) {
        return scene.root + QStringLiteral("/wt-") + QLatin1String(c.name);
    };
    QStringList ids;
    for (const Case& c : cases) {
        git(scene.app, args({"worktree", "add", "-q", "-b", c.name}) << folder(c));
        ids.append(item(scene.repository, "worktree", folder(c)));
    }
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> offeredRows = scene.review(scanner, ids);
    for (const WorkItem& row : offeredRows)
        ASSERT_EQ(BranchesBoard::lane(row), WorkLane::safeToClear) << row.id.toStdString();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.start(folder(c));
        ASSERT_EQ(git(folder(c), args({"status", "--porcelain"})), QByteArray());
    }
    const QString worktreesBefore = scene.worktrees();

    QStringList names;
    QStringList refusals;
    for (const Case& c : cases) {
        names.append(QLatin1String(c.name));
        refusals.append(c.refusal);
    }
    // Offered before it began: refused at the click and not offered while it lasts.
    ASSERT_NO_FATAL_FAILURE(expectRefusedWhileTheyLast(scene, scanner, offeredRows, ids, names, refusals));
    EXPECT_EQ(scene.worktrees(), worktreesBefore);

    // Aborted in git: each is offered again, and goes.
    for (const Case& c : cases)
        git(folder(c), c.abort);
    ASSERT_NO_FATAL_FAILURE(expectOfferedAndCleared(scene, scanner, ids, names));
    for (const Case& c : cases)
        EXPECT_FALSE(QFileInfo::exists(folder(c))) << c.name;
}

// A branch a rebase or bisect under way holds, in a linked worktree or the main checkout: that
// worktree's HEAD is detached meanwhile, so the branch is a row of its own, on main, which git
// would not delete all the same. Each is offered before it begins, refused at the click in
// Tallix's words, not offered while it lasts, and offered and cleared once it ends.
TEST(OperationInProgressTest, ABranchARebaseOrBisectHoldsIsClearedOnlyOnceItEnds) {
    ClearingScene scene;
    scene.makeClone();
    // a.txt "a", "b", "c": each branch below is on main.
    commit(scene.app, {{QStringLiteral("a.txt"), "b\n"}}, QStringLiteral("b"));
    commit(scene.app, {{QStringLiteral("a.txt"), "c\n"}}, QStringLiteral("c"));
    scene.push(QStringLiteral("main"));
    const auto withEditor = [](const char* editor) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GIT_SEQUENCE_EDITOR"), QString::fromUtf8(editor));
        return environment;
    };
    const auto rebaseSentence = [](const QString& where) {
        return QStringLiteral(
                   "A rebase under way in %1 includes this branch, so it stays until that rebase is "
                   "finished or aborted in Git.")
            .arg(where);
    };
    struct Case {
        const char* branch;
        const char* at;      // where the branch and the worktree start
        bool inMainCheckout; // else in a worktree of its own, detached
        std::function<void(const QString& folder)> start;
        QList<QStringList> end; // leaves the branch checked out nowhere
        std::function<QString(const QString& where)> refusal;
    };
    const QList<Case> cases = {
        {"rebased",
         "main",
         false,
         [&](const QString& folder) {
             git(folder, args({"checkout", "-q", "rebased"}));
             startOperation(folder, args({"rebase", "-i", "HEAD"}), withEditor("echo break >"));
         },
         {args({"rebase", "--abort"}), args({"checkout", "-q", "--detach"})},
         rebaseSentence},
        // The apply backend stopped at a conflict: c's change does not apply to "a".
        {"applied",
         "main",
         true,
         [](const QString& folder) {
             git(folder, args({"checkout", "-q", "applied"}));
             startOperation(folder, args({"rebase", "--apply", "--onto", "HEAD~2", "HEAD~1"}));
         },
         {args({"rebase", "--abort"}), args({"checkout", "-q", "main"})},
         rebaseSentence},
        {"bisected",
         "main",
         false,
         [](const QString& folder) {
             git(folder, args({"checkout", "-q", "bisected"}));
             startOperation(folder, args({"bisect", "start", "HEAD", "HEAD~2"}));
         },
         {args({"bisect", "reset"}), args({"checkout", "-q", "--detach"})},
         [](const QString& where) {
             return QStringLiteral("A bisect under way in %1 started from this branch, so it stays until git "
                                   "bisect reset ends it there.")
                 .arg(where);
         }},
        // Not the rebase's own branch: one it moves with the commits it picks.
        {"carried",
         "main~1",
         false,
         [&](const QString& folder) {
             startOperation(folder, args({"rebase", "-i", "--update-refs", "HEAD~1"}),
                            withEditor("sed -i 1ibreak"));
         },
         {args({"rebase", "--abort"})},
         rebaseSentence},
    };
    const auto folder = [&](const Case& c) {
        return c.inMainCheckout ? scene.app : scene.root + QStringLiteral("/wt-") + QLatin1String(c.branch);
    };
    const auto refusal = [&](const Case& c) {
        return c.refusal(c.inMainCheckout
                             ? QStringLiteral("the main checkout")
                             : QStringLiteral("the worktree at ") + QFileInfo(folder(c)).canonicalFilePath());
    };
    QStringList ids;
    for (const Case& c : cases) {
        git(scene.app, args({"branch", c.branch, c.at}));
        if (!c.inMainCheckout)
            git(scene.app, args({"worktree", "add", "-q", "--detach"}) << folder(c) << QLatin1String(c.at));
        ids.append(item(scene.repository, "branch", QLatin1String(c.branch)));
    }
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> offeredRows = scene.review(scanner, ids);
    ASSERT_EQ(offeredRows.size(), cases.size());
    for (const WorkItem& row : offeredRows)
        ASSERT_EQ(BranchesBoard::lane(row), WorkLane::safeToClear) << row.id.toStdString();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.branch);
        c.start(folder(c));
        ASSERT_EQ(git(folder(c), args({"rev-parse", "--abbrev-ref", "HEAD"})), QByteArray("HEAD\n"));
    }

    QStringList names;
    QStringList refusals;
    for (const Case& c : cases) {
        names.append(QLatin1String(c.branch));
        refusals.append(refusal(c));
    }
    // Offered before it began: refused at the click and not offered while it lasts.
    ASSERT_NO_FATAL_FAILURE(expectRefusedWhileTheyLast(scene, scanner, offeredRows, ids, names, refusals));
    for (const Case& c : cases)
        EXPECT_TRUE(scene.hasBranch(QLatin1String(c.branch))) << c.branch;

    // Ended in git: each is offered again, and goes.
    for (const Case& c : cases)
        for (const QStringList& command : c.end)
            git(folder(c), command);
    ASSERT_NO_FATAL_FAILURE(expectOfferedAndCleared(scene, scanner, ids, names));
    for (const Case& c : cases)
        EXPECT_FALSE(scene.hasBranch(QLatin1String(c.branch))) << c.branch;
}

// A bisect begun while the clearing's clean check runs, after every other check read git's
// folder of the worktree: the last look before the move sees it, and the folder stays.
TEST(OperationInProgressTest, AnOperationBegunDuringTheCleanCheckKeepsTheFolder) {
    ClearingScene scene;
    scene.makeClone();
    const QString folder = scene.root + QStringLiteral("/wt");
    git(scene.app, args({"worktree", "add", "-q", "-b", "kept"}) << folder);
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> rows = scene.review(scanner, {item(scene.repository, "worktree", folder)});
    ASSERT_EQ(rows.size(), 1);
    ASSERT_TRUE(
        offered(BranchesBoard::make(scanner.currentSnapshot(), {}, {}, scene.clock->now()), rows[0].id));

    // At the first status of the folder's files; the ones after find it as it is.
    const GitClient bisecting(scene.root + QStringLiteral("/bisecting-git"));
    const QByteArray once = scene.root.toUtf8() + "/bisected";
    ASSERT_TRUE(writeShellScript(bisecting.executable(),
                                 "case \" $* \" in\n"
                                 "  *' --work-tree='*' status --porcelain=v1 -z '*)\n"
                                 "    [ -e '" +
                                     once +
                                     "' ] && exec /usr/bin/git \"$@\"\n"
                                     "    : > '" +
                                     once +
                                     "'\n"
                                     "    /usr/bin/git -C \"$2\" bisect start >/dev/null || exit 1;;\n"
                                     "esac\n"
                                     "exec /usr/bin/git \"$@\"\n"));
    const QMap<QString, QByteArray> files = filesIn(folder);
    const PendingRemovals pending(scene.support + QStringLiteral("/pending-removals.json"));
    const DeletionOutcome outcome =
        await(WorkDeleter::perform(bisecting, rows[0], scene.repository, scene.clock->now(), pending));
    EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
    EXPECT_EQ(outcome.reason(),
              QStringLiteral(
                  "A bisect is under way in this worktree, so it stays until git bisect reset ends it."));
    EXPECT_EQ(filesIn(folder), files);
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("kept")));
    EXPECT_TRUE(pending.entries().isEmpty());
}

} // namespace
} // namespace tallix
