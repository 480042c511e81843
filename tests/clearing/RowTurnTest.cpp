// Work that lands in a worktree after its row was looked at ahead keeps the row, whenever it
// lands: while the row before goes (its look made meanwhile), while the batch before goes (the
// next batch's read and its first row's look made meanwhile), at the row's own turn, after its
// look ahead, during its turn's checks, as its files are read right before the move, and once its
// folder moved aside, before git lets it go. The row is said refused, as nothing of it changed, and
// every other row goes.
#include "clearing/ClearingScene.h"
#include "clearing/WorktreeOwnSettings.h"
#include "support/LookHold.h"

#include "core/async/SharedTask.h"
#include "core/branches/BranchesScanner.h"
#include "core/files/LookWatch.h"
#include "core/git/ChangeSinceReview.h"
#include "core/git/IgnoredEntries.h"
#include "core/git/WorkRules.h"
#include "core/git/clearing/WorkDeleter.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <mutex>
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

// Runs a shell line in a worktree's folder once armed, in the thread that looks into that folder,
// before the look, which waits for it: the first look into its folder moved aside (under `aside`,
// holding `marker`), or a look at `folder` itself (or at `at`, where given) once `skip` of them
// passed.
struct AtALook {
    struct Case {
        QString aside;
        QString marker;
        QString folder;
        QString armed; // there once the moment can come
        QString action;
        int skip = 0;
        QString at;
    };
    static inline std::mutex guard;
    static inline QList<Case> cases;

    static void arm(QList<Case> armed) {
        const std::lock_guard<std::mutex> held(guard);
        cases = std::move(armed);
        detail::lookWatch = &watch;
    }
    static void disarm() {
        detail::lookWatch = nullptr;
        const std::lock_guard<std::mutex> held(guard);
        cases.clear();
    }

    static void watch(const QString& path) {
        QString folder;
        QString line;
        {
            const std::lock_guard<std::mutex> held(guard);
            for (Case& c : cases) {
                if (!c.aside.isEmpty() && path.startsWith(c.aside)) {
                    const qsizetype end = path.indexOf(u'/', c.aside.size());
                    folder = end < 0 ? path : path.left(end);
                    if (!QFileInfo::exists(folder + u'/' + c.marker))
                        continue;
                } else if (c.folder.isEmpty() || path != (c.at.isEmpty() ? c.folder : c.at)) {
                    continue;
                } else {
                    folder = c.folder;
                }
                if (!QFileInfo::exists(c.armed))
                    continue;
                if (c.skip > 0) {
                    --c.skip;
                    continue;
                }
                if (QFile::remove(c.armed)) {
                    line = c.action;
                    break;
                }
            }
        }
        if (line.isEmpty())
            return;
        const int status =
            std::system(QFile::encodeName(QStringLiteral("cd '%1' && %2").arg(folder, line)).constData());
        (void)status;
    }
};

class RowTurnTest : public ::testing::TestWithParam<TurnChange> {};

TEST_P(RowTurnTest, KeepsTheRowWheneverItLands) {
    const TurnChange change = GetParam();
    ClearingScene scene;
    scene.makeClone();
    commit(scene.app, {{QStringLiteral(".gitignore"), "*.env\nconfig/\n"}},
           QStringLiteral("Ignore env files"));
    const auto folder = [&scene](int k) { return scene.root + QStringLiteral("/w%1").arg(k); };
    QStringList ids;
    constexpr int rows = 7;
    for (int k = 0; k < rows; ++k) {
        const QString branch = QStringLiteral("w%1").arg(k);
        scene.mergedBranch(branch);
        scene.addWorktree(folder(k), branch);
        // Ignored, each as one entry of git's status, which the review measures.
        writeFile(folder(k) + QStringLiteral("/config/app.conf"), "port=1\n");
        writeFile(folder(k) + QStringLiteral("/keep.env"), "KEY=1\n");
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
    // batch's last, goes; row 6 at its own turn, at its first look into its folder (the one after
    // its look ahead's); row 5 during its turn, as its files are read right before the move; row 2
    // once its folder is aside, at the first look into it. "While a row goes" is the status of its
    // folder moved aside: the next row's look ahead began with that row's record, before its move,
    // and the next row's turn waits for that folder's last check. A moment comes once its git run
    // (when) or its look is there after a row's check before its move (after).
    struct Moment {
        int target;
        QString when;       // the git run it lands before (a shell case pattern); none: a look
        QString after;      // the git run that arms it, if not armed from the start
        bool aside = false; // the look into its folder moved aside, else at its folder
        int skip = 0;       // looks at its folder let pass first
    };
    const QString movedStatus =
        QStringLiteral("*' --work-tree=%1/.tallix-removing-'*' status '*").arg(scene.root);
    const auto statusIn = [&](int k) { return QStringLiteral("*' --work-tree=%1 status '*").arg(folder(k)); };
    const QList<Moment> moments = {
        {1, movedStatus, statusIn(0)}, {4, movedStatus, statusIn(3)}, {6, {}, statusIn(5), false, 1},
        {5, statusIn(5), {}},          {2, {}, statusIn(2), true},
    };
    const QString pids = scene.root + QStringLiteral("/pids");
    QList<ClearingScene::Armed> cases;
    QList<AtALook::Case> looks;
    QStringList armedFiles;
    const auto actionIn = [&](int k) {
        QString action = QString::fromLatin1(change.action);
        action.replace(QStringLiteral("$PIDS"), pids);
        action.replace(QStringLiteral("$BRANCH"), QStringLiteral("w%1").arg(k));
        action.replace(QStringLiteral("$FOLDER"), folder(k));
        action.replace(QStringLiteral("$STASH"), stashes.value(k));
        return action;
    };
    for (const Moment& moment : moments) {
        const QString armed = scene.root + QStringLiteral("/armed%1").arg(moment.target);
        const QString action = actionIn(moment.target);
        if (moment.after.isEmpty()) {
            armedFiles.append(armed);
        } else {
            const QString first = armed + QStringLiteral("-first");
            armedFiles.append(first);
            cases.append({moment.after, first, QStringLiteral(": > '%1'").arg(armed)});
        }
        if (moment.when.isEmpty())
            looks.append({moment.aside ? scene.root + QStringLiteral("/.tallix-removing-") : QString(),
                          QStringLiteral("w%1.txt").arg(moment.target),
                          moment.aside ? QString() : folder(moment.target), armed, action, moment.skip});
        else
            cases.append(
                {moment.when, armed, QStringLiteral("(cd '%1' && %2)").arg(folder(moment.target), action)});
    }
    AtALook::arm(looks);
    const auto disarmed = qScopeGuard([] { AtALook::disarm(); });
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
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::refused);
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
        TurnChange{"AFileInAnIgnoredFolder", "printf 'port=2\n' > config/more.conf",
                   changeSince(ChangeSinceReview::Kind::ignoredChanged),
                   [](const QString& folder) { return QFileInfo::exists(folder + "/config/more.conf"); }},
        // As long as it was.
        TurnChange{
            "ARewrittenIgnoredFile", "printf 'KEY=2\n' > keep.env",
            changeSince(ChangeSinceReview::Kind::ignoredChanged),
            [](const QString& folder) { return filesIn(folder).value(folder + "/keep.env") == "KEY=2\n"; }},
        // Deeper than a look goes: whether it changed can't be told.
        TurnChange{"AnIgnoredFolderTooDeep", "mkdir -p config/$(printf 'd/%.0s' $(seq 300))",
                   QStringLiteral("Tallix can't tell whether config/, which Git ignores, changes before it's "
                                  "cleared: its folders go more than 256 deep."),
                   [](const QString& folder) { return QFileInfo::exists(folder + "/config/d/d/d"); }},
        TurnChange{"AStash", "/usr/bin/git stash store -m 'WIP on $BRANCH: more' $STASH",
                   QStringLiteral("Some of this work exists only on this computer."),
                   [](const QString& folder) { return answers(folder, {"stash", "list"}); }},
        TurnChange{"ALock", "/usr/bin/git worktree lock '$FOLDER'",
                   QStringLiteral("It's locked, so it stays until someone unlocks it in Git."),
                   [](const QString& folder) {
                       const QString gitFolder =
                           QString::fromUtf8(git(folder, {"rev-parse", "--absolute-git-dir"})).trimmed();
                       return QFileInfo::exists(gitFolder + "/locked");
                   }},
        // Stopped at its first step, which runs a program that fails: its state stays in git's
        // folder of the worktree.
        TurnChange{
            "ARebaseBegun", "/usr/bin/git -c core.editor=true rebase -q -x false HEAD~1 >/dev/null 2>&1",
            WorkRules::operationRefusal(GitOperation::rebase),
            [](const QString& folder) {
                return QFileInfo::exists(
                    QString::fromUtf8(git(folder, {"rev-parse", "--git-path", "rebase-merge"})).trimmed());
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

// A worktree checked out at a commit, no branch: a commit made on its HEAD once its folder is aside
// is read where git keeps that HEAD, which did not move, and keeps the row.
TEST(MovedFolderTest, ACommitOnItsDetachedHeadKeepsIt) {
    ClearingScene scene;
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    scene.push(QStringLiteral("main"));
    const QString folder = scene.root + QStringLiteral("/detached");
    git(scene.app, {"worktree", "add", "-q", "--detach", "--", folder, "done"});
    const QString armed = scene.root + QStringLiteral("/armed");
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git = GitClient(
        scene.gitDoing({{QStringLiteral("*' --work-tree=%1 status '*").arg(folder),
                         armed + QStringLiteral("-first"), QStringLiteral(": > '%1'").arg(armed)}}));
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, {item(scene.repository, "worktree", folder)});
    ASSERT_EQ(reviewed.size(), 1);
    ASSERT_TRUE(reviewed.first().eligibility().isEligible())
        << reviewed.first().eligibility().reason().toStdString();
    writeFile(armed + QStringLiteral("-first"), "");
    AtALook::arm({{scene.root + QStringLiteral("/.tallix-removing-"),
                   QStringLiteral("done.txt"),
                   {},
                   armed,
                   QStringLiteral("/usr/bin/git commit -q --allow-empty -m more")}});
    const auto disarmed = qScopeGuard([] { AtALook::disarm(); });

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 1);
    const DeletionOutcome& outcome = clearing.outcomes.first();
    EXPECT_FALSE(QFileInfo::exists(armed));
    EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::refused) << outcome.reason().toStdString();
    EXPECT_FALSE(outcome.record());
    EXPECT_TRUE(outcome.reason().startsWith(changeSince(ChangeSinceReview::Kind::otherBranch)))
        << outcome.reason().toStdString();
    EXPECT_EQ(QString::fromUtf8(git(folder, {"log", "-1", "--format=%s"})).trimmed(), QStringLiteral("more"));
    EXPECT_TRUE(scene.worktrees().contains(folder));
}

// A commit on its branch made in its folder moved aside once the last look there passed, as git is
// asked to forget the worktree: the branch keeps it (its deletion names the tip reviewed), the
// folder goes with its record, and the row says so rather than that it was left alone.
TEST(MovedFolderTest, ACommitAfterItsLastLookKeepsTheBranchAndTheRowSaysTheFolderWent) {
    ClearingScene scene;
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    scene.push(QStringLiteral("main"));
    const QString folder = scene.root + QStringLiteral("/wt");
    scene.addWorktree(folder, QStringLiteral("done"));
    const QString armed = scene.root + QStringLiteral("/armed");
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git = GitClient(scene.gitDoing(
        {{QStringLiteral("*' worktree remove '*"), armed,
          QStringLiteral("(cd \"$(ls -d '%1'/%2*)\" && /usr/bin/git commit -q --allow-empty -m more)")
              .arg(scene.root, FolderRemoval::asidePrefix)}}));
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, {item(scene.repository, "worktree", folder)});
    ASSERT_EQ(reviewed.size(), 1);
    writeFile(armed, "");

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    await(scanner.removalsDone());
    ASSERT_EQ(clearing.outcomes.size(), 1);
    const DeletionOutcome& outcome = clearing.outcomes.first();
    EXPECT_FALSE(QFileInfo::exists(armed));
    EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
    EXPECT_EQ(outcome.reason(),
              WorkDeleter::folderWithoutBranch + changeSince(ChangeSinceReview::Kind::newCommits));
    ASSERT_TRUE(outcome.record());
    EXPECT_EQ(outcome.record()->worktreePath, folder);
    EXPECT_FALSE(outcome.record()->branchWasDeleted);
    EXPECT_EQ(QString::fromUtf8(git(scene.app, {"log", "-1", "--format=%s", "done"})).trimmed(),
              QStringLiteral("more"));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(scene.worktrees().contains(folder));
}

// A worktree row whose ignored entries' walk at its turn outlasts the walk's own time on the run's
// clock (held as it comes to data/ while the clock passes that time): the row stays, saying which
// folder and why, as the board would.
TEST(IgnoredWalkTest, AWalkPastItsTimeAtItsTurnKeepsTheRow) {
    ClearingScene scene;
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    scene.push(QStringLiteral("main"));
    const QString folder = scene.root + QStringLiteral("/wt");
    scene.addWorktree(folder, QStringLiteral("done"));
    writeFile(scene.repository + QStringLiteral("/info/exclude"), "data/\n");
    writeFile(folder + QStringLiteral("/data/x.csv"), "1,2\n");
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, {item(scene.repository, "worktree", folder)});
    ASSERT_EQ(reviewed.size(), 1);
    ASSERT_TRUE(reviewed.first().eligibility().isEligible())
        << reviewed.first().eligibility().reason().toStdString();

    LookHold::arm(folder + QStringLiteral("/data/"));
    const auto disarmed = qScopeGuard([] { LookHold::disarm(); });
    const SharedTask<BranchesScanner::Clearing> clearing(scanner.deleteItems(reviewed, scene.collect()));
    ASSERT_TRUE(spinUntil([&] { return clearing.isFinished() || LookHold::arrived(); }));
    ASSERT_FALSE(clearing.isFinished());
    scene.clock->advance(IgnoredEntries::timeBound);
    LookHold::release();
    ASSERT_TRUE(spinUntil([&] { return clearing.isFinished(); }));
    const BranchesScanner::Clearing cleared = await(clearing.result());
    ASSERT_EQ(cleared.outcomes.size(), 1);
    const DeletionOutcome& outcome = cleared.outcomes.first();
    EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::refused) << outcome.reason().toStdString();
    EXPECT_EQ(
        outcome.reason(),
        QStringLiteral("Tallix can't tell whether data/, which Git ignores, changes before it's cleared: "
                       "looking through it takes more than 15 seconds."));
    EXPECT_FALSE(outcome.record());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/data/x.csv")));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("done")));
}

// A worktree's own settings (git config --worktree) written once its record took them, at its turn
// (as its sparse-checkout patterns are read for the record) or in its folder moved aside: git's
// removal would delete them with its folder of the worktree, so the last looks read them again and
// the row stays, with them.
struct OwnSettingsMoment {
    const char* name;
    bool aside; // in its folder moved aside, else at its turn
};

void PrintTo(const OwnSettingsMoment& moment, std::ostream* out) {
    *out << moment.name;
}

class OwnSettingsAtTheLastLookTest : public ::testing::TestWithParam<OwnSettingsMoment> {};

TEST_P(OwnSettingsAtTheLastLookTest, KeepTheRow) {
    const OwnSettingsMoment moment = GetParam();
    ClearingScene scene;
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    scene.push(QStringLiteral("main"));
    const QString folder = scene.root + QStringLiteral("/wt");
    scene.addWorktree(folder, QStringLiteral("done"));
    giveOwnSettings(folder);
    const QString gitFolder = scene.repository + QStringLiteral("/worktrees/wt");
    const QString armed = scene.root + QStringLiteral("/armed");
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, {item(scene.repository, "worktree", folder)});
    ASSERT_EQ(reviewed.size(), 1);
    writeFile(armed, "");
    const QString action = QStringLiteral("/usr/bin/git config --worktree user.name 'Agent Jones'");
    AtALook::arm(
        {moment.aside
             ? AtALook::Case{scene.root + u'/' + FolderRemoval::asidePrefix,
                             QStringLiteral("done.txt"),
                             {},
                             armed,
                             action}
             : AtALook::Case{
                   {}, {}, folder, armed, action, 0, gitFolder + QStringLiteral("/info/sparse-checkout")}});
    const auto disarmed = qScopeGuard([] { AtALook::disarm(); });

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 1);
    const DeletionOutcome& outcome = clearing.outcomes.first();
    EXPECT_FALSE(QFileInfo::exists(armed));
    EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::refused) << outcome.reason().toStdString();
    EXPECT_EQ(outcome.reason(), changeSince(ChangeSinceReview::Kind::ownSettings));
    EXPECT_FALSE(outcome.record());
    EXPECT_EQ(QString::fromUtf8(git(folder, {"config", "--worktree", "user.name"})).trimmed(),
              QStringLiteral("Agent Jones"));
    EXPECT_TRUE(scene.worktrees().contains(folder));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("done")));
}

INSTANTIATE_TEST_SUITE_P(Moments, OwnSettingsAtTheLastLookTest,
                         ::testing::Values(OwnSettingsMoment{"AtItsTurnOnceItsRecordTookThem", false},
                                           OwnSettingsMoment{"InItsFolderMovedAside", true}),
                         [](const ::testing::TestParamInfo<OwnSettingsMoment>& info) {
                             return std::string(info.param.name);
                         });

// A folder the user moved away after its row's look ahead, found missing at its turn, is a change
// since the review: git's record of it and its branch stay, so the folder still works where it went.
TEST(MovedFolderTest, AFolderMovedAwayAtItsTurnKeepsItsRecord) {
    ClearingScene scene;
    scene.makeClone();
    const QStringList ids = scene.mergedWorktrees({"w0", "w1"});
    scene.push(QStringLiteral("main"));
    const QString folder = scene.root + QStringLiteral("/w1");
    const QString moved = scene.root + QStringLiteral("/w1-moved");
    const QString armed = scene.root + QStringLiteral("/armed");
    // Armed as the row before is checked; its look ahead's look at the folder passes first.
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git = GitClient(
        scene.gitDoing({{QStringLiteral("*' --work-tree=%1/w0 status '*").arg(scene.root),
                         armed + QStringLiteral("-first"), QStringLiteral(": > '%1'").arg(armed)}}));
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, ids);
    ASSERT_EQ(reviewed.size(), 2);
    writeFile(armed + QStringLiteral("-first"), "");
    AtALook::arm({{{}, {}, folder, armed, QStringLiteral("mv '%1' '%2'").arg(folder, moved), 1}});
    const auto disarmed = qScopeGuard([] { AtALook::disarm(); });

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(armed));
    EXPECT_EQ(clearing.outcomes[0].kind(), DeletionOutcome::Kind::deleted);
    const DeletionOutcome& outcome = clearing.outcomes[1];
    EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::refused) << outcome.reason().toStdString();
    EXPECT_FALSE(outcome.record());
    EXPECT_TRUE(outcome.reason().startsWith(changeSince(ChangeSinceReview::Kind::folderGone)))
        << outcome.reason().toStdString();
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("w1")));
    EXPECT_TRUE(scene.worktrees().contains(folder));
    EXPECT_EQ(QString::fromUtf8(git(moved, {"rev-parse", "--abbrev-ref", "HEAD"})).trimmed(),
              QStringLiteral("w1"));
}

// A folder moved away, or replaced by another, once its row's checks passed and right before it
// is moved aside (by the user, or aside by a second Tallix clearing it too): the row is said
// refused, as nothing of it changed, and its branch, git's record of it and what is at its place
// stay. The change is made right after the row's own clean check.
struct GoneAtTheMove {
    const char* name;
    const char* action; // a shell line; %1 the folder, %2 a place outside it
    bool replaced;      // a folder of the user's is at its place after it
};

void PrintTo(const GoneAtTheMove& c, std::ostream* out) {
    *out << c.name;
}

class GoneAtTheMoveTest : public ::testing::TestWithParam<GoneAtTheMove> {};

TEST_P(GoneAtTheMoveTest, IsRefusedWithItsRecordAndBranch) {
    const GoneAtTheMove c = GetParam();
    ClearingScene scene;
    scene.makeClone();
    const QString folder = scene.root + QStringLiteral("/w1");
    scene.mergedBranch(QStringLiteral("w1"));
    scene.addWorktree(folder, QStringLiteral("w1"));
    scene.push(QStringLiteral("main"));
    const QString moved = scene.root + QStringLiteral("/w1-moved");
    const QString armed = scene.root + QStringLiteral("/armed");
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git = GitClient(scene.gitDoing({{QStringLiteral("*' --work-tree=%1 status '*").arg(folder),
                                                 armed, QString::fromLatin1(c.action).arg(folder, moved)}},
                                               true));
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, {item(scene.repository, "worktree", folder)});
    ASSERT_EQ(reviewed.size(), 1);
    writeFile(armed, "");

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 1);
    const DeletionOutcome& outcome = clearing.outcomes.first();
    EXPECT_FALSE(QFileInfo::exists(armed));
    EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::refused) << outcome.reason().toStdString();
    EXPECT_EQ(outcome.reason(), changeSince(ChangeSinceReview::Kind::folderItself));
    EXPECT_FALSE(outcome.record());
    EXPECT_EQ(scene.logOnDisk().value_or(QList<DeletionRecord>()), QList<DeletionRecord>());
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("w1")));
    EXPECT_TRUE(scene.worktrees().contains(folder));
    EXPECT_EQ(QString::fromUtf8(git(moved, {"rev-parse", "--abbrev-ref", "HEAD"})).trimmed(),
              QStringLiteral("w1"));
    if (c.replaced)
        EXPECT_EQ(filesIn(folder),
                  (QMap<QString, QByteArray>{{folder + QStringLiteral("/mine.txt"), "mine\n"}}));
    else
        EXPECT_FALSE(QFileInfo::exists(folder));
}

INSTANTIATE_TEST_SUITE_P(
    Turns, GoneAtTheMoveTest,
    ::testing::Values(GoneAtTheMove{"MovedAway", "mv '%1' '%2'", false},
                      GoneAtTheMove{"Replaced", "mv '%1' '%2' && mkdir '%1' && echo mine >'%1/mine.txt'",
                                    true}),
    [](const ::testing::TestParamInfo<GoneAtTheMove>& info) { return std::string(info.param.name); });

// A stash made between a worktree row's turn and its move keeps the row only where it is, or may
// be, the row's own: one made on another branch lets it go; one whose message names no branch
// can't be told apart, and keeps it. It is made right after the row's branch was read at its turn,
// before that read's answer is taken.
struct StashMeanwhile {
    const char* name;
    const char* message;
    bool goes;
    QString reason;
};

void PrintTo(const StashMeanwhile& c, std::ostream* out) {
    *out << c.name;
}

class StashAtTheMoveTest : public ::testing::TestWithParam<StashMeanwhile> {};

TEST_P(StashAtTheMoveTest, KeepsTheRowOnlyForItsOwn) {
    const StashMeanwhile c = GetParam();
    ClearingScene scene;
    scene.makeClone();
    const QStringList ids = scene.mergedWorktrees({"w0", "w1"});
    scene.push(QStringLiteral("main"));
    // Stored by its commit, made beforehand in the main checkout: nothing of the worktrees changes.
    writeFile(scene.app + QStringLiteral("/notes.txt"), "mine\n");
    git(scene.app, {"add", "notes.txt"});
    const QString stash = QString::fromUtf8(git(scene.app, {"stash", "create"})).trimmed();
    git(scene.app, {"reset", "-q", "--hard"});
    const QString armed = scene.root + QStringLiteral("/armed");
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git =
        GitClient(scene.gitDoing({{QStringLiteral("*' for-each-ref '*' refs/heads/w1 '*"), armed,
                                   QStringLiteral("/usr/bin/git -C '%1' stash store -m '%2' %3")
                                       .arg(scene.app, QString::fromLatin1(c.message), stash)}},
                                 true));
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, ids);
    ASSERT_EQ(reviewed.size(), 2);
    writeFile(armed, "");

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(armed));
    EXPECT_EQ(clearing.outcomes[0].kind(), DeletionOutcome::Kind::deleted);
    const DeletionOutcome& outcome = clearing.outcomes[1];
    EXPECT_TRUE(answers(scene.app, {"stash", "list"}));
    if (c.goes) {
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
        EXPECT_FALSE(scene.hasBranch(QStringLiteral("w1")));
        return;
    }
    EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::refused);
    EXPECT_EQ(outcome.reason(), c.reason);
    EXPECT_FALSE(outcome.record());
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("w1")));
    EXPECT_TRUE(QFileInfo::exists(scene.root + QStringLiteral("/w1/.git")));
}

INSTANTIATE_TEST_SUITE_P(
    Turns, StashAtTheMoveTest,
    ::testing::Values(
        StashMeanwhile{"OnAnotherBranch", "WIP on main: notes", true, {}},
        StashMeanwhile{"OnItsBranch", "On w1: notes", false,
                       QStringLiteral("Some of this work exists only on this computer.")},
        StashMeanwhile{"NamingNoBranch", "notes", false,
                       QStringLiteral("A stash was made while Tallix was checking it, and Tallix can't tell "
                                      "on which branch. Check it again.")}),
    [](const ::testing::TestParamInfo<StashMeanwhile>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tallix
