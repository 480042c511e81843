// A git operation stopped part-way, told from what a worktree's git folder holds, built by hand:
// the states real git leaves are in tests/clearing/OperationInProgressTest; here those it leaves
// only on the way (a sequence between two commits) and what no git writes (links).
#include "core/git/reading/GitOperation.h"

#include "GitTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace tallix {
namespace {

TEST(GitOperation, IsToldFromTheWorktreesGitFolder) {
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> make; // in the git folder
        std::optional<GitOperation> found;
    };
    const auto file = [](const char* name) {
        return [name](const QString& folder) { test::writeFile(folder + u'/' + QLatin1String(name), "x\n"); };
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
        {"a rebase", file("rebase-merge/done"), GitOperation::rebase},
        {"a rebase of the apply backend", file("rebase-apply/next"), GitOperation::rebase},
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

} // namespace
} // namespace tallix
