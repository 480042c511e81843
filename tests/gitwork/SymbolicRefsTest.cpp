// Branches kept as links: the links git takes for symbolic refs are found wherever they lie under
// refs/heads, and nothing else is (a link to a file or folder, what a link to a folder holds).
#include "core/git/reading/SymbolicRefs.h"

#include "git/GitTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <variant>

#include <unistd.h>

namespace tallix {
namespace {

using namespace test;

using Found = std::variant<QList<SymbolicRefs::Link>, SymbolicRefs::Unread>;

TEST(SymbolicRefsTest, LinksAreTheOnesGitTakesForSymbolicRefs) {
    isolateGit();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString repo = dir.path() + QStringLiteral("/r");
    makeRepository(repo);
    const QString common = repo + QStringLiteral("/.git");
    const QString heads = common + QStringLiteral("/refs/heads/");
    EXPECT_EQ(SymbolicRefs::links(common), Found(QList<SymbolicRefs::Link>()));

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

    Found found = SymbolicRefs::links(common);
    QList<SymbolicRefs::Link>* links = std::get_if<QList<SymbolicRefs::Link>>(&found);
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

// Up to Tallix's bounds every link is found; past them the walk says which bound it reached, as
// none is the folder's own failure.
TEST(SymbolicRefsTest, PastItsBoundsTheWalkSaysWhich) {
    isolateGit();
    const struct {
        const char* name;
        int links;   // branches kept as links to main
        int folders; // folders in a row under refs/heads it is kept in
        std::optional<SymbolicRefs::Unread> unread;
    } cases[] = {
        {"as many links as it reads", 4096, 0, std::nullopt},
        {"a link more", 4097, 0, SymbolicRefs::Unread::tooManyLinks},
        {"folders as deep as it reads", 1, 64, std::nullopt},
        {"a folder deeper", 1, 65, SymbolicRefs::Unread::tooMany},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString repo = dir.path() + QStringLiteral("/r");
        makeRepository(repo);
        const QString common = repo + QStringLiteral("/.git");
        QString folder = common + QStringLiteral("/refs/heads");
        for (int depth = 0; depth < c.folders; ++depth)
            folder += QStringLiteral("/d");
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < c.links; ++i)
            ASSERT_EQ(::symlink("refs/heads/main",
                                QFile::encodeName(folder + QStringLiteral("/alias-%1").arg(i)).constData()),
                      0);
        const Found found = SymbolicRefs::links(common);
        if (c.unread) {
            EXPECT_EQ(found, Found(*c.unread));
        } else {
            const QList<SymbolicRefs::Link>* links = std::get_if<QList<SymbolicRefs::Link>>(&found);
            ASSERT_TRUE(links);
            EXPECT_EQ(links->size(), c.links);
        }
    }
}

} // namespace
} // namespace tallix
