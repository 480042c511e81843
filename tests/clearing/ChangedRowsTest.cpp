// Rows changed between the scan the user reviewed and the click, on real repositories: the
// clearing refuses each with a sentence of its own that says what changed, and WorkDeleter's
// checks before the move say the same where they see the change.
#include "clearing/ClearingScene.h"

#include "core/git/clearing/WorkDeleter.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

namespace tallix {
namespace {

using namespace test;

TEST(ChangedRowsTest, EachChangeSinceTheReviewIsSaidInWordsOfItsOwn) {
    ClearingScene scene;
    scene.makeClone();
    const QString& app = scene.app;
    const QString first = headOf(app);
    const QString base = commit(app, {{QStringLiteral(".gitignore"), ".env\n"}}, QStringLiteral("Ignore"));
    scene.push(QStringLiteral("main"));
    const auto folder = [&scene](const char* name) { return scene.root + QStringLiteral("/wt-") + name; };
    const auto run = [&app](std::initializer_list<QString> words) { git(app, QStringList(words)); };
    const QString again = QStringLiteral(" Check it again.");

    struct Case {
        const char* name;
        bool worktree;               // a worktree of a new branch at main, else only the branch
        std::function<void()> setUp; // before the scan
        std::function<void()> change;
        QString refusal;
        bool deleterToo = false; // WorkDeleter, given the reviewed row, refuses alike before anything moves
        bool elsewhere = false;  // only the branch, in a repository of its own beside app
    };
    const QString other = scene.root + QStringLiteral("/other");
    const QList<Case> cases = {
        {"ahead",
         false,
         {},
         [&] {
             const QString next = QString::fromUtf8(
                 git(app, {QStringLiteral("commit-tree"), base + QStringLiteral("^{tree}"),
                           QStringLiteral("-p"), base, QStringLiteral("-m"), QStringLiteral("Next")})
                     .trimmed());
             run({QStringLiteral("update-ref"), QStringLiteral("refs/heads/ahead"), next});
         },
         QStringLiteral("It has new commits since you reviewed it.") + again},
        {"back",
         false,
         {},
         [&] { run({QStringLiteral("update-ref"), QStringLiteral("refs/heads/back"), first}); },
         QStringLiteral("It points at another commit now.") + again},
        {"deleted",
         false,
         {},
         [&] {
             run({QStringLiteral("branch"), QStringLiteral("-q"), QStringLiteral("-D"),
                  QStringLiteral("deleted")});
         },
         QStringLiteral("Git no longer lists it as a branch.") + again},
        {"taken",
         false,
         {},
         [&] {
             run({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), folder("taken"),
                  QStringLiteral("taken")});
         },
         QStringLiteral("It's checked out in a worktree now.") + again},
        {"landing", false,
         [&] {
             // Its own commit, pushed and not on main: main takes it in after the review.
             const QString own = QString::fromUtf8(
                 git(app, {QStringLiteral("commit-tree"), base + QStringLiteral("^{tree}"),
                           QStringLiteral("-p"), base, QStringLiteral("-m"), QStringLiteral("Landing")})
                     .trimmed());
             run({QStringLiteral("update-ref"), QStringLiteral("refs/heads/landing"), own});
             scene.push(QStringLiteral("landing"));
         },
         [&] {
             run({QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                  QStringLiteral("-m"), QStringLiteral("Merge landing"), QStringLiteral("landing")});
             scene.push(QStringLiteral("main"));
         },
         QStringLiteral("How its commits stand against the main branch changed since you reviewed it.") +
             again},
        {"pruned",
         true,
         {},
         [&] {
             run({QStringLiteral("worktree"), QStringLiteral("remove"), QStringLiteral("--"),
                  folder("pruned")});
         },
         QStringLiteral("Git no longer lists it as a worktree, so it was left alone.")},
        {"switched",
         true,
         {},
         [&] {
             git(folder("switched"),
                 {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach"), first});
         },
         QStringLiteral("What is checked out in it changed since you reviewed it.") + again},
        // At the commit reviewed: the clearing would take a folder on a branch nobody reviewed.
        {"renamed",
         true,
         {},
         [&] {
             git(folder("renamed"), {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"),
                                     QStringLiteral("another")});
         },
         QStringLiteral("Another branch is checked out in it now.") + again,
         true},
        {"forgotten",
         false,
         {},
         [&] { ASSERT_TRUE(QDir(other).removeRecursively()); },
         QStringLiteral("Tallix no longer finds its repository.") + again,
         false,
         true},
        {"edited",
         true,
         {},
         [&] { writeFile(folder("edited") + QStringLiteral("/notes.txt"), "mine\n"); },
         QStringLiteral("Files in it changed since you reviewed it.") + again,
         true},
        {"ignored",
         true,
         {},
         [&] { writeFile(folder("ignored") + QStringLiteral("/.env"), "TOKEN=secret\n"); },
         QStringLiteral("It has new ignored files since you reviewed it.") + again},
        // Rewritten as long as it was: git's status lists it as before.
        {"rewritten", true, [&] { writeFile(folder("rewritten") + QStringLiteral("/.env"), "TOKEN=1\n"); },
         [&] { writeFile(folder("rewritten") + QStringLiteral("/.env"), "TOKEN=2\n"); },
         QStringLiteral("Ignored files in it changed since you reviewed it.") + again, true},
        {"vanished",
         true,
         {},
         [&] { ASSERT_TRUE(QDir(folder("vanished")).removeRecursively()); },
         QStringLiteral("Its folder is gone now.") + again},
        {"returned", true, [&] { ASSERT_TRUE(QDir(folder("returned")).removeRecursively()); },
         [&] { ASSERT_TRUE(QDir().mkpath(folder("returned"))); },
         QStringLiteral("Something is at %1 again, so it was left alone.").arg(folder("returned")), true},
        {"filed", true, [&] { ASSERT_TRUE(QDir(folder("filed")).removeRecursively()); },
         [&] { writeFile(folder("filed"), "a file\n"); },
         QStringLiteral("Something other than a folder is at %1 now, so it was left alone.")
             .arg(folder("filed")),
         true},
    };

    QStringList ids;
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        if (c.elsewhere) {
            makeRepository(other);
            git(other, {QStringLiteral("branch"), name});
            scene.added.append(other);
            ids.append(item(other + QStringLiteral("/.git"), "branch", name));
        } else if (c.worktree) {
            run({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                 QStringLiteral("-b"), name, folder(c.name)});
            ids.append(item(scene.repository, "worktree", folder(c.name)));
        } else {
            run({QStringLiteral("branch"), name});
            ids.append(item(scene.repository, "branch", name));
        }
        if (c.setUp)
            c.setUp();
    }
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, ids);
    ASSERT_EQ(reviewed.size(), cases.size());
    for (const WorkItem& row : reviewed)
        ASSERT_EQ(row.eligibility(), DeleteEligibility::eligible()) << row.id.toStdString();
    for (const Case& c : cases)
        c.change();
    const QString worktreesBefore = scene.worktrees();
    const QString refsBefore = scene.refs();

    const PendingRemovals pending(scene.support + QStringLiteral("/pending-removals.json"));
    for (qsizetype i = 0; i < cases.size(); ++i) {
        if (!cases[i].deleterToo)
            continue;
        const WorkItem& row = reviewed[i];
        const DeletionOutcome outcome = await(
            WorkDeleter::perform(*GitClient::find(), row, row.repositoryID, scene.clock->now(), pending));
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed) << cases[i].name;
        EXPECT_EQ(outcome.reason(), cases[i].refusal) << cases[i].name;
        EXPECT_FALSE(outcome.record()) << cases[i].name;
    }
    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), cases.size());
    QSet<QString> sentences;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(clearing.outcomes[i].kind(), DeletionOutcome::Kind::refused) << cases[i].name;
        EXPECT_EQ(clearing.outcomes[i].reason(), cases[i].refusal) << cases[i].name;
        sentences.insert(clearing.outcomes[i].reason());
    }
    EXPECT_EQ(sentences.size(), cases.size());
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_TRUE(pending.entries().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder("edited") + QStringLiteral("/notes.txt")));
    EXPECT_TRUE(QFileInfo::exists(folder("ignored") + QStringLiteral("/.env")));
}

} // namespace
} // namespace tallix
