// What stands at a worktree's place that a checkout of its commit would overwrite with other
// content: git's list of the commit's files read as git writes it, and the place compared with it.
#include "core/git/clearing/PlaceFiles.h"

#include "git/GitTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tallix {
namespace {

using namespace test;

// `git ls-tree -r -t -z --full-tree HEAD` of a commit with a folder, a file in it, a link and a
// program, as git 2.39 prints it.
const QByteArray placeTreeListing = QByteArray("040000 tree 08585692ce06452da6f82ae66b90d98b55536fca\td") +
                                    '\0' + "100644 blob 78981922613b2afb6025042ff6bd878ac1994e85\td/a.txt" +
                                    '\0' + "120000 blob 8aa4e011f51ad60293ae6d63700f09ec79fa61ea\tlink" +
                                    '\0' + "100755 blob 1a2485251c33a70432394c93fb89330ef214bfc9\trun.sh" +
                                    '\0';

TEST(PlaceFilesTree, ReadsEachEntryByItsPath) {
    const std::optional<QHash<QString, PlaceFiles::TreeEntry>> tree =
        PlaceFiles::parsedTree(placeTreeListing);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->size(), 4);
    EXPECT_EQ(tree->value(QStringLiteral("d")),
              (PlaceFiles::TreeEntry{QStringLiteral("040000"),
                                     QStringLiteral("08585692ce06452da6f82ae66b90d98b55536fca")}));
    EXPECT_EQ(tree->value(QStringLiteral("d/a.txt")).mode, QStringLiteral("100644"));
    EXPECT_EQ(tree->value(QStringLiteral("link")).mode, QStringLiteral("120000"));
    EXPECT_EQ(tree->value(QStringLiteral("run.sh")).object,
              QStringLiteral("1a2485251c33a70432394c93fb89330ef214bfc9"));
    // An entry git never prints gives nothing.
    EXPECT_FALSE(PlaceFiles::parsedTree("100644 blob 1234 extra\tx"));
    EXPECT_FALSE(PlaceFiles::parsedTree(QByteArray("100644 blob 1234", 16)));
    EXPECT_EQ(PlaceFiles::parsedTree(QByteArray()), (QHash<QString, PlaceFiles::TreeEntry>{}));
}

// A place made from a real commit's list, then changed as a user or a killed checkout leaves it.
TEST(PlaceFilesCompare, NamesWhatTheCheckoutWouldOverwriteWithOtherContent) {
    isolateGit();
    QTemporaryDir dir;
    const QString repository = dir.path() + QStringLiteral("/repo");
    makeRepository(repository);
    writeFile(repository + QStringLiteral("/d/a.txt"), "a\n");
    writeFile(repository + QStringLiteral("/d/b.txt"), "b\n");
    writeFile(repository + QStringLiteral("/e/c.txt"), "c\n");
    ASSERT_EQ(::symlink("d/a.txt", QFile::encodeName(repository + QStringLiteral("/link")).constData()), 0);
    git(repository, args({"add", "."}));
    git(repository, args({"commit", "-qm", "files"}));
    const std::optional<QHash<QString, PlaceFiles::TreeEntry>> tree =
        PlaceFiles::parsedTree(git(repository, args({"ls-tree", "-r", "-t", "-z", "--full-tree", "HEAD"})));
    ASSERT_TRUE(tree);

    const QString place = dir.path() + QStringLiteral("/place");
    EXPECT_FALSE(PlaceFiles::holdsFiles(place + QStringLiteral("/missing")));
    writeFile(place + QStringLiteral("/.git"), "gitdir: elsewhere\n");
    EXPECT_FALSE(PlaceFiles::holdsFiles(place));
    EXPECT_EQ(PlaceFiles::differing(place, *tree).differing, QStringList());

    writeFile(place + QStringLiteral("/d/a.txt"), "a\n");            // as committed
    writeFile(place + QStringLiteral("/d/b.txt"), "mine\n");         // the user's
    writeFile(place + QStringLiteral("/d/untracked.txt"), "mine\n"); // no path of the commit's
    writeFile(place + QStringLiteral("/e"), "a file where a folder goes\n");
    writeFile(place + QStringLiteral("/a.txt"), "a\n");           // as the first commit made it
    ASSERT_TRUE(QDir().mkpath(place + QStringLiteral("/notes"))); // untracked too
    ASSERT_TRUE(QDir().mkpath(place + QStringLiteral("/link")));  // a folder where a link goes
    EXPECT_TRUE(PlaceFiles::holdsFiles(place));
    const PlaceFiles::Compared compared = PlaceFiles::differing(place, *tree);
    EXPECT_EQ(compared.unreadable, std::nullopt);
    QStringList differing = compared.differing;
    differing.sort();
    EXPECT_EQ(differing,
              (QStringList{QStringLiteral("d/b.txt"), QStringLiteral("e"), QStringLiteral("link")}));
}

} // namespace
} // namespace tallix
