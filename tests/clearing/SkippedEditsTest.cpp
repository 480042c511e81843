// Files git is told to skip, on real repositories: git's status never shows an edit to one,
// and users set these bits on purpose to keep local edits to tracked files. The row counts the
// edit, the board never offers the worktree, and neither the re-check nor the clearing's own
// checks let it go; a sparse checkout, whose skipped files are simply not there, still is.
#include "clearing/ClearingScene.h"

#include "core/branches/BranchesBoard.h"
#include "core/branches/WorkCardText.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tallix {
namespace {

using namespace test;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray gitStatusOf(const QString& folder) {
    return git(folder, args({"status", "--porcelain"}));
}

TEST(SkippedEditsTest, AnEditGitIsToldToSkipIsNeverClearedAsSafe) {
    struct Case {
        const char* name;
        std::function<void(const QString& app)> beforeAdd;
        std::function<void(const QString& worktree)> skip; // then a.txt is edited
    };
    const auto none = [](const QString&) {};
    const QList<Case> cases = {
        {"assume-unchanged", none,
         [](const QString& worktree) {
             git(worktree, args({"update-index", "--assume-unchanged", "a.txt"}));
         }},
        {"skip-worktree", none,
         [](const QString& worktree) { git(worktree, args({"update-index", "--skip-worktree", "a.txt"})); }},
        {"core.ignoreStat set before the worktree was made",
         [](const QString& app) { git(app, args({"config", "core.ignoreStat", "true"})); }, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearingScene scene;
        scene.makeClone();
        const QString folder = scene.root + QStringLiteral("/wt");
        c.beforeAdd(scene.app);
        git(scene.app, args({"worktree", "add", "-q", "-b", "kept"}) << folder);
        c.skip(folder);
        writeFile(folder + QStringLiteral("/a.txt"), "a\nmine\n");
        ASSERT_EQ(gitStatusOf(folder), QByteArray()); // git itself shows nothing
        const QMap<QString, QByteArray> files = filesIn(folder);

        BranchesScanner scanner(scene.clearingEnvironment());
        scene.scan(scanner);
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        const WorkItem* kept = row(snapshot, item(scene.repository, "worktree", folder));
        ASSERT_NE(kept, nullptr);
        EXPECT_FALSE(offered(BranchesBoard::make(snapshot, {}, {}, scene.clock->now()), kept->id));
        EXPECT_EQ(kept->statusExplanation(), QStringLiteral("1 file isn't committed."));

        // Pressed as though it had been offered clean.
        WorkItem seenClean = *kept;
        seenClean.facts.changedFiles = 0;
        scene.expectFilesFoundChanged(scanner, seenClean);
        EXPECT_EQ(filesIn(folder), files);
        EXPECT_TRUE(scene.hasBranch(QStringLiteral("kept")));
    }
}

// git status in such a folder says nothing is changed: the row's details name each file that
// differs, and which of git's bits hides it. A linked worktree on the main branch is never
// cleared, but counts them too.
TEST(SkippedEditsTest, AHiddenEditIsNamedWithTheBitThatHidesIt) {
    ClearingScene scene;
    scene.makeClone();
    commit(scene.app, {{QStringLiteral("settings.json"), "{}\n"}, {QStringLiteral("z.txt"), "z\n"}},
           QStringLiteral("Settings"));
    scene.push(QStringLiteral("main"));
    const QString folder = scene.root + QStringLiteral("/wt");
    git(scene.app, args({"worktree", "add", "-q", "-b", "kept"}) << folder);
    git(folder, args({"update-index", "--skip-worktree", "settings.json"}));
    git(folder, args({"update-index", "--assume-unchanged", "a.txt", "z.txt"}));
    writeFile(folder + QStringLiteral("/settings.json"), "{\"mine\": 1}\n");
    writeFile(folder + QStringLiteral("/a.txt"), "a\nmine\n");
    // The main branch checked out in a linked worktree, the main checkout on another.
    scene.checkout(QStringLiteral("elsewhere"), true);
    const QString onMain = scene.root + QStringLiteral("/on-main");
    scene.addWorktree(onMain, QStringLiteral("main"));
    git(onMain, args({"update-index", "--skip-worktree", "settings.json"}));
    writeFile(onMain + QStringLiteral("/settings.json"), "{\"mine\": 2}\n");
    ASSERT_EQ(gitStatusOf(folder), QByteArray());
    ASSERT_EQ(gitStatusOf(onMain), QByteArray());

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    const WorkItem* kept = row(snapshot, item(scene.repository, "worktree", folder));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->facts.changedFiles, 2);
    EXPECT_EQ(WorkCardText::explanation(*kept).hiddenEdits,
              QStringLiteral("Changed, but Git is told not to look at them, so git status doesn't show them: "
                             "a.txt (assume-unchanged), settings.json (skip-worktree)."));

    const WorkItem* main = row(snapshot, item(scene.repository, "worktree", onMain));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->status(), WorkStatus::mainCopy);
    EXPECT_EQ(main->facts.changedFiles, 1);
    EXPECT_EQ(main->workSummary(), QStringLiteral("No commits of its own, 1 changed file"));
    EXPECT_EQ(WorkCardText::explanation(*main).hiddenEdits,
              QStringLiteral("Changed, but Git is told not to look at it, so git status doesn't show it: "
                             "settings.json (skip-worktree)."));
}

// Git converts some files on the way out and back in (line endings, ident): such a file as
// checked out holds other bytes than its object, and is still untouched. A filter is a program
// Tallix never runs, and an encoding a conversion it doesn't make, so a file under one can't be
// told: it keeps its worktree, and its card says Tallix can't compare it, not that it changed.
TEST(SkippedEditsTest, AnUntouchedFileGitConvertsIsNoEdit) {
    struct Case {
        const char* name;
        QByteArray attributes;
        QByteArray committed;
        QStringList config; // of the repository, before the worktree is made
        bool offered;       // untouched
    };
    const QList<Case> cases = {
        {"text=auto, core.autocrlf on", "* text=auto\n", "one\ntwo\n", args({"core.autocrlf", "true"}), true},
        {"core.autocrlf on alone", "", "one\ntwo\n", args({"core.autocrlf", "true"}), true},
        {"eol=crlf", "*.txt eol=crlf\n", "one\ntwo\n", {}, true},
        {"ident", "*.txt ident\n", "$Id$\none\n", {}, true},
        {"a filter", "local.txt filter=upper\n", "one\n", args({"filter.upper.smudge", "tr a-z A-Z"}), false},
        {"an encoding", "local.txt working-tree-encoding=UTF-16\n", "one\n", {}, false},
    };
    for (const Case& c : cases) {
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (edited ? ", edited" : ", untouched"));
            ClearingScene scene;
            scene.makeClone();
            QList<std::pair<QString, QByteArray>> files{{QStringLiteral("local.txt"), c.committed}};
            if (!c.attributes.isEmpty())
                files.append({QStringLiteral(".gitattributes"), c.attributes});
            commit(scene.app, files, QStringLiteral("Local settings"));
            scene.push(QStringLiteral("main"));
            if (!c.config.isEmpty())
                git(scene.app, args({"config"}) << c.config);
            const QString folder = scene.root + QStringLiteral("/wt");
            git(scene.app, args({"worktree", "add", "-q", "-b", "kept"}) << folder);
            git(folder, args({"update-index", "--skip-worktree", "local.txt"}));
            const QString path = folder + QStringLiteral("/local.txt");
            const QByteArray checkedOut = readFile(path);
            ASSERT_NE(checkedOut, c.committed); // git converted it
            if (edited)
                writeFile(path, checkedOut + "mine\r\n");
            ASSERT_EQ(gitStatusOf(folder), QByteArray());

            BranchesScanner scanner(scene.clearingEnvironment());
            scene.scan(scanner);
            const BranchesSnapshot snapshot = scanner.currentSnapshot();
            const WorkItem* kept = row(snapshot, item(scene.repository, "worktree", folder));
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(offered(BranchesBoard::make(snapshot, {}, {}, scene.clock->now()), kept->id),
                      c.offered && !edited)
                << kept->statusExplanation().toStdString();
            if (edited || !c.offered)
                EXPECT_EQ(kept->statusExplanation(), QStringLiteral("1 file isn't committed."));
            const std::optional<QString> named = WorkCardText::explanation(*kept).hiddenEdits;
            if (!c.offered)
                EXPECT_EQ(named,
                          QStringLiteral("Git is told not to look at it, and Tallix can't compare it with "
                                         "what Git has, so it counts as changed: local.txt "
                                         "(skip-worktree)."));
            else if (edited)
                EXPECT_EQ(named, QStringLiteral("Changed, but Git is told not to look at it, so git status "
                                                "doesn't show it: local.txt (skip-worktree)."));
            else
                EXPECT_EQ(named, std::nullopt);
        }
    }
}

// Merged work checked out sparsely: its skipped files are not in the folder, and one it has,
// skipped and as committed, is no change either. A sparse index keeps whole folders as one
// entry, whose submodules only their trees hold: that one can't be told and stays.
TEST(SkippedEditsTest, ASparseCheckoutOfCleanMergedWorkIsStillOffered) {
    struct Case {
        const char* name;
        QStringList init;
        bool offered;
    };
    const QList<Case> cases = {
        {"cone", args({"sparse-checkout", "init", "--cone"}), true},
        {"sparse index", args({"sparse-checkout", "init", "--cone", "--sparse-index"}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearingScene scene;
        scene.makeClone();
        commit(scene.app,
               {{QStringLiteral("docs/guide.txt"), "guide\n"}, {QStringLiteral("src/main.c"), "int x;\n"}},
               QStringLiteral("Sources"));
        scene.push(QStringLiteral("main"));
        const QString folder = scene.root + QStringLiteral("/wt");
        git(scene.app, args({"worktree", "add", "-q", "-b", "sparse"}) << folder);
        git(folder, c.init);
        git(folder, args({"sparse-checkout", "set", "src"}));
        git(folder, args({"update-index", "--assume-unchanged", "a.txt"}));
        ASSERT_FALSE(QFileInfo::exists(folder + QStringLiteral("/docs/guide.txt")));
        ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/a.txt")));

        BranchesScanner scanner(scene.clearingEnvironment());
        scene.scan(scanner);
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        const WorkItem* sparse = row(snapshot, item(scene.repository, "worktree", folder));
        ASSERT_NE(sparse, nullptr);
        EXPECT_EQ(offered(BranchesBoard::make(snapshot, {}, {}, scene.clock->now()), sparse->id), c.offered)
            << sparse->statusExplanation().toStdString();
        const BranchesScanner::Clearing cleared = scene.clear(scanner, {*sparse});
        ASSERT_EQ(cleared.outcomes.size(), 1);
        EXPECT_EQ(cleared.outcomes.first().kind(),
                  c.offered ? DeletionOutcome::Kind::deleted : DeletionOutcome::Kind::refused)
            << cleared.outcomes.first().reason().toStdString();
        EXPECT_EQ(QFileInfo::exists(folder), !c.offered);
        if (!c.offered)
            EXPECT_TRUE(cleared.outcomes.first().reason().contains(u"lists whole folders"))
                << cleared.outcomes.first().reason().toStdString();
    }
}

} // namespace
} // namespace tallix
