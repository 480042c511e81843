// Worktrees a clearing refuses, on real repositories: the board never offers one, its card
// says why, and the clearing's own refusal (the re-check, and WorkDeleter's checks before the
// move) says the same when the folder changed after it was offered, or, for work in its files,
// that they changed.
#include "clearing/ClearingScene.h"

#include "core/branches/BoardText.h"
#include "core/branches/BranchesBoard.h"
#include "core/git/clearing/WorkDeleter.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace tallix {
namespace {

using namespace test;

class RefusedRowsTest : public ::testing::Test {
  protected:
    ClearingScene scene;
    QString id(const QString& folder) const { return item(scene.repository, "worktree", folder); }
    QString folder(const char* name) const {
        return scene.root + QStringLiteral("/wt-") + QLatin1String(name);
    }
    QString record(const char* name) const {
        return scene.repository + QStringLiteral("/worktrees/wt-") + QLatin1String(name);
    }
};

std::optional<WorkLane> laneOn(const BranchesBoard& board, const QString& id) {
    for (const WorkItem& row : board.safeToClear)
        if (row.id == id)
            return WorkLane::safeToClear;
    for (const LookEntry& entry : board.needsLook)
        if (entry.workItem() && entry.workItem()->id == id)
            return WorkLane::needsLook;
    for (const WorkItem& row : board.running)
        if (row.id == id)
            return WorkLane::running;
    return std::nullopt;
}

TEST_F(RefusedRowsTest, NoneIsOfferedAndEachRefusalSaysWhatItsCardSays) {
    scene.makeClone();
    const QString& app = scene.app;
    // Main holds a submodule none of the worktrees checks out, and ignores build/.
    const QString library = scene.root + QStringLiteral("/lib");
    makeRepository(library);
    writeFile(app + QStringLiteral("/.gitmodules"),
              QStringLiteral("[submodule \"lib\"]\n\tpath = lib\n\turl = %1\n").arg(library).toUtf8());
    writeFile(app + QStringLiteral("/.gitignore"), "build/\n");
    writeFile(app + QStringLiteral("/docs/guide.txt"), "guide\n");
    git(app, args({"add", ".gitmodules", ".gitignore", "docs"}));
    git(app, {QStringLiteral("update-index"), QStringLiteral("--add"), QStringLiteral("--cacheinfo"),
              QStringLiteral("160000,%1,lib").arg(headOf(library))});
    git(app, args({"commit", "-q", "-m", "Library"}));
    scene.push(QStringLiteral("main"));

    const QString submodules = QStringLiteral("Git won't remove a worktree holding submodules unless forced. "
                                              "Remove this one yourself with git worktree remove --force.");
    const QString head = QStringLiteral("Git can't read this worktree's HEAD, so Tallix leaves it alone. Fix "
                                        "its record in .git/worktrees, or delete the folder yourself.");
    const QString nested = QStringLiteral("Another worktree is inside this folder. Delete that one first.");
    const QString uncompared = QStringLiteral(
        "Tallix can't compare the files Git is told to skip in this worktree, so it leaves it alone.");
    struct Case {
        const char* name;
        std::function<void()> change; // after the review
        QString card;                 // the card's reason
        QString refusal;              // the clearing's, and the row's eligibility
        QString changed = {};         // the clearing's instead, when it says what changed
        QString explained = {};       // its unfolded explanation, where the case names it
    };
    const QString notRead = QStringLiteral("Not checked: Tallix can't read its changes");
    const QString settingsRefused =
        QStringLiteral("Not checked: Tallix won't run Git with this repository's settings");
    // Settings of the repository's config that only the worktree of that branch reads.
    const auto includedOnBranch = [&](const char* branch, const QByteArray& settings) {
        const QString included = scene.root + QStringLiteral("/%1.cfg").arg(QLatin1String(branch));
        writeFile(included, settings);
        QFile config(scene.repository + QStringLiteral("/config"));
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write(QStringLiteral("[includeIf \"onbranch:%1\"]\n\tpath = %2\n")
                         .arg(QLatin1String(branch), included)
                         .toUtf8());
    };
    const QList<Case> cases = {
        // Its submodule's own excludes hide a new file there from git's status.
        {"submodule",
         [&] {
             checkOutSubmodules(folder("submodule"));
             writeFile(record("submodule") + QStringLiteral("/modules/lib/info/exclude"), "*\n");
             writeFile(folder("submodule") + QStringLiteral("/lib/notes.txt"), "mine\n");
         },
         submodules, submodules},
        {"twice",
         [&] {
             // The record of another worktree made to name this folder.
             writeFile(record("twin") + QStringLiteral("/gitdir"), (folder("twice") + "/.git\n").toUtf8());
         },
         QStringLiteral("Two of Git's worktree records name this folder, so Git might drop the wrong one. "
                        "Remove the extra record in .git/worktrees first."),
         QString()},
        {"garbage", [&] { writeFile(record("garbage") + QStringLiteral("/HEAD"), "garbage\n"); },
         QStringLiteral("Not checked: Git can't read its HEAD"), head},
        {"headless", [&] { QFile::remove(record("headless") + QStringLiteral("/HEAD")); },
         QStringLiteral("Not checked: Git can't read its HEAD"), head},
        {"locked",
         [&] {
             git(app, {QStringLiteral("worktree"), QStringLiteral("lock"), QStringLiteral("--"),
                       folder("locked")});
         },
         QStringLiteral("It's locked, so it stays until someone unlocks it in Git."), QString()},
        {"nested",
         [&] {
             git(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                       QStringLiteral("-b"), QStringLiteral("inner"),
                       folder("nested") + QStringLiteral("/build/inner")});
         },
         nested, QString()},
        // Not in an ignored folder, git's status counts the worktree inside as an untracked file.
        {"holding",
         [&] {
             git(app,
                 {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                  QStringLiteral("-b"), QStringLiteral("held"), folder("holding") + QStringLiteral("/held")});
         },
         nested, QString()},
        // Git deletes no branch another worktree has checked out: the folder would go and the
        // branch stay.
        {"doubled",
         [&] {
             git(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                       QStringLiteral("-f"), QStringLiteral("--"),
                       scene.root + QStringLiteral("/doubled-too"), QStringLiteral("doubled")});
         },
         QStringLiteral("Its branch is also checked out in another worktree, so Git won't delete the branch. "
                        "Remove one of the two with git worktree remove first."),
         QString()},
        {"forged",
         [&] {
             writeFile(folder("forged") + QStringLiteral("/.git"),
                       ("gitdir: " + record("clean") + u'\n').toUtf8());
         },
         QStringLiteral("Not checked: Git doesn't take this folder for this worktree"),
         QStringLiteral(
             "Git doesn't take this folder for one of the repository's worktrees, so Tallix leaves it "
             "alone.")},
        {"index",
         [&] {
             // A path one byte longer than a checkout holds: the index read is given up on.
             git(folder("index"),
                 {QStringLiteral("update-index"), QStringLiteral("--add"), QStringLiteral("--cacheinfo"),
                  QStringLiteral("160000,%1,").arg(headOf(app)) + QString(4096, u'x') +
                      QStringLiteral("/y")});
         },
         QStringLiteral("Not checked: Tallix can't tell if it holds submodules"),
         QStringLiteral("Tallix can't tell whether this worktree holds submodules (its index holds a path "
                        "longer than a folder can have), so it leaves it alone.")},
        // A sparse index lists docs/ as one entry, whose submodules only its tree would name.
        {"sparse",
         [&] {
             writeFile(record("sparse") + QStringLiteral("/info/sparse-checkout"), "/*\n!/*/\n");
             git(folder("sparse"),
                 args({"-c", "core.sparseCheckout=true", "-c", "core.sparseCheckoutCone=true", "-c",
                       "index.sparse=true", "sparse-checkout", "reapply"}));
         },
         QStringLiteral("Not checked: Tallix can't tell if it holds submodules"),
         QStringLiteral("Tallix can't tell whether this worktree holds submodules (its index lists whole "
                        "folders without their files), so it leaves it alone.")},
        // Cut shorter than git's own check allows, so git fails to list it too.
        {"damaged",
         [&] {
             const QString index = record("damaged") + QStringLiteral("/index");
             QFile file(index);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.resize(20));
         },
         QStringLiteral("Not checked: Tallix can't tell if it holds submodules"),
         QStringLiteral("Tallix can't tell whether this worktree holds submodules (Git couldn't read its "
                        "index), so it leaves it alone.")},
        // More submodule ignore settings than any git is given, in a config only this worktree's
        // branch reads: Tallix runs no git on its files, and no git failed.
        {"settings",
         [&] {
             QByteArray sections;
             for (int i = 0; i < 300; ++i)
                 sections += "[submodule \"s" + QByteArray::number(i) + "\"]\n\tignore = all\n";
             includedOnBranch("settings", sections);
         },
         settingsRefused,
         QStringLiteral("This repository's settings name more submodules than Tallix reads."), QString(),
         QStringLiteral("This repository's settings name more submodules than Tallix reads.")},
        // More filter drivers than any git is given, as the submodule ignores above.
        {"filters",
         [&] {
             QByteArray sections;
             for (int i = 0; i < 300; ++i)
                 sections += "[filter \"f" + QByteArray::number(i) + "\"]\n\tclean = cat\n";
             includedOnBranch("filters", sections);
         },
         settingsRefused, QStringLiteral("This repository's settings name more filters than Tallix reads."),
         QString(), QStringLiteral("This repository's settings name more filters than Tallix reads.")},
        // More work trees than Tallix keeps, each a spelling of the worktree's own folder.
        {"worktrees",
         [&] {
             QByteArray settings = "[core]\n";
             for (int i = 0; i < 20; ++i)
                 settings +=
                     "\tworktree = " + folder("worktrees").toUtf8() + QByteArray("/.").repeated(i) + '\n';
             includedOnBranch("worktrees", settings);
         },
         settingsRefused,
         QStringLiteral("This repository's settings name more work trees than Tallix reads."), QString(),
         QStringLiteral("This repository's settings name more work trees than Tallix reads.")},
        // A filter whose name no "-c" pair can turn off.
        {"filter", [&] { includedOnBranch("filter", "[filter \"a=b\"]\n\tclean = false\n"); },
         settingsRefused,
         QStringLiteral("This repository's own settings name a filter program that Tallix can't turn off."),
         QString(),
         QStringLiteral("This repository's own settings name a filter program that Tallix can't turn off.")},
        // A file git is told to skip whose entry a split index keeps only as a pointer into its
        // shared index: it can't be compared with its object.
        {"split",
         [&] {
             git(folder("split"), args({"update-index", "--split-index"}));
             writeFile(folder("split") + QStringLiteral("/a.txt"), "edited\n");
             git(folder("split"), args({"update-index", "--assume-unchanged", "a.txt"}));
         },
         notRead, uncompared, QString(), uncompared},
        {"dirty", [&] { writeFile(folder("dirty") + QStringLiteral("/notes.txt"), "mine\n"); },
         QStringLiteral("1 file not committed"),
         QStringLiteral("Some of this work exists only on this computer."),
         QStringLiteral("Files in it changed since you reviewed it. Check it again.")},
    };
    const auto said = [](const Case& c) {
        if (!c.changed.isEmpty())
            return c.changed;
        return c.refusal.isEmpty() ? c.card : c.refusal;
    };
    // Each at main, with nothing of its own: empty, so safe to clear until it changes. "clean"
    // stays so; "twin" gives its record away.
    QStringList names{QStringLiteral("clean"), QStringLiteral("twin")};
    for (const Case& c : cases)
        names.append(QString::fromLatin1(c.name));
    QStringList ids;
    for (const QString& name : std::as_const(names)) {
        const QString path = scene.root + QStringLiteral("/wt-") + name;
        git(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                  QStringLiteral("-b"), name, path});
        ids.append(id(path));
    }

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> offered = scene.review(scanner, ids);
    for (const WorkItem& row : offered)
        ASSERT_EQ(BranchesBoard::lane(row), WorkLane::safeToClear) << row.id.toStdString();
    for (const Case& c : cases)
        c.change();
    const QString worktreesBefore = scene.worktrees();

    // Offered before it changed: the clearing refuses each, and says why.
    const PendingRemovals pending(scene.support + QStringLiteral("/pending-removals.json"));
    QList<WorkItem> refused;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const WorkItem& row = offered[i + 2];
        refused.append(row);
        const DeletionOutcome outcome = await(
            WorkDeleter::perform(*GitClient::find(), row, row.repositoryID, scene.clock->now(), pending));
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
        EXPECT_EQ(outcome.reason(), said(c));
        EXPECT_FALSE(outcome.record());
    }
    const BranchesScanner::Clearing clearing = scene.clear(scanner, refused);
    ASSERT_EQ(clearing.outcomes.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(clearing.outcomes[i].kind(), DeletionOutcome::Kind::refused) << c.name;
        EXPECT_EQ(clearing.outcomes[i].reason(), said(c)) << c.name;
    }
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_TRUE(pending.entries().isEmpty());

    // Scanned again: none is offered, and each card says why.
    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    const BranchesBoard board = BranchesBoard::make(snapshot, {}, {}, scene.clock->now());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const WorkItem* row = test::row(snapshot, ids[i + 2]);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(laneOn(board, row->id), WorkLane::needsLook);
        EXPECT_EQ(BoardText::reason(*row).value_or(BoardText::Reason{}).text, c.card);
        EXPECT_EQ(row->eligibility(), DeleteEligibility::blocked(c.refusal.isEmpty() ? c.card : c.refusal));
        EXPECT_TRUE(QFileInfo::exists(*row->worktreePath + QStringLiteral("/a.txt")));
        if (!c.explained.isEmpty())
            EXPECT_EQ(row->statusExplanation(), c.explained);
        if (row->facts.holdsSubmodule || row->facts.submodulesUnread)
            EXPECT_FALSE(row->statusExplanation().contains(QStringLiteral("nothing would be lost")))
                << row->statusExplanation().toStdString();
    }

    // What is offered, the clearing lets go: the worktree git found nothing against, the two
    // nested since, and the branches of the two worktrees whose HEAD git no longer reads (no
    // worktree has them checked out to git); neither worktree of the branch checked out twice.
    QStringList safe;
    for (const WorkItem& row : board.safeToClear)
        safe.append(row.id);
    EXPECT_EQ(safe, (QStringList{item(scene.repository, "branch", QStringLiteral("garbage")),
                                 item(scene.repository, "branch", QStringLiteral("headless")),
                                 id(folder("clean")), id(folder("holding") + QStringLiteral("/held")),
                                 id(folder("nested") + QStringLiteral("/build/inner"))}));
    const BranchesScanner::Clearing cleared =
        scene.clear(scanner, QList<WorkItem>(board.safeToClear.begin(), board.safeToClear.end()));
    for (const DeletionOutcome& outcome : cleared.outcomes)
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder("clean")));
}

// A branch checked out in two worktrees (git worktree add -f): neither is offered, each card
// says why, and asked together the clearing moves neither folder nor the branch, as git would
// take the first folder and then refuse to delete the branch the second still has.
TEST_F(RefusedRowsTest, ABranchCheckedOutTwiceIsClearedFromNeitherWorktree) {
    scene.makeClone();
    const QString one = folder("one");
    const QString two = folder("two");
    git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("-b"), QStringLiteral("shared"), one});
    git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("-f"), QStringLiteral("--"), two, QStringLiteral("shared")});

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> rows = scene.review(scanner, {id(one), id(two)});
    ASSERT_EQ(rows.size(), 2);
    const BranchesBoard board = BranchesBoard::make(scanner.currentSnapshot(), {}, {}, scene.clock->now());
    const QString refusal =
        QStringLiteral("Its branch is also checked out in another worktree, so Git won't delete the branch. "
                       "Remove one of the two with git worktree remove first.");
    for (const WorkItem& row : rows) {
        SCOPED_TRACE(row.worktreePath->toStdString());
        EXPECT_EQ(laneOn(board, row.id), WorkLane::needsLook);
        EXPECT_EQ(BoardText::reason(row).value_or(BoardText::Reason{}).text, refusal);
        EXPECT_EQ(row.eligibility(), DeleteEligibility::blocked(refusal));
    }

    const QString worktreesBefore = scene.worktrees();
    const QString refsBefore = scene.refs();
    const PendingRemovals pending(scene.support + QStringLiteral("/pending-removals.json"));
    for (const WorkItem& row : rows) {
        const DeletionOutcome outcome = await(
            WorkDeleter::perform(*GitClient::find(), row, row.repositoryID, scene.clock->now(), pending));
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
        EXPECT_EQ(outcome.reason(), refusal);
        EXPECT_FALSE(outcome.record());
    }
    const BranchesScanner::Clearing clearing = scene.clear(scanner, rows);
    ASSERT_EQ(clearing.outcomes.size(), 2);
    for (const DeletionOutcome& outcome : clearing.outcomes) {
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::refused);
        EXPECT_EQ(outcome.reason(), refusal);
    }
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_TRUE(QFileInfo::exists(one + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(two + QStringLiteral("/a.txt")));
    EXPECT_TRUE(pending.entries().isEmpty());
}

// A worktree's place that holds a link leading nowhere, or that Tallix can't look at (a link to
// itself on the way), is no folder gone: neither is offered, and the clearing says what the card
// does rather than find at the move what the board did not.
TEST_F(RefusedRowsTest, APlaceThatIsNoFolderIsNotOfferedAsGone) {
    scene.makeClone();
    const QString linked = folder("linked");
    const QString loop = scene.root + QStringLiteral("/loop");
    const QString looped = loop + QStringLiteral("/wt");
    for (const QString& path : {linked, looped})
        git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                        QStringLiteral("--detach"), path});
    ASSERT_TRUE(QDir(linked).removeRecursively());
    ASSERT_TRUE(QFile::link(scene.root + QStringLiteral("/nowhere"), linked));
    ASSERT_TRUE(QDir(loop).removeRecursively());
    ASSERT_TRUE(QFile::link(loop, loop));

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> rows = scene.review(scanner, {id(linked), id(looped)});
    const BranchesBoard board = BranchesBoard::make(scanner.currentSnapshot(), {}, {}, scene.clock->now());
    const QString refusal = QStringLiteral(
        "Git doesn't take this folder for one of the repository's worktrees, so Tallix leaves it alone.");
    for (const WorkItem& row : rows) {
        SCOPED_TRACE(row.worktreePath->toStdString());
        EXPECT_EQ(laneOn(board, row.id), WorkLane::needsLook);
        EXPECT_EQ(BoardText::reason(row).value_or(BoardText::Reason{}).text,
                  QStringLiteral("Not checked: Git doesn't take this folder for this worktree"));
        EXPECT_EQ(row.eligibility(), DeleteEligibility::blocked(refusal));
    }
    const QString worktreesBefore = scene.worktrees();
    const BranchesScanner::Clearing clearing = scene.clear(scanner, rows);
    ASSERT_EQ(clearing.outcomes.size(), 2);
    for (const DeletionOutcome& outcome : clearing.outcomes)
        EXPECT_EQ(outcome.reason(), refusal);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
}

} // namespace
} // namespace tallix
