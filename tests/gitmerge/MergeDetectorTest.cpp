#include "core/git/merging/MergeDetector.h"

#include "gitmerge/MergeTestSupport.h"

#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

#include <memory>

using namespace tallix;
using tallix::test::args;
using tallix::test::await;
using tallix::test::commitFile;
using tallix::test::CountingGit;
using tallix::test::git;
using tallix::test::headOf;

namespace {

void checkout(const QString& repo, const QString& ref, bool create = false) {
    git(repo, create
                  ? QStringList{QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), ref}
                  : QStringList{QStringLiteral("checkout"), QStringLiteral("-q"), ref});
}

// One repository holding every way a branch can reach main, or not.
struct Scene {
    QTemporaryDir dir;
    QString repo;
    QString main;
    QString squash42;
    QString squashPlain;
    QString reverted;
    QString merged;
    QString fastForward;
    MainBranchIndex index;

    Scene() {
        tallix::test::isolateGit();
        repo = dir.path() + QStringLiteral("/app");
        tallix::test::makeRepository(repo);

        checkout(repo, QStringLiteral("never"), true);
        commitFile(repo, QStringLiteral("n.txt"), "never\n", QStringLiteral("Never landed"));
        checkout(repo, QStringLiteral("main"));
        checkout(repo, QStringLiteral("squash42"), true);
        commitFile(repo, QStringLiteral("s.txt"), "one\n", QStringLiteral("Start s"));
        commitFile(repo, QStringLiteral("s.txt"), "one\ntwo\n", QStringLiteral("Finish s"));
        checkout(repo, QStringLiteral("main"));
        checkout(repo, QStringLiteral("squashPlain"), true);
        commitFile(repo, QStringLiteral("p.txt"), "p\n", QStringLiteral("Work on p"));
        checkout(repo, QStringLiteral("main"));
        checkout(repo, QStringLiteral("partly"), true);
        commitFile(repo, QStringLiteral("q1.txt"), "q1\n", QStringLiteral("q1"));
        commitFile(repo, QStringLiteral("q2.txt"), "q2\n", QStringLiteral("q2"));
        checkout(repo, QStringLiteral("main"));
        checkout(repo, QStringLiteral("rebased"), true);
        commitFile(repo, QStringLiteral("r1.txt"), "r1\n", QStringLiteral("r1"));
        commitFile(repo, QStringLiteral("r2.txt"), "r2\n", QStringLiteral("r2"));
        checkout(repo, QStringLiteral("main"));

        // Main moves on other files before and after the landings.
        commitFile(repo, QStringLiteral("other.txt"), "o1\n", QStringLiteral("Other work"));
        squash42 = commitFile(repo, QStringLiteral("s.txt"), "one\ntwo\n", QStringLiteral("Add s (#42)"));
        squashPlain = commitFile(repo, QStringLiteral("p.txt"), "p\n", QStringLiteral("Add p"));
        commitFile(repo, QStringLiteral("q1.txt"), "q1\n", QStringLiteral("q1 again"));
        commitFile(repo, QStringLiteral("r1.txt"), "r1\n", QStringLiteral("r1 again"));
        commitFile(repo, QStringLiteral("r2.txt"), "r2\n", QStringLiteral("r2 again"));
        commitFile(repo, QStringLiteral("other.txt"), "o2\n", QStringLiteral("More other work"));

        // A change main made and took back before the branch started.
        reverted = commitFile(repo, QStringLiteral("v.txt"), "v\n", QStringLiteral("Add v"));
        git(repo, args({"rm", "-q", "v.txt"}));
        git(repo, args({"commit", "-q", "-m", "Revert v"}));
        checkout(repo, QStringLiteral("reverted"), true);
        commitFile(repo, QStringLiteral("v.txt"), "v\n", QStringLiteral("Add v once more"));
        checkout(repo, QStringLiteral("main"));

        // A branch with a merge of its own whose commits main also has.
        checkout(repo, QStringLiteral("withMerge"), true);
        commitFile(repo, QStringLiteral("m1.txt"), "m1\n", QStringLiteral("m1"));
        checkout(repo, QStringLiteral("side"), true);
        commitFile(repo, QStringLiteral("m2.txt"), "m2\n", QStringLiteral("m2"));
        checkout(repo, QStringLiteral("withMerge"));
        git(repo, args({"merge", "-q", "--no-ff", "-m", "Merge side", "side"}));
        checkout(repo, QStringLiteral("main"));
        commitFile(repo, QStringLiteral("m1.txt"), "m1\n", QStringLiteral("m1 on main"));
        commitFile(repo, QStringLiteral("m2.txt"), "m2\n", QStringLiteral("m2 on main"));

        checkout(repo, QStringLiteral("merged"), true);
        merged = commitFile(repo, QStringLiteral("mg.txt"), "mg\n", QStringLiteral("Merged work"));
        checkout(repo, QStringLiteral("main"));
        git(repo, args({"merge", "-q", "--no-ff", "-m", "Merge branch merged", "merged"}));
        checkout(repo, QStringLiteral("fastForward"), true);
        fastForward = commitFile(repo, QStringLiteral("ff.txt"), "ff\n", QStringLiteral("Fast work"));
        checkout(repo, QStringLiteral("main"));
        git(repo, args({"merge", "-q", "--ff-only", "fastForward"}));
        main = headOf(repo);

        const GitClient client = *GitClient::find();
        index = *await(MergeDetector::updatedIndex(client, repo, main, std::nullopt));
    }

    qint64 ownCommits(const QString& branch) const {
        return git(repo, {QStringLiteral("rev-list"), QStringLiteral("--count"), branch,
                          QStringLiteral("--not"), main})
            .trimmed()
            .toLongLong();
    }
};

struct MergeDetectorTest : ::testing::Test {
    static void SetUpTestSuite() { scene = std::make_unique<Scene>(); }
    static void TearDownTestSuite() { scene.reset(); }
    static inline std::unique_ptr<Scene> scene;
    GitClient client = *GitClient::find();
};

struct EvidenceCase {
    const char* branch;
    std::optional<MergeEvidence::Kind> kind;
};

} // namespace

TEST_F(MergeDetectorTest, EachWayOfLandingGivesItsEvidenceOrNone) {
    const QList<EvidenceCase> cases = {
        {"squash42", MergeEvidence::Kind::sameChanges},
        {"squashPlain", MergeEvidence::Kind::sameChanges},
        {"rebased", MergeEvidence::Kind::sameCommits},
        {"partly", std::nullopt},
        {"never", std::nullopt},
        {"reverted", std::nullopt},
        {"withMerge", std::nullopt},
    };
    for (const EvidenceCase& c : cases) {
        const QString branch = QString::fromUtf8(c.branch);
        const QString tip = headOf(scene->repo, branch);
        const std::optional<MergeEvidence> evidence = await(MergeDetector::contentEvidence(
            client, scene->repo, tip, scene->ownCommits(branch), scene->main, scene->index));
        ASSERT_EQ(evidence.has_value(), c.kind.has_value()) << c.branch;
        if (evidence)
            EXPECT_EQ(evidence->kind(), *c.kind) << c.branch;
    }
}

TEST_F(MergeDetectorTest, SquashNamesTheMainCommitAndItsPullRequest) {
    const auto withNumber = await(MergeDetector::contentEvidence(
        client, scene->repo, headOf(scene->repo, QStringLiteral("squash42")),
        scene->ownCommits(QStringLiteral("squash42")), scene->main, scene->index));
    EXPECT_EQ(withNumber, MergeEvidence::sameChanges(scene->squash42, 42));
    const auto without = await(MergeDetector::contentEvidence(
        client, scene->repo, headOf(scene->repo, QStringLiteral("squashPlain")),
        scene->ownCommits(QStringLiteral("squashPlain")), scene->main, scene->index));
    EXPECT_EQ(without, MergeEvidence::sameChanges(scene->squashPlain, std::nullopt));
}

TEST_F(MergeDetectorTest, WithoutAnIndexOnlyNothingIsFound) {
    for (const char* branch : {"squash42", "rebased"}) {
        const QString name = QString::fromUtf8(branch);
        EXPECT_FALSE(await(MergeDetector::contentEvidence(client, scene->repo, headOf(scene->repo, name),
                                                          scene->ownCommits(name), scene->main,
                                                          MainBranchIndex{scene->main, {}})))
            << branch;
    }
}

TEST_F(MergeDetectorTest, OwnCommitsThatDoNotMatchThePatchesGiveNothing) {
    // Two own commits counted, three claimed: an empty commit would give no patch.
    const QString tip = headOf(scene->repo, QStringLiteral("rebased"));
    EXPECT_FALSE(
        await(MergeDetector::contentEvidence(client, scene->repo, tip, 3, scene->main, scene->index)));
}

TEST_F(MergeDetectorTest, FirstParentLineTellsAMergeCommitFromAFastForward) {
    const std::optional<QSet<QString>> line =
        await(MergeDetector::firstParentCommits(client, scene->repo, scene->main));
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->contains(scene->main));
    EXPECT_TRUE(line->contains(scene->fastForward));
    EXPECT_FALSE(line->contains(scene->merged));
    EXPECT_FALSE(
        await(MergeDetector::firstParentCommits(client, scene->repo, QStringLiteral("0123456789abcdef"))));
}

TEST_F(MergeDetectorTest, Subjects) {
    struct Case {
        const char* name;
        QString tip;
        std::optional<MergeEvidence> merge;
        QString subject;
    };
    const QList<Case> cases = {
        {"own commit", headOf(scene->repo, QStringLiteral("never")), std::nullopt,
         QStringLiteral("Never landed")},
        {"merged, with evidence", scene->merged, MergeEvidence::mergeCommit(), QStringLiteral("Merged work")},
        {"merged, without evidence", scene->merged, std::nullopt, QString()},
        {"on main, squash evidence", scene->fastForward, MergeEvidence::sameCommits(), QString()},
        {"newest of two", headOf(scene->repo, QStringLiteral("partly")), std::nullopt, QStringLiteral("q2")},
    };
    for (const Case& c : cases) {
        const std::optional<QString> subject =
            await(MergeDetector::subject(client, scene->repo, c.tip, scene->main, c.merge));
        ASSERT_TRUE(subject) << c.name;
        EXPECT_EQ(*subject, c.subject) << c.name;
    }
}

TEST_F(MergeDetectorTest, CommitArgumentsThatAreNoObjectNamesRunNothing) {
    QTemporaryDir dir;
    const CountingGit counting(dir.path());
    const QString option = QStringLiteral("--output=") + dir.path() + QStringLiteral("/written");
    EXPECT_FALSE(await(
        MergeDetector::contentEvidence(counting.client, scene->repo, option, 1, scene->main, scene->index)));
    EXPECT_FALSE(
        await(MergeDetector::subject(counting.client, scene->repo, scene->main, option, std::nullopt)));
    EXPECT_FALSE(await(MergeDetector::updatedIndex(counting.client, scene->repo, option, std::nullopt)));
    EXPECT_TRUE(counting.commands().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/written")));
}

TEST(MainBranchIndexUpdate, ReusedExtendedOrRebuilt) {
    tallix::test::isolateGit();
    QTemporaryDir dir;
    const QString repo = dir.path() + QStringLiteral("/r");
    tallix::test::makeRepository(repo);
    const CountingGit counting(dir.path());
    const QString first = commitFile(repo, QStringLiteral("t.txt"), "t\n", QStringLiteral("Add t"));
    const QString dropped = commitFile(repo, QStringLiteral("d.txt"), "d\n", QStringLiteral("Add d"));

    const std::optional<MainBranchIndex> built =
        await(MergeDetector::updatedIndex(counting.client, repo, dropped, std::nullopt));
    ASSERT_TRUE(built);
    EXPECT_EQ(built->baseCommit, dropped);
    EXPECT_EQ(built->commitsByPatchID.size(), 3); // init, t, d
    // The history and patch-id stages start together, so their lines come in either order.
    const QStringList runs = counting.commands();
    EXPECT_TRUE(std::any_of(runs.begin(), runs.end(), [&](const QString& run) {
        return run.endsWith(QStringLiteral("-n 5000 ") + dropped);
    })) << runs.join(u'\n').toStdString();

    // Same main commit: untouched, no git.
    counting.reset();
    EXPECT_EQ(await(MergeDetector::updatedIndex(counting.client, repo, dropped, built)), built);
    EXPECT_TRUE(counting.commands().isEmpty());

    // Main moved on: only the new commits are read, and the newest twin wins.
    git(repo, args({"rm", "-q", "t.txt"}));
    git(repo, args({"commit", "-q", "-m", "Drop t"}));
    const QString again = commitFile(repo, QStringLiteral("t.txt"), "t\n", QStringLiteral("Add t again"));
    counting.reset();
    const std::optional<MainBranchIndex> extended =
        await(MergeDetector::updatedIndex(counting.client, repo, again, built));
    ASSERT_TRUE(extended);
    EXPECT_EQ(extended->commitsByPatchID.size(), 4);
    EXPECT_EQ(extended->commitsByPatchID.key(first), QString()); // replaced by its newer twin
    EXPECT_TRUE(extended->commitsByPatchID.values().contains(again));
    EXPECT_TRUE(extended->commitsByPatchID.values().contains(dropped));
    EXPECT_TRUE(
        counting.commands().contains(QStringLiteral("merge-base --is-ancestor ") + dropped + u' ' + again));
    EXPECT_TRUE(counting.commands().join(u'\n').contains(dropped + QStringLiteral("..") + again));

    // Main rewritten: the old main commit is no ancestor, so the index starts afresh.
    git(repo, {QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard"), first});
    const QString rewritten = commitFile(repo, QStringLiteral("w.txt"), "w\n", QStringLiteral("Add w"));
    counting.reset();
    const std::optional<MainBranchIndex> rebuilt =
        await(MergeDetector::updatedIndex(counting.client, repo, rewritten, extended));
    ASSERT_TRUE(rebuilt);
    EXPECT_FALSE(rebuilt->commitsByPatchID.values().contains(dropped));
    EXPECT_FALSE(rebuilt->commitsByPatchID.values().contains(again));
    EXPECT_TRUE(rebuilt->commitsByPatchID.values().contains(rewritten));
    EXPECT_EQ(rebuilt->commitsByPatchID.size(), 3);
    EXPECT_TRUE(counting.commands().join(u'\n').contains(QStringLiteral("-n 5000 ") + rewritten));

    // A failed build hands back nothing, not the previous index.
    EXPECT_FALSE(await(
        MergeDetector::updatedIndex(counting.client, repo, QStringLiteral("deadbeefdeadbeef"), rebuilt)));
}
