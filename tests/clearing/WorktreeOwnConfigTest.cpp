// Worktrees whose configs point git elsewhere, on real repositories: a linked worktree's own
// config naming another work tree, and a submodule's own config hiding work inside it. Every
// git that checks a worktree's files looks at the folder the row names, and the row counts
// what is there.
#include "clearing/ClearingScene.h"

#include "core/branches/BoardText.h"
#include "core/branches/BranchesBoard.h"
#include "core/git/clearing/WorkDeleter.h"
#include "support/GitReadsAgain.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tallix {
namespace {

using namespace test;

// Two worktrees at main, "dirty" with a changed and an untracked file, "clean" with none, whose
// configs name the main folder as their work tree; the main folder may hold a checked-out
// submodule whose own config names a program for each thing git could start there, a file in it
// looking changed to git. Neither worktree's files are read anywhere else: the dirty one is
// never offered and no clearing takes a file of it, the clean one is cleared and comes back as
// it was, and no program runs.
TEST(WorktreeOwnConfigTest, AWorktreeIsCheckedInItsOwnFolderWhateverItsConfigNames) {
    struct Case {
        const char* name;
        // Where the main folder is named as the work tree: each worktree's config.worktree,
        // else the repository's config.
        bool ownConfig;
        bool worktreeConfig; // extensions.worktreeConfig
        bool submodule;      // the main folder holds one
    };
    const QList<Case> cases = {
        {"each worktree's config.worktree", true, true, false},
        {"each worktree's config.worktree, a submodule in the main folder", true, true, true},
        // With worktreeConfig on, git reads a core.worktree there for every worktree.
        {"the repository's config, worktrees reading configs of their own", false, true, true},
        // Otherwise git takes none from there for a linked worktree.
        {"the repository's config", false, false, false},
    };
    const QStringList programs = {
        QStringLiteral("filter.evil.clean"),   QStringLiteral("filter.evil.smudge"),
        QStringLiteral("filter.evil.process"), QStringLiteral("core.fsmonitor"),
        QStringLiteral("diff.evil.command"),   QStringLiteral("diff.external"),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearingScene scene;
        scene.makeClone();
        const QString& app = scene.app;
        const auto marker = [&](const QString& key) { return scene.root + QStringLiteral("/ran-") + key; };
        const auto ran = [&] {
            QStringList found;
            for (const QString& key : programs)
                if (QFileInfo::exists(marker(key)))
                    found.append(key);
            return found;
        };
        if (c.submodule) {
            const QString source = scene.root + QStringLiteral("/sources/sub");
            makeRepository(source);
            commit(source, {{QStringLiteral(".gitattributes"), "* filter=evil diff=evil\n"}},
                   QStringLiteral("Attributes"));
            addSubmodule(app, source, QStringLiteral("sub"));
            scene.push(QStringLiteral("main"));
            for (const QString& key : programs)
                git(app + QStringLiteral("/sub"),
                    {QStringLiteral("config"), key, QStringLiteral("touch '%1' #").arg(marker(key))});
            makeGitReadAgain(app + QStringLiteral("/sub/a.txt"), scene.clock->now().addSecs(-1000));
        }
        const QString dirty = scene.root + QStringLiteral("/wt-dirty");
        const QString clean = scene.root + QStringLiteral("/wt-clean");
        for (const QString& folder : {dirty, clean})
            git(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                      QStringLiteral("-b"), QFileInfo(folder).fileName(), folder});
        if (c.worktreeConfig)
            git(app, args({"config", "extensions.worktreeConfig", "true"}));
        if (c.ownConfig) {
            for (const char* name : {"wt-dirty", "wt-clean"})
                git(app, {QStringLiteral("config"), QStringLiteral("-f"),
                          scene.repository + QStringLiteral("/worktrees/") + QLatin1String(name) +
                              QStringLiteral("/config.worktree"),
                          QStringLiteral("core.worktree"), app});
        } else {
            git(app, {QStringLiteral("config"), QStringLiteral("core.worktree"), app});
        }
        writeFile(dirty + QStringLiteral("/a.txt"), "a\nmine\n");
        writeFile(dirty + QStringLiteral("/notes.txt"), "mine\n");
        const QMap<QString, QByteArray> dirtyFiles = filesIn(dirty);
        const QMap<QString, QByteArray> cleanFiles = filesIn(clean);

        BranchesScanner scanner(scene.clearingEnvironment());
        scene.scan(scanner);
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        const BranchesBoard board = BranchesBoard::make(snapshot, {}, {}, scene.clock->now());
        const WorkItem* dirtyRow = row(snapshot, item(scene.repository, "worktree", dirty));
        const WorkItem* cleanRow = row(snapshot, item(scene.repository, "worktree", clean));
        ASSERT_NE(dirtyRow, nullptr);
        ASSERT_NE(cleanRow, nullptr);
        EXPECT_FALSE(offered(board, dirtyRow->id));
        EXPECT_EQ(dirtyRow->statusExplanation(), QStringLiteral("2 files aren't committed."));
        EXPECT_EQ(BoardText::reason(*dirtyRow).value_or(BoardText::Reason{}).text,
                  QStringLiteral("2 files not committed"));
        EXPECT_TRUE(offered(board, cleanRow->id)) << cleanRow->statusExplanation().toStdString();
        EXPECT_EQ(ran(), QStringList());

        // Pressed as though it had been offered clean: the re-check and the clearing's own
        // checks both find its files.
        WorkItem seenClean = *dirtyRow;
        seenClean.facts.changedFiles = 0;
        seenClean.facts.untrackedFiles = 0;
        scene.expectFilesFoundChanged(scanner, seenClean);
        EXPECT_EQ(filesIn(dirty), dirtyFiles);
        EXPECT_TRUE(scene.hasBranch(QStringLiteral("wt-dirty")));
        EXPECT_EQ(ran(), QStringList());

        const BranchesScanner::Clearing cleared = scene.clear(scanner, {*cleanRow});
        ASSERT_EQ(cleared.outcomes.size(), 1);
        ASSERT_EQ(cleared.outcomes.first().kind(), DeletionOutcome::Kind::deleted)
            << cleared.outcomes.first().reason().toStdString();
        EXPECT_FALSE(QFileInfo::exists(clean));
        const QList<DeletionRecord> deletions = scanner.currentSnapshot().deletions;
        ASSERT_EQ(deletions.size(), 1);
        EXPECT_EQ(await(scanner.undo(deletions.first())), RestoreOutcome::restored());
        EXPECT_EQ(filesIn(clean), cleanFiles);
        EXPECT_EQ(filesIn(dirty), dirtyFiles);
        EXPECT_EQ(ran(), QStringList());
    }
}

// A linked worktree with the main branch checked out, whose own config.worktree names the
// main folder as its work tree: its changed file is counted all the same.
TEST(WorktreeOwnConfigTest, AWorktreeOnTheMainBranchIsCheckedInItsOwnFolder) {
    ClearingScene scene;
    scene.makeClone();
    scene.checkout(QStringLiteral("other"), true);
    const QString folder = scene.root + QStringLiteral("/wt-main");
    git(scene.app, args({"worktree", "add", "-q"}) << folder << QStringLiteral("main"));
    git(scene.app, args({"config", "extensions.worktreeConfig", "true"}));
    git(scene.app, {QStringLiteral("config"), QStringLiteral("-f"),
                    scene.repository + QStringLiteral("/worktrees/wt-main/config.worktree"),
                    QStringLiteral("core.worktree"), scene.app});
    writeFile(folder + QStringLiteral("/a.txt"), "a\nmine\n");

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    const WorkItem* onMain = row(snapshot, item(scene.repository, "worktree", folder));
    ASSERT_NE(onMain, nullptr);
    EXPECT_TRUE(onMain->facts.isMainCopy);
    EXPECT_EQ(onMain->facts.changedFiles, 1);
}

// A worktree holding a submodule "sub" that holds one of its own, "deep", each checked out,
// where sub's own config or its .gitmodules hides the work in it: the row counts that work all
// the same, though the clearing refuses the worktree for its submodules anyway.
TEST(WorktreeOwnConfigTest, ASubmodulesOwnSettingsHideNoWorkFromTheRow) {
    ClearingScene scene;
    scene.makeClone();
    const QString inner = filteredSubmoduleSource(scene.root + QStringLiteral("/sources"));
    addSubmodule(scene.app, inner, QStringLiteral("sub"));
    scene.push(QStringLiteral("main"));
    struct Case {
        const char* name;
        std::function<void(const QString& sub)> hide; // the work, and what hides it
    };
    const QList<Case> cases = {
        {"untracked files off in its config",
         [](const QString& sub) {
             git(sub, args({"config", "status.showUntrackedFiles", "no"}));
             writeFile(sub + QStringLiteral("/new.txt"), "new\n");
         }},
        {"its submodule ignored in its config",
         [](const QString& sub) {
             git(sub, args({"config", "submodule.deep.ignore", "all"}));
             writeFile(sub + QStringLiteral("/deep/a.txt"), "changed\n");
         }},
        {"its submodule ignored in its .gitmodules",
         [](const QString& sub) {
             git(sub, args({"config", "-f", ".gitmodules", "submodule.deep.ignore", "all"}));
             git(sub, args({"commit", "-qam", "Ignore deep"}));
             git(sub + QStringLiteral("/.."), args({"commit", "-qam", "Ignoring"}));
             writeFile(sub + QStringLiteral("/deep/a.txt"), "changed\n");
         }},
    };
    QStringList ids;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString folder = scene.root + QStringLiteral("/held%1").arg(i);
        git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                        QStringLiteral("-b"), QStringLiteral("held%1").arg(i), folder});
        checkOutSubmodules(folder);
        cases[i].hide(folder + QStringLiteral("/sub"));
        ids.append(item(scene.repository, "worktree", folder));
    }

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const WorkItem* held = row(snapshot, ids[i]);
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(held->facts.holdsSubmodule);
        EXPECT_EQ(held->statusExplanation(), QStringLiteral("1 file isn't committed."));
    }
}

} // namespace
} // namespace tallix
