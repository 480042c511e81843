#include "core/git/RepositoryLocator.h"

#include "GitTestSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;
using tallix::test::git;
using tallix::test::makeRepository;
using tallix::test::writeFile;

namespace {

const QString home = QStringLiteral("/home/me");

RepositoryLocator locator(QStringList allowed = {}) {
    return RepositoryLocator(home, std::move(allowed),
                             {home + QStringLiteral("/Documents"), home + QStringLiteral("/Desktop"),
                              home + QStringLiteral("/Downloads")});
}

struct RepositoryLocatorTest : ::testing::Test {
    void SetUp() override { tallix::test::isolateGit(); }
    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }
    QTemporaryDir dir;
};

} // namespace

namespace tallix {
void PrintTo(const LocatedRepository& r, std::ostream* os) {
    *os << r.commonDirectory.toStdString() << " (" << r.name.toStdString() << ")";
}
} // namespace tallix

TEST(RepositoryLocator, Normalized) {
    const std::pair<const char*, const char*> cases[] = {
        {"/var/folders/x/", "/var/folders/x"}, // no macOS /private prefix here
        {"/tmp/a", "/tmp/a"},
        {"/home/me/repo/", "/home/me/repo"},
        {"/home/me/repo//", "/home/me/repo/"}, // one slash only
        {"/", "/"},
        {"", ""},
        {"/a/../b", "/a/../b"}, // nothing else is cleaned
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(RepositoryLocator::normalized(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(RepositoryLocator, ProtectedAndAllowed) {
    struct Case {
        const char* path;
        QStringList allowed;
        bool isProtected;
        bool isAllowed;
    };
    const QList<Case> cases = {
        {"/home/me/Documents/app", {}, true, false},
        {"/home/me/Documents", {}, true, false},
        {"/home/me/Desktop/x/y", {}, true, false},
        {"/home/me/Downloads/z", {}, true, false},
        {"/home/me/Documents/app", {QStringLiteral("/home/me/Documents/")}, true, true},
        {"/home/me/Documents/app", {QStringLiteral("/home/me/Documents/app")}, true, true},
        {"/home/me/Documents/other", {QStringLiteral("/home/me/Documents/app")}, true, false},
        {"/home/me/Documents/app2", {QStringLiteral("/home/me/Documents/app")}, true, false},
        {"/home/me/DocumentsOld", {}, false, true},
        {"/home/me/Library/Mobile Documents/x", {}, false, true},
        {"/home/me/src/app", {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const RepositoryLocator l = locator(c.allowed);
        EXPECT_EQ(l.isProtected(QString::fromUtf8(c.path)), c.isProtected);
        EXPECT_EQ(l.isAllowed(QString::fromUtf8(c.path)), c.isAllowed);
    }
}

TEST(RepositoryLocator, ProtectedFoldersComeFromTheUserDirectories) {
    // A user directory set to home itself is turned off, not a reason to protect everything.
    const RepositoryLocator l(home, {},
                              {home + QStringLiteral("/Docs/"), home, QStringLiteral("/"), QString()});
    EXPECT_EQ(l.protectedFolders(), QStringList{home + QStringLiteral("/Docs")});
    EXPECT_FALSE(l.isProtected(home + QStringLiteral("/src")));

    const RepositoryLocator live = RepositoryLocator::forCurrentUser({});
    EXPECT_EQ(live.home(), QDir::homePath());
    EXPECT_TRUE(live.isProtected(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                                 QStringLiteral("/app")));
    EXPECT_TRUE(live.isProtected(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
    EXPECT_FALSE(RepositoryLocator::isManagedByICloud(QDir::homePath()));
}

TEST(RepositoryLocator, NotCheckedFoldersNameTheProject) {
    const RepositoryLocator::Located located =
        locator().locate({QStringLiteral("/home/me/Documents/app/.claude/worktrees/fix-1"),
                          QStringLiteral("/home/me/Documents/app/.claude/worktrees/fix-1/"),
                          QStringLiteral("/home/me/Desktop/web/.codex/worktrees/a/b"),
                          QStringLiteral("/home/me/Downloads/plain")});
    EXPECT_TRUE(located.repositories.isEmpty());
    EXPECT_EQ(located.notChecked,
              (QStringList{QStringLiteral("/home/me/Desktop/web"), QStringLiteral("/home/me/Documents/app"),
                           QStringLiteral("/home/me/Downloads/plain")}));
}

TEST_F(RepositoryLocatorTest, PointerFileWithCommonDirectory) {
    writeFile(path(QStringLiteral("wt/.git")),
              "gitdir: " + path(QStringLiteral("r/.git/worktrees/wt")).toUtf8() + "\n");
    writeFile(path(QStringLiteral("r/.git/worktrees/wt/commondir")), "../..\n");
    EXPECT_EQ(RepositoryLocator::commonDirectory(path(QStringLiteral("wt"))), path(QStringLiteral("r/.git")));

    // No commondir (a submodule): the git directory itself; relative pointers resolve from the file's folder.
    writeFile(path(QStringLiteral("super/sub/.git")), "gitdir: ../.git/modules/sub");
    QDir().mkpath(path(QStringLiteral("super/.git/modules/sub")));
    EXPECT_EQ(RepositoryLocator::commonDirectory(path(QStringLiteral("super/sub/deep"))),
              path(QStringLiteral("super/.git/modules/sub")));

    // A .git file that is no pointer ends the walk with nothing, even inside a repository.
    QDir().mkpath(path(QStringLiteral("outer/.git")));
    writeFile(path(QStringLiteral("outer/inner/.git")), "garbage");
    EXPECT_EQ(RepositoryLocator::commonDirectory(path(QStringLiteral("outer/inner"))), std::nullopt);
}

TEST_F(RepositoryLocatorTest, RealRepositoriesWithLinkedWorktrees) {
    const QString repo = path(QStringLiteral("My App"));
    makeRepository(repo);
    git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
               path(QStringLiteral("wt ü")), QStringLiteral("-b"), QStringLiteral("feature")});
    git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
               QStringLiteral("--detach"), repo + QStringLiteral("/.worktrees/d")});
    const QString bare = path(QStringLiteral("served.git"));
    git(dir.path(), {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), repo, bare});
    git(bare, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
               path(QStringLiteral("from-bare")), QStringLiteral("-b"), QStringLiteral("b")});
    QDir().mkpath(repo + QStringLiteral("/src/deep"));

    const RepositoryLocator::Located located = locator().locate({
        repo + QStringLiteral("/src/deep"), path(QStringLiteral("wt ü/")),
        repo + QStringLiteral("/.worktrees/d"), path(QStringLiteral("from-bare")),
        dir.path(), // inside no repository: dropped
    });
    const QList<LocatedRepository> expected = {
        {repo + QStringLiteral("/.git"), QStringLiteral("My App")},
        {bare, QStringLiteral("served")},
    };
    EXPECT_EQ(located.repositories, expected);
    EXPECT_TRUE(located.notChecked.isEmpty());
}

// Folders come from logs: one that is not absolute names nothing, even where Tallix runs.
TEST_F(RepositoryLocatorTest, RelativeFoldersAreDropped) {
    makeRepository(path(QStringLiteral("app")));
    QDir().mkpath(path(QStringLiteral("app/src")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path(QStringLiteral("app"))));
    const RepositoryLocator::Located located =
        locator().locate({QStringLiteral("."), QStringLiteral("src"), QStringLiteral("../app"), QString()});
    QDir::setCurrent(previous);
    EXPECT_TRUE(located.repositories.isEmpty());
    EXPECT_TRUE(located.notChecked.isEmpty());
}

TEST_F(RepositoryLocatorTest, SymlinkedGitIsPassedOver) {
    makeRepository(path(QStringLiteral("outer")));
    makeRepository(path(QStringLiteral("elsewhere")));
    QDir().mkpath(path(QStringLiteral("outer/linked")));
    ASSERT_TRUE(
        QFile::link(path(QStringLiteral("elsewhere/.git")), path(QStringLiteral("outer/linked/.git"))));
    EXPECT_EQ(RepositoryLocator::commonDirectory(path(QStringLiteral("outer/linked"))),
              path(QStringLiteral("outer/.git")));
}

TEST_F(RepositoryLocatorTest, WalkStopsAfterSixtyFourFolders) {
    makeRepository(path(QStringLiteral("top")));
    QString within = path(QStringLiteral("top"));
    for (int depth = 1; depth <= 70; ++depth) {
        within += QStringLiteral("/d");
        if (depth == 63) {
            QDir().mkpath(within);
            EXPECT_EQ(RepositoryLocator::commonDirectory(within), path(QStringLiteral("top/.git")));
        }
        if (depth == 64) {
            QDir().mkpath(within);
            EXPECT_EQ(RepositoryLocator::commonDirectory(within), std::nullopt);
        }
    }
    QDir().mkpath(within);
    EXPECT_EQ(RepositoryLocator::commonDirectory(within), std::nullopt);
}
