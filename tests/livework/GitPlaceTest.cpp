#include "core/livework/GitPlace.h"
#include "core/git/RepositoryLocator.h"

#include "git/GitTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;
using tallix::test::git;
using tallix::test::makeRepository;
using tallix::test::writeFile;

namespace tallix {
void PrintTo(const GitPlace& p, std::ostream* os) {
    *os << "{root " << p.root.toStdString() << ", common " << p.commonDirectory.toStdString()
        << (p.isLinkedWorktree ? ", linked" : "") << ", branch "
        << p.branch.value_or(QStringLiteral("-")).toStdString() << ", detached "
        << p.detachedAt.value_or(QStringLiteral("-")).toStdString() << "}";
}
} // namespace tallix

namespace {

struct GitPlaceTest : ::testing::Test {
    void SetUp() override {
        tallix::test::isolateGit();
        ASSERT_TRUE(dir.isValid());
        shop = dir.path() + QStringLiteral("/shop");
        makeRepository(shop);
    }
    QTemporaryDir dir;
    QString shop;
};

} // namespace

TEST_F(GitPlaceTest, MainCopyAndItsSubfolders) {
    const GitPlace expected{shop, shop + QStringLiteral("/.git"), false, QStringLiteral("main"),
                            std::nullopt};
    EXPECT_EQ(GitPlace::containing(shop), expected);
    QDir().mkpath(shop + QStringLiteral("/src/deep"));
    EXPECT_EQ(GitPlace::containing(shop + QStringLiteral("/src/deep")), expected);
    EXPECT_EQ(GitPlace::containing(shop + QStringLiteral("/")), expected);
}

TEST_F(GitPlaceTest, LinkedWorktreeWithItsOwnBranch) {
    const QString login = dir.path() + QStringLiteral("/shop-wt/login");
    git(shop, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
               QStringLiteral("agent/login"), login});
    EXPECT_EQ(GitPlace::containing(login), (GitPlace{login, shop + QStringLiteral("/.git"), true,
                                                     QStringLiteral("agent/login"), std::nullopt}));
    EXPECT_EQ(GitPlace::repositoryName(shop + QStringLiteral("/.git")), QStringLiteral("shop"));
}

TEST_F(GitPlaceTest, DetachedHead) {
    git(shop, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach")});
    const QString head = tallix::test::headOf(shop);
    const std::optional<GitPlace> place = GitPlace::containing(shop);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->branch, std::nullopt);
    EXPECT_EQ(place->detachedAt, head.left(7));
}

TEST_F(GitPlaceTest, ARelativeGitdirIsResolvedAgainstTheFileFolder) {
    const QString x = shop + QStringLiteral("/wt/x");
    git(shop, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
               QStringLiteral("x"), x});
    writeFile(x + QStringLiteral("/.git"), "gitdir: ../../.git/worktrees/x\n");
    EXPECT_EQ(RepositoryLocator::pointedGitDirectory(x + QStringLiteral("/.git")),
              shop + QStringLiteral("/.git/worktrees/x"));
    EXPECT_EQ(GitPlace::containing(x),
              (GitPlace{x, shop + QStringLiteral("/.git"), true, QStringLiteral("x"), std::nullopt}));
}

TEST_F(GitPlaceTest, NoPlaceOutsideARepositoryOrBehindABrokenPointer) {
    const QString plain = dir.path() + QStringLiteral("/plain");
    QDir().mkpath(plain);
    EXPECT_EQ(GitPlace::containing(plain), std::nullopt);
    EXPECT_EQ(GitPlace::containing(dir.path() + QStringLiteral("/missing")), std::nullopt);
    EXPECT_EQ(GitPlace::containing(QString()), std::nullopt);
    // A pointer file without "gitdir:" inside a repository: no place, and no walking past it.
    const QString sub = shop + QStringLiteral("/sub");
    writeFile(sub + QStringLiteral("/.git"), "not a pointer\n");
    EXPECT_EQ(GitPlace::containing(sub), std::nullopt);
    EXPECT_EQ(RepositoryLocator::pointedGitDirectory(sub + QStringLiteral("/.git")), std::nullopt);
    EXPECT_EQ(RepositoryLocator::pointedGitDirectory(dir.path() + QStringLiteral("/none/.git")),
              std::nullopt);
}

TEST_F(GitPlaceTest, AnUnreadableHeadGivesAPlaceWithoutBranch) {
    QFile::remove(shop + QStringLiteral("/.git/HEAD"));
    QDir().mkpath(shop + QStringLiteral("/.git/HEAD"));
    const std::optional<GitPlace> place = GitPlace::containing(shop);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->root, shop);
    EXPECT_EQ(place->branch, std::nullopt);
    EXPECT_EQ(place->detachedAt, std::nullopt);
}

TEST(GitPlaceHead, Table) {
    using Head = std::pair<std::optional<QString>, std::optional<QString>>;
    const std::pair<const char*, Head> cases[] = {
        {"ref: refs/heads/feature/x\n", {QStringLiteral("feature/x"), std::nullopt}},
        {"  ref: refs/heads/main  \r\n", {QStringLiteral("main"), std::nullopt}},
        {"3f2a9c1d4e5f60718293a4b5c6d7e8f901234567\n", {std::nullopt, QStringLiteral("3f2a9c1")}},
        {"3F2A\n", {std::nullopt, QStringLiteral("3F2A")}},
        {"ref: refs/tags/v1\n", {std::nullopt, std::nullopt}},
        {"not a head\n", {std::nullopt, std::nullopt}},
        {"", {std::nullopt, std::nullopt}},
    };
    for (const auto& [text, head] : cases)
        EXPECT_EQ(GitPlace::parseHead(QString::fromUtf8(text)), head) << text;
}

TEST(GitPlaceName, FromTheCommonDirectory) {
    const std::pair<const char*, const char*> cases[] = {
        {"/src/shop/.git", "shop"}, {"/src/shop.git", "shop"},       {"/src/shop.git/", "shop"},
        {"/src/shop", "shop"},      {"/src/my.shop.git", "my.shop"}, {"/src/.hidden", ".hidden"},
    };
    for (const auto& [common, name] : cases)
        EXPECT_EQ(GitPlace::repositoryName(QString::fromUtf8(common)), QString::fromUtf8(name)) << common;
}
