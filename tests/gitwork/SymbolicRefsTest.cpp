// Branches kept as links: the links git takes for symbolic refs are found wherever they lie under
// refs/heads, and nothing else is (a link to a file or folder, what a link to a folder holds).
#include "core/git/reading/SymbolicRefs.h"

#include "git/GitTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace tallix {
namespace {

using namespace test;

TEST(SymbolicRefsTest, LinksAreTheOnesGitTakesForSymbolicRefs) {
    isolateGit();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString repo = dir.path() + QStringLiteral("/r");
    makeRepository(repo);
    const QString common = repo + QStringLiteral("/.git");
    const QString heads = common + QStringLiteral("/refs/heads/");
    EXPECT_EQ(SymbolicRefs::links(common), QList<SymbolicRefs::Link>());

    git(repo, {"-c", "core.preferSymlinkRefs=true", "symbolic-ref", "refs/heads/master", "refs/heads/main"});
    git(repo, {"-c", "core.preferSymlinkRefs=true", "symbolic-ref", "refs/heads/old/deep/main",
               "refs/heads/master"});
    git(repo, {"-c", "core.preferSymlinkRefs=true", "symbolic-ref", "refs/heads/gone", "refs/heads/none"});
    // Links git reads through as files, and a folder elsewhere holding a link of its own.
    ASSERT_TRUE(QFile::link(QStringLiteral("main"), heads + QStringLiteral("file")));
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(QStringLiteral("refs/heads/main"), elsewhere + QStringLiteral("/inside")));
    ASSERT_TRUE(QFile::link(elsewhere, heads + QStringLiteral("folder")));
    ASSERT_TRUE(QFile::link(QStringLiteral("refs/heads/../../HEAD"), heads + QStringLiteral("out")));

    std::optional<QList<SymbolicRefs::Link>> links = SymbolicRefs::links(common);
    ASSERT_TRUE(links);
    std::sort(links->begin(), links->end(),
              [](const SymbolicRefs::Link& a, const SymbolicRefs::Link& b) { return a.branch < b.branch; });
    EXPECT_EQ(*links, (QList<SymbolicRefs::Link>{
                          {QStringLiteral("gone"), QStringLiteral("refs/heads/none")},
                          {QStringLiteral("master"), QStringLiteral("refs/heads/main")},
                          {QStringLiteral("old/deep/main"), QStringLiteral("refs/heads/master")}}));
    // As git follows them.
    EXPECT_EQ(
        SymbolicRefs::branchesAlong(common, QStringLiteral("refs/heads/old/deep/main")),
        (QStringList{QStringLiteral("old/deep/main"), QStringLiteral("master"), QStringLiteral("main")}));
}

} // namespace
} // namespace tallix
