// A git operation stopped part-way, told from what a worktree's git folder holds, built by hand:
// the states real git leaves are in tests/clearing/OperationInProgressTest; here those it leaves
// only on the way (a sequence between two commits) and what no git writes (links).
#include "core/git/reading/GitOperation.h"
#include "support/HangGuard.h"

#include "GitTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace tallix {
namespace {

TEST(GitOperation, IsToldFromTheWorktreesGitFolder) {
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> make; // in the git folder
        std::optional<GitOperation> found;
    };
    const auto file = [](const char* name, const char* also = nullptr) {
        return [name, also](const QString& folder) {
            test::writeFile(folder + u'/' + QLatin1String(name), "x\n");
            if (also)
                test::writeFile(folder + u'/' + QLatin1String(also), "refs/heads/feature\n");
        };
    };
    const auto link = [](const char* name, QString target) {
        return [name, target](const QString& folder) {
            ASSERT_TRUE(QFile::link(target, folder + u'/' + QLatin1String(name)));
        };
    };
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    test::writeFile(elsewhere + QStringLiteral("/applying"), "");
    const QList<Case> cases = {
        {"nothing under way", [](const QString&) {}, std::nullopt},
        {"a rebase", file("rebase-merge/done", "rebase-merge/head-name"), GitOperation::rebase},
        {"a rebase of the apply backend", file("rebase-apply/next", "rebase-apply/head-name"),
         GitOperation::rebase},
        // A git that died before writing its head-name: neither --continue nor --abort can end it.
        {"a rebase without its head-name", file("rebase-merge/done"), GitOperation::rebaseLeft},
        {"the apply backend without its head-name", file("rebase-apply/next"), GitOperation::rebaseLeft},
        {"git am", file("rebase-apply/applying"), GitOperation::am},
        // What a link leads to is not read: counted, as the name is there.
        {"rebase-apply a link", link("rebase-apply", elsewhere), GitOperation::rebase},
        {"a merge", file("MERGE_HEAD"), GitOperation::merge},
        {"MERGE_HEAD a link leading nowhere", link("MERGE_HEAD", dir.filePath(QStringLiteral("none"))),
         GitOperation::merge},
        {"a cherry-pick", file("CHERRY_PICK_HEAD"), GitOperation::cherryPick},
        {"a revert", file("REVERT_HEAD"), GitOperation::revert},
        // Several commits picked, one committed by hand and the rest not yet picked.
        {"a sequence between two commits", file("sequencer/todo"), GitOperation::sequence},
        {"a bisect", file("BISECT_LOG"), GitOperation::bisect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        c.make(folder);
        EXPECT_EQ(GitOperations::inProgress(folder), c.found);
    }

    // A git folder Tallix can't look into can't tell.
    const QString linked = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("a merge")), linked));
    EXPECT_EQ(GitOperations::inProgress(linked), GitOperation::cannotTell);
    EXPECT_EQ(GitOperations::inProgress(dir.filePath(QStringLiteral("gone"))), GitOperation::cannotTell);
}

// A repository with a linked worktree, detached, and git's folder of that worktree (its record).
struct LinkedWorktree {
    QTemporaryDir dir;
    QString app = dir.filePath(QStringLiteral("app"));
    QString repository = app + QStringLiteral("/.git");
    QString folder = dir.filePath(QStringLiteral("wt"));
    QString record = repository + QStringLiteral("/worktrees/wt");

    LinkedWorktree() {
        test::isolateGit();
        test::makeRepository(app);
        test::git(app, test::args({"worktree", "add", "-q", "--detach"}) << folder);
    }
};

// What holds a branch from git's own deletion, built by hand in a linked worktree's git folder,
// the main checkout's or a record git skips, each case put to git itself as well.
TEST(GitOperation, HoldsTheBranchesGitWontDelete) {
    const LinkedWorktree scene;
    const QString& app = scene.app;
    const QString& repository = scene.repository;
    const QString& folder = scene.folder;
    const QString& record = scene.record;
    test::git(app, test::args({"branch", "feature"}));
    const QByteArray tip = test::git(app, test::args({"rev-parse", "HEAD"})).trimmed();
    const QByteArray updates = "refs/heads/feature\n" + tip + '\n' + tip + '\n';
    enum class In { record, mainCheckout, recordWithoutGitdir };
    struct Case {
        const char* name;
        In in;
        QList<std::pair<const char*, QByteArray>> files; // in that git folder
        std::optional<GitOperation> holds;               // feature
    };
    const QByteArray headName = "refs/heads/feature\n";
    const QList<Case> cases = {
        {"a rebase's head-name", In::record, {{"rebase-merge/head-name", headName}}, GitOperation::rebase},
        {"one without refs/heads/",
         In::record,
         {{"rebase-merge/head-name", "feature"}},
         GitOperation::rebase},
        {"line feeds after it",
         In::record,
         {{"rebase-merge/head-name", headName + "\n\n"}},
         GitOperation::rebase},
        {"a carriage return, part of the name",
         In::record,
         {{"rebase-merge/head-name", "refs/heads/feature\r\n"}},
         std::nullopt},
        {"a detached HEAD", In::record, {{"rebase-merge/head-name", "detached HEAD\n"}}, std::nullopt},
        {"another branch", In::record, {{"rebase-merge/head-name", "refs/heads/feature-2\n"}}, std::nullopt},
        {"the apply backend", In::record, {{"rebase-apply/head-name", headName}}, GitOperation::rebase},
        {"git am",
         In::record,
         {{"rebase-apply/applying", ""}, {"rebase-apply/head-name", headName}},
         std::nullopt},
        {"rebase-apply, looked at before rebase-merge",
         In::record,
         {{"rebase-apply/next", "1\n"}, {"rebase-merge/head-name", headName}},
         std::nullopt},
        {"a rebase updating it", In::record, {{"rebase-merge/update-refs", updates}}, GitOperation::rebase},
        {"update-refs in CRLF lines",
         In::record,
         {{"rebase-merge/update-refs", QByteArray(updates).replace("\n", "\r\n")}},
         GitOperation::rebase},
        {"update-refs cut short",
         In::record,
         {{"rebase-merge/update-refs", updates.chopped(41)}},
         std::nullopt},
        {"update-refs naming it without refs/heads/",
         In::record,
         {{"rebase-merge/update-refs", updates.mid(qsizetype(sizeof "refs/heads/") - 1)}},
         std::nullopt},
        {"a bisect started from it",
         In::record,
         {{"BISECT_LOG", ""}, {"BISECT_START", "feature\n"}},
         GitOperation::bisect},
        {"named twice, by a rebase and a bisect",
         In::record,
         {{"rebase-merge/head-name", headName}, {"BISECT_LOG", ""}, {"BISECT_START", "feature\n"}},
         GitOperation::rebase},
        {"BISECT_START without BISECT_LOG", In::record, {{"BISECT_START", "feature\n"}}, std::nullopt},
        {"a rebase in the main checkout",
         In::mainCheckout,
         {{"rebase-merge/head-name", headName}},
         GitOperation::rebase},
        {"a record without gitdir",
         In::recordWithoutGitdir,
         {{"rebase-merge/head-name", headName}},
         std::nullopt},
    };
    const QString stray = repository + QStringLiteral("/worktrees/stray");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString gitFolder = c.in == In::record ? record : c.in == In::mainCheckout ? repository : stray;
        for (const auto& [name, bytes] : c.files)
            test::writeFile(gitFolder + u'/' + QLatin1String(name), bytes);

        const BranchHolds holds = GitOperations::branchesHeld(repository);
        const std::optional<BranchHold> held = holds.of(QStringLiteral("feature"));
        EXPECT_EQ(holds.of(QStringLiteral("unnamed")), std::nullopt);
        EXPECT_EQ(held ? std::optional(held->operation) : std::nullopt, c.holds);
        if (held) {
            EXPECT_EQ(held->branch, QStringLiteral("feature"));
            EXPECT_EQ(held->worktree, c.in == In::record
                                          ? std::optional(QFileInfo(folder).canonicalFilePath())
                                          : std::nullopt);
        }
        QProcess deletion;
        deletion.setWorkingDirectory(app);
        deletion.start(QStringLiteral("git"), test::args({"branch", "-q", "-D", "feature"}));
        ASSERT_TRUE(deletion.waitForFinished(test::hangGuardMs));
        const bool deleted = deletion.exitStatus() == QProcess::NormalExit && deletion.exitCode() == 0;
        EXPECT_EQ(deleted, !c.holds) << "git's own deletion";
        if (deleted)
            test::git(app, test::args({"branch", "feature"}));

        for (const QString& made : {record, repository})
            for (const char* name : {"rebase-merge", "rebase-apply", "BISECT_LOG", "BISECT_START"}) {
                QDir(made + u'/' + QLatin1String(name)).removeRecursively();
                QFile::remove(made + u'/' + QLatin1String(name));
            }
        QDir(stray).removeRecursively();
    }
}

// A rebase or bisect that names a symbolic ref holds each branch git reaches through it, as a
// rebase that ends writes through the name it began from.
TEST(GitOperation, AHoldOfAnAliasHoldsTheBranchesItLeadsTo) {
    const LinkedWorktree scene;
    test::git(scene.app, test::args({"branch", "feature"}));
    test::git(scene.app, test::args({"symbolic-ref", "refs/heads/old", "refs/heads/feature"}));
    test::git(scene.app, test::args({"symbolic-ref", "refs/heads/older", "refs/heads/old"}));
    struct Case {
        const char* name;
        const char* file;
        QByteArray names;
        GitOperation holds;
    };
    for (const Case& c :
         {Case{"a rebase of an alias", "rebase-merge/head-name", "refs/heads/old\n", GitOperation::rebase},
          Case{"a chain of two", "rebase-merge/head-name", "refs/heads/older\n", GitOperation::rebase},
          Case{"a bisect started from one", "BISECT_START", "old\n", GitOperation::bisect}}) {
        SCOPED_TRACE(c.name);
        test::writeFile(scene.record + u'/' + QLatin1String(c.file), c.names);
        if (c.holds == GitOperation::bisect)
            test::writeFile(scene.record + QStringLiteral("/BISECT_LOG"), "");
        const BranchHolds holds = GitOperations::branchesHeld(scene.repository);
        for (const char* branch : {"feature", "old"}) {
            const std::optional<BranchHold> held = holds.of(QString::fromLatin1(branch));
            ASSERT_TRUE(held) << branch;
            EXPECT_EQ(held->operation, c.holds);
            EXPECT_EQ(held->branch, QString::fromLatin1(branch));
        }
        EXPECT_EQ(holds.of(QStringLiteral("main")), std::nullopt);
        QDir(scene.record + QStringLiteral("/rebase-merge")).removeRecursively();
        QFile::remove(scene.record + QStringLiteral("/BISECT_START"));
        QFile::remove(scene.record + QStringLiteral("/BISECT_LOG"));
    }
}

// Where a hold can't be read as git reads it (git follows links), it holds every branch, named
// by the worktree it is in.
TEST(GitOperation, AHoldTallixCantReadHoldsEveryBranch) {
    const LinkedWorktree scene;
    const QString& repository = scene.repository;
    const QString& record = scene.record;
    // As the record names it.
    const QString worktree = QFileInfo(scene.folder).canonicalFilePath();
    const QString elsewhere = scene.dir.filePath(QStringLiteral("elsewhere"));
    test::writeFile(elsewhere + QStringLiteral("/head-name"), "refs/heads/other\n");
    const auto link = [&](const QString& target, const QString& at) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(at).path()));
        ASSERT_TRUE(QFile::link(target, at));
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        QString worktree;
    };
    const QList<Case> cases = {
        {"rebase-merge a link", [&] { link(elsewhere, record + QStringLiteral("/rebase-merge")); }, worktree},
        {"rebase-apply a link", [&] { link(elsewhere, record + QStringLiteral("/rebase-apply")); }, worktree},
        {"head-name a link",
         [&] {
             link(elsewhere + QStringLiteral("/head-name"),
                  record + QStringLiteral("/rebase-merge/head-name"));
         },
         worktree},
        {"BISECT_START a link",
         [&] {
             test::writeFile(record + QStringLiteral("/BISECT_LOG"), "");
             link(elsewhere + QStringLiteral("/head-name"), record + QStringLiteral("/BISECT_START"));
         },
         worktree},
        {"a head-name past its bound",
         [&] {
             test::writeFile(record + QStringLiteral("/rebase-merge/head-name"),
                             "refs/heads/" + QByteArray(64 * 1024, 'x'));
         },
         worktree},
        // Read, it would never end.
        {"a FIFO at head-name",
         [&] {
             ASSERT_TRUE(QDir().mkpath(record + QStringLiteral("/rebase-merge")));
             ASSERT_EQ(
                 ::mkfifo(QFile::encodeName(record + QStringLiteral("/rebase-merge/head-name")).constData(),
                          0600),
                 0);
         },
         worktree},
        {"a record that is a link", [&] { link(record, repository + QStringLiteral("/worktrees/linked")); },
         repository + QStringLiteral("/worktrees/linked")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const std::optional<BranchHold> held =
            GitOperations::branchesHeld(repository).of(QStringLiteral("any"));
        ASSERT_TRUE(held.has_value());
        EXPECT_EQ(held->branch, std::nullopt);
        EXPECT_EQ(held->worktree, c.worktree);
        for (const char* name : {"rebase-merge", "rebase-apply", "BISECT_LOG", "BISECT_START"}) {
            QFile::remove(record + u'/' + QLatin1String(name));
            QDir(record + u'/' + QLatin1String(name)).removeRecursively();
        }
        QFile::remove(repository + QStringLiteral("/worktrees/linked"));
        EXPECT_EQ(GitOperations::branchesHeld(repository).of(QStringLiteral("any")), std::nullopt);
    }
}

} // namespace
} // namespace tallix
