// Work that lands in a worktree after its row was looked at ahead keeps the row, whenever it
// lands: while the row before goes (its look made meanwhile), while the batch before goes (the
// next batch's read and its first row's look made meanwhile), at the row's own turn, after its
// look ahead, and during its turn's checks, as its files are read right before the move. Every
// other row goes.
#include "clearing/ClearingScene.h"

#include "core/branches/BranchesScanner.h"
#include "core/git/ChangeSinceReview.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

namespace tallix {
namespace {

using namespace test;

struct TurnChange {
    const char* name;
    // A shell line run in the worktree's folder; $PIDS names a file a started program's pid goes to.
    const char* action;
    QString reason; // what the row says (its start)
    // Whether the change is still there, in the worktree's folder.
    bool (*kept)(const QString& folder);
};

// Whether git's answer in folder is not empty.
bool answers(const QString& folder, const QStringList& arguments) {
    return !git(folder, arguments).trimmed().isEmpty();
}

void PrintTo(const TurnChange& change, std::ostream* out) {
    *out << change.name;
}

QString changeSince(ChangeSinceReview::Kind kind) {
    return ChangeSinceReview{kind}.message();
}

class RowTurnTest : public ::testing::TestWithParam<TurnChange> {};

TEST_P(RowTurnTest, KeepsTheRowWheneverItLands) {
    const TurnChange change = GetParam();
    ClearingScene scene;
    scene.makeClone();
    commit(scene.app, {{QStringLiteral(".gitignore"), "*.env\n"}}, QStringLiteral("Ignore env files"));
    const auto folder = [&scene](int k) { return scene.root + QStringLiteral("/w%1").arg(k); };
    QStringList ids;
    constexpr int rows = 7;
    for (int k = 0; k < rows; ++k) {
        const QString branch = QStringLiteral("w%1").arg(k);
        scene.mergedBranch(branch);
        scene.addWorktree(folder(k), branch);
        ids.append(item(scene.repository, "worktree", folder(k)));
    }
    scene.push(QStringLiteral("main"));
    // Stash commits made beforehand, one per row, so that storing one changes no file at the moment
    // it lands.
    QHash<int, QString> stashes;
    for (int k = 0; k < rows; ++k) {
        writeFile(scene.app + QStringLiteral("/.gitignore"), QStringLiteral("*.env\n*.%1\n").arg(k).toUtf8());
        stashes.insert(k, QString::fromUtf8(git(scene.app, {"stash", "create"})).trimmed());
    }
    git(scene.app, {"checkout", "--", ".gitignore"});

    // Row 1 changes while row 0 goes; row 4, the second batch's first, while row 3, the first
    // batch's last, goes; row 5 during its turn, as its files are read right before the move; row 6
    // at its own turn, as its branch is read there. "While a row goes" is the status of its folder
    // moved aside: the next row's look ahead began with that row's record, before its move, and the
    // next row's turn waits for that folder's last check. The status is the next one of a moved
    // folder once that row's own check before its move was made (after).
    struct Moment {
        int target;
        QString when;  // the git run it lands before (a shell case pattern)
        QString after; // the git run that arms it, if not armed from the start
    };
    const QString movedStatus =
        QStringLiteral("*' --work-tree=%1/.tallix-removing-'*' status '*").arg(scene.root);
    const auto statusIn = [&](int k) { return QStringLiteral("*' --work-tree=%1 status '*").arg(folder(k)); };
    const QList<Moment> moments = {
        {1, movedStatus, statusIn(0)},
        {4, movedStatus, statusIn(3)},
        {5, statusIn(5), {}},
        {6, QStringLiteral("*' for-each-ref '*' refs/heads/w6 '*"), {}},
    };
    const QString pids = scene.root + QStringLiteral("/pids");
    QList<ClearingScene::Armed> cases;
    QStringList armedFiles;
    for (const Moment& moment : moments) {
        const QString armed = scene.root + QStringLiteral("/armed%1").arg(moment.target);
        QString action = QString::fromLatin1(change.action);
        action.replace(QStringLiteral("$PIDS"), pids);
        action.replace(QStringLiteral("$BRANCH"), QStringLiteral("w%1").arg(moment.target));
        action.replace(QStringLiteral("$STASH"), stashes.value(moment.target));
        if (moment.after.isEmpty()) {
            armedFiles.append(armed);
        } else {
            const QString first = armed + QStringLiteral("-first");
            armedFiles.append(first);
            cases.append({moment.after, first, QStringLiteral(": > '%1'").arg(armed)});
        }
        cases.append(
            {moment.when, armed, QStringLiteral("(cd '%1' && %2)").arg(folder(moment.target), action)});
    }
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git = GitClient(scene.gitDoing(cases));
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, ids);
    ASSERT_EQ(reviewed.size(), rows);
    // Armed once reviewed: the scan runs a status in every worktree too.
    for (const QString& armed : std::as_const(armedFiles))
        writeFile(armed, "");

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    await(scanner.removalsDone());
    // Programs a change started are ended before anything is asserted.
    QFile started(pids);
    if (started.open(QIODevice::ReadOnly))
        for (const QByteArray& pid : started.readAll().split('\n'))
            if (const int number = pid.trimmed().toInt(); number > 0)
                ::kill(number, SIGKILL);

    ASSERT_EQ(clearing.outcomes.size(), rows);
    for (int k = 0; k < rows; ++k) {
        SCOPED_TRACE(k);
        const DeletionOutcome& outcome = clearing.outcomes[k];
        const QString branch = QStringLiteral("w%1").arg(k);
        const bool target = std::any_of(moments.cbegin(), moments.cend(),
                                        [k](const Moment& moment) { return moment.target == k; });
        EXPECT_FALSE(QFileInfo::exists(scene.root + QStringLiteral("/armed%1").arg(k)));
        EXPECT_FALSE(QFileInfo::exists(scene.root + QStringLiteral("/armed%1-first").arg(k)));
        if (!target) {
            EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
            EXPECT_FALSE(QFileInfo::exists(folder(k)));
            EXPECT_FALSE(scene.hasBranch(branch));
            continue;
        }
        EXPECT_NE(outcome.kind(), DeletionOutcome::Kind::deleted);
        EXPECT_FALSE(outcome.record());
        EXPECT_TRUE(outcome.reason().startsWith(change.reason)) << outcome.reason().toStdString();
        EXPECT_TRUE(scene.hasBranch(branch));
        EXPECT_TRUE(QFileInfo::exists(folder(k) + QStringLiteral("/.git")));
        EXPECT_TRUE(change.kept(folder(k)));
    }
    EXPECT_EQ(scanner.currentSnapshot().deletions.size(), rows - moments.size());
}

INSTANTIATE_TEST_SUITE_P(
    Turns, RowTurnTest,
    ::testing::Values(
        TurnChange{"ACommit", "/usr/bin/git commit -q --allow-empty -m more",
                   changeSince(ChangeSinceReview::Kind::newCommits),
                   [](const QString& folder) {
                       return answers(folder, {"log", "-1", "--format=%s", "--grep=^more$"});
                   }},
        TurnChange{"ATrackedEdit", "printf 'more\n' >> $BRANCH.txt",
                   changeSince(ChangeSinceReview::Kind::files),
                   [](const QString& folder) { return answers(folder, {"diff", "--name-only"}); }},
        TurnChange{"AnUntrackedFile", "printf 'mine\n' > notes.txt",
                   changeSince(ChangeSinceReview::Kind::files),
                   [](const QString& folder) { return QFileInfo::exists(folder + "/notes.txt"); }},
        TurnChange{"AnIgnoredFile", "printf 'KEY=1\n' > secret.env",
                   changeSince(ChangeSinceReview::Kind::ignoredFiles),
                   [](const QString& folder) { return QFileInfo::exists(folder + "/secret.env"); }},
        TurnChange{"AStash", "/usr/bin/git stash store -m 'WIP on $BRANCH: more' $STASH",
                   QStringLiteral("Some of this work exists only on this computer."),
                   [](const QString& folder) { return answers(folder, {"stash", "list"}); }},
        TurnChange{"ALock", "/usr/bin/git worktree lock \"$PWD\"",
                   QStringLiteral("It's locked, so it stays until someone unlocks it in Git."),
                   [](const QString& folder) {
                       const QString gitFolder =
                           QString::fromUtf8(git(folder, {"rev-parse", "--absolute-git-dir"})).trimmed();
                       return QFileInfo::exists(gitFolder + "/locked");
                   }},
        // Started in a session of its own, as a user's program is; waited for until its pid is
        // written, which it does once it leads that session.
        TurnChange{"AProgram",
                   "n=$(cat $PIDS 2>/dev/null | wc -l); "
                   "(setsid sh -c 'echo $$ >> $PIDS; exec sleep 600' </dev/null >/dev/null 2>&1 &); "
                   "while [ \"$(cat $PIDS 2>/dev/null | wc -l)\" -le \"$n\" ]; do sleep 0.01; done",
                   QStringLiteral("Something is running in this folder"),
                   [](const QString& folder) { return QFileInfo::exists(folder + "/.git"); }}),
    [](const ::testing::TestParamInfo<TurnChange>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tallix
