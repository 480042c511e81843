// The batched tip checks against merge detection's one-tip commands, over a repository
// holding every shape a batch has to get right or hand back.
#include "branches/ScannerScene.h"

#include "core/branches/TipCheck.h"
#include "core/git/DecimalInteger.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/CommandRunner.h"

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;

struct Shapes {
    ScannerScene scene;
    QString base;
    QStringList tips;
    QStringList detachedTips;
    GitClient client{QStringLiteral("/usr/bin/git")};

    Shapes() {
        ScannerScene& s = scene;
        s.makeClone();
        const QString& app = s.app;
        const auto branch = [&](const QString& name, const QList<std::pair<QString, QByteArray>>& first,
                                const QList<std::pair<QString, QByteArray>>& second) {
            s.checkout(name, true);
            commit(app, first, name + QStringLiteral(" one"));
            if (!second.isEmpty())
                commit(app, second, name + QStringLiteral(" two"));
            s.checkout(QStringLiteral("main"));
        };
        const auto mergeNoFF = [&](const QString& name) {
            git(app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                      QStringLiteral("-m"), QStringLiteral("Merge ") + name, name});
        };
        const auto squash = [&](const QString& name, const QString& title) {
            git(app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--squash"), name});
            git(app, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), title});
        };

        // A change main made and undid before the branch repeated it.
        commit(app, {{QStringLiteral("z.txt"), "z\n"}}, QStringLiteral("Add z"));
        git(app, {QStringLiteral("rm"), QStringLiteral("-q"), QStringLiteral("z.txt")});
        git(app,
            {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("Drop z")});
        branch(QStringLiteral("repeat"), {{QStringLiteral("z.txt"), "z\n"}}, {});

        branch(QStringLiteral("ff"), {{QStringLiteral("ff.txt"), "ff\n"}}, {});
        git(app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--ff-only"),
                  QStringLiteral("ff")});
        branch(QStringLiteral("merged"), {{QStringLiteral("m.txt"), "m\n"}},
               {{QStringLiteral("m2.txt"), "m\n"}});
        mergeNoFF(QStringLiteral("merged"));
        branch(QStringLiteral("squashpr"), {{QStringLiteral("s.txt"), "1\n"}},
               {{QStringLiteral("s.txt"), "1\n2\n"}});
        squash(QStringLiteral("squashpr"), QStringLiteral("Squash (#7)"));
        branch(QStringLiteral("squash"), {{QStringLiteral("t.txt"), "1\n"}},
               {{QStringLiteral("u.txt"), "2\n"}});
        squash(QStringLiteral("squash"), QStringLiteral("Squash plain"));
        branch(QStringLiteral("rebased"), {{QStringLiteral("r1.txt"), "1\n"}},
               {{QStringLiteral("r2.txt"), "2\n"}});
        git(app, {QStringLiteral("cherry-pick"), QStringLiteral("-x"),
                  headOf(app, QStringLiteral("rebased~1")), headOf(app, QStringLiteral("rebased"))});
        // Only one of two commits landed.
        branch(QStringLiteral("half"), {{QStringLiteral("h1.txt"), "1\n"}},
               {{QStringLiteral("h2.txt"), "2\n"}});
        git(app,
            {QStringLiteral("cherry-pick"), QStringLiteral("-x"), headOf(app, QStringLiteral("half~1"))});
        branch(QStringLiteral("open"), {{QStringLiteral("o.txt"), "1\n"}},
               {{QStringLiteral("o.txt"), "1\n2\n"}});
        // A branch on a branch: the two share commits.
        s.checkout(QStringLiteral("open"));
        branch(QStringLiteral("stacked"), {{QStringLiteral("k.txt"), "k\n"}}, {});
        // A commit without a patch.
        branch(QStringLiteral("empty"), {}, {});
        // Main merged into the branch: two places where it meets main.
        branch(QStringLiteral("backmerge"), {{QStringLiteral("bm.txt"), "1\n"}}, {});
        commit(app, {{QStringLiteral("main2.txt"), "m\n"}}, QStringLiteral("Main again"));
        s.checkout(QStringLiteral("backmerge"));
        mergeNoFF(QStringLiteral("main"));
        s.checkout(QStringLiteral("main"));
        // The twin lies inside a merged side branch, off main's first-parent line.
        branch(QStringLiteral("side"), {{QStringLiteral("q.txt"), "q\n"}}, {});
        branch(QStringLiteral("twin"), {{QStringLiteral("q.txt"), "q\n"}}, {});
        mergeNoFF(QStringLiteral("side"));
        // A tip that is itself a merge of two branches of its own.
        branch(QStringLiteral("left"), {{QStringLiteral("l.txt"), "l\n"}}, {});
        s.checkout(QStringLiteral("left"));
        branch(QStringLiteral("right"), {{QStringLiteral("rr.txt"), "r\n"}}, {});
        s.checkout(QStringLiteral("left"));
        mergeNoFF(QStringLiteral("right"));
        s.checkout(QStringLiteral("main"));
        // No history shared with main.
        git(app, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--orphan"),
                  QStringLiteral("orphan")});
        commit(app, {{QStringLiteral("orphan.txt"), "o\n"}}, QStringLiteral("Orphan"));
        s.checkout(QStringLiteral("main"));
        s.push(QStringLiteral("main"));
        s.push(QStringLiteral("open"));
        // A detached worktree with a commit nothing else has.
        const QString detached = s.root + QStringLiteral("/detached");
        git(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                  QStringLiteral("--detach"), detached, QStringLiteral("open")});
        detachedTips = {commit(detached, {{QStringLiteral("d.txt"), "d\n"}}, QStringLiteral("Detached"))};

        base = headOf(app, QStringLiteral("origin/main"));
        for (const char* name :
             {"repeat", "ff", "merged", "squashpr", "squash", "rebased", "half", "open", "stacked", "empty",
              "backmerge", "side", "twin", "left", "right", "orphan", "main"})
            tips.append(headOf(app, QString::fromLatin1(name)));
        tips.removeDuplicates();
    }

    MainBranchIndex index() const {
        return *await(MergeDetector::updatedIndex(client, scene.repository, base, std::nullopt));
    }
    TipCheck::FirstParentLine line(int limit = MergeDetector::historyLimit) const {
        return *await(TipCheck::firstParentLine(client, scene.repository, base, {}, limit));
    }
    qint64 count(const QString& tip, const QStringList& exclusions) const {
        const CommandOutput output = await(CommandRunner::execute({client.command(
            scene.repository,
            QStringList{QStringLiteral("rev-list"), QStringLiteral("--count"), tip, QStringLiteral("--not")} +
                exclusions)}));
        return decimalInteger(output.text().trimmed()).value_or(-1);
    }
};

// The repository takes a few hundred git runs to make and the checks only read it: the
// suite makes it once (a check that changes it makes its own).
class TipCheckTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { shared = new Shapes; }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    static inline Shapes* shared = nullptr;
};

TEST_F(TipCheckTest, BatchedFactsEqualTheOneTipCommands) {
    const Shapes& shapes = *shared;
    const MainBranchIndex index = shapes.index();
    const TipCheck::FirstParentLine line = shapes.line();
    const TipCheck::Batch batch =
        await(TipCheck::many(shapes.client, shapes.scene.repository, shapes.tips, shapes.base, index, line));
    EXPECT_TRUE(batch.uncounted.isEmpty());
    // The shapes a batch must leave to the one-tip form really are left.
    EXPECT_TRUE(batch.unsettled.contains(headOf(shapes.scene.app, QStringLiteral("backmerge"))));
    EXPECT_TRUE(batch.unsettled.contains(headOf(shapes.scene.app, QStringLiteral("twin"))));
    EXPECT_GE(batch.facts.size(), shapes.tips.size() - 3);

    for (const QString& tip : std::as_const(shapes.tips)) {
        SCOPED_TRACE(tip.toStdString());
        const std::optional<TipFacts> alone = await(TipCheck::one(shapes.client, shapes.scene.repository, tip,
                                                                  shapes.base, index, line, std::nullopt));
        ASSERT_TRUE(alone);
        EXPECT_EQ(batch.ownCommits.value(tip, -1), alone->ownCommits);
        EXPECT_EQ(alone->ownCommits, shapes.count(tip, {shapes.base}));
        std::optional<TipFacts> batched;
        if (batch.facts.contains(tip))
            batched = batch.facts.value(tip);
        else
            batched = await(TipCheck::one(shapes.client, shapes.scene.repository, tip, shapes.base, index,
                                          line, batch.unsettled.value(tip)));
        EXPECT_EQ(batched, alone);
    }
    // The scene holds every kind of evidence, so the comparison above covered each.
    QSet<MergeEvidence::Kind> kinds;
    for (const TipFacts& facts : std::as_const(batch.facts))
        if (facts.merge)
            kinds.insert(facts.merge->kind());
    EXPECT_EQ(kinds.size(), 3);
}

TEST_F(TipCheckTest, BatchedSubjectsEqualTheOneTipCommands) {
    const Shapes& shapes = *shared;
    const MainBranchIndex index = shapes.index();
    const TipCheck::FirstParentLine line = shapes.line();
    const TipCheck::Batch batch =
        await(TipCheck::many(shapes.client, shapes.scene.repository, shapes.tips, shapes.base, index, line));
    QList<TipCheck::SubjectRequest> requests;
    QHash<QString, std::optional<MergeEvidence>> merges;
    for (const QString& tip : std::as_const(shapes.tips)) {
        const std::optional<TipFacts> facts = await(TipCheck::one(shapes.client, shapes.scene.repository, tip,
                                                                  shapes.base, index, line, std::nullopt));
        merges.insert(tip, facts->merge);
        requests.append({tip, batch.ownCommits.value(tip), facts->merge});
    }
    const TipCheck::Subjects subjects =
        await(TipCheck::subjects(shapes.client, shapes.scene.repository, shapes.base, requests));
    EXPECT_TRUE(subjects.unsettled.contains(headOf(shapes.scene.app, QStringLiteral("left"))));
    for (const QString& tip : std::as_const(shapes.tips)) {
        SCOPED_TRACE(tip.toStdString());
        const std::optional<QString> alone = await(MergeDetector::subject(
            shapes.client, shapes.scene.repository, tip, shapes.base, merges.value(tip)));
        ASSERT_TRUE(alone);
        if (subjects.subjects.contains(tip))
            EXPECT_EQ(subjects.subjects.value(tip), *alone);
        else
            EXPECT_TRUE(subjects.unsettled.contains(tip));
    }
}

TEST_F(TipCheckTest, BatchedCommitsAtRiskEqualTheOneTipCounts) {
    const Shapes& shapes = *shared;
    const QStringList branchExclusions = {QStringLiteral("--remotes"), QStringLiteral("--tags"), shapes.base};
    const QStringList detachedExclusions = {QStringLiteral("--branches"), QStringLiteral("--tags"),
                                            QStringLiteral("--remotes")};
    for (const auto& [tips, exclusions] :
         {std::pair{shapes.tips, branchExclusions}, std::pair{shapes.detachedTips, detachedExclusions}}) {
        const std::optional<QHash<QString, qint64>> batched =
            await(TipCheck::commitsAtRisk(shapes.client, shapes.scene.repository, tips, exclusions));
        ASSERT_TRUE(batched);
        for (const QString& tip : tips)
            EXPECT_EQ(batched->value(tip, -1), shapes.count(tip, exclusions)) << tip.toStdString();
    }
    EXPECT_EQ(await(TipCheck::commitsAtRisk(shapes.client, shapes.scene.repository, shapes.detachedTips,
                                            detachedExclusions))
                  ->value(shapes.detachedTips.first()),
              1);
}

TEST_F(TipCheckTest, DiffSettingsThatChangePatchesKeepTheBatchOff) {
    Shapes shapes;
    git(shapes.scene.app,
        {QStringLiteral("config"), QStringLiteral("diff.algorithm"), QStringLiteral("histogram")});
    const TipCheck::Batch batch = await(TipCheck::many(shapes.client, shapes.scene.repository, shapes.tips,
                                                       shapes.base, shapes.index(), shapes.line()));
    EXPECT_TRUE(batch.unsettled.contains(headOf(shapes.scene.app, QStringLiteral("squashpr"))));
    EXPECT_FALSE(batch.facts.contains(headOf(shapes.scene.app, QStringLiteral("squashpr"))));
}

TEST_F(TipCheckTest, ATipWithoutOwnCommitsOffACutLineGetsNoEvidence) {
    const Shapes& shapes = *shared;
    const QString merged = headOf(shapes.scene.app, QStringLiteral("merged"));
    const QString ff = headOf(shapes.scene.app, QStringLiteral("ff"));
    const TipCheck::FirstParentLine whole = shapes.line();
    EXPECT_FALSE(whole.isCut);
    EXPECT_EQ(TipCheck::withoutOwnCommits(merged, shapes.base, whole).merge, MergeEvidence::mergeCommit());
    EXPECT_EQ(TipCheck::withoutOwnCommits(ff, shapes.base, whole).merge, std::nullopt);
    // Cut before both: neither can be told from a commit further down the line.
    const TipCheck::FirstParentLine cut = shapes.line(2);
    EXPECT_TRUE(cut.isCut);
    EXPECT_EQ(cut.commits.size(), 2);
    EXPECT_EQ(TipCheck::withoutOwnCommits(merged, shapes.base, cut).merge, std::nullopt);
    EXPECT_EQ(TipCheck::withoutOwnCommits(ff, shapes.base, cut).merge, std::nullopt);
    EXPECT_EQ(*await(TipCheck::one(shapes.client, shapes.scene.repository, merged, shapes.base,
                                   shapes.index(), cut, std::nullopt)),
              (TipFacts{shapes.base, 0, std::nullopt}));
}

TEST_F(TipCheckTest, ParsingIsStrict) {
    EXPECT_FALSE(TipCheck::parseGraph("abcd1234 --all\n"));
    EXPECT_EQ(TipCheck::parseGraph("abcd1234 dcba4321\ndcba4321\n")->size(), 2);
    const TipCheck::FirstParentLine line =
        TipCheck::FirstParentLine::parse(QStringLiteral("c3\nc2\nc1\n"), 3);
    EXPECT_FALSE(line.isCut);
    EXPECT_EQ(line.isAncestor(QStringLiteral("c1"), QStringLiteral("c3")), true);
    EXPECT_EQ(line.isAncestor(QStringLiteral("c3"), QStringLiteral("c1")), false);
    EXPECT_EQ(line.isAncestor(QStringLiteral("c2"), QStringLiteral("c2")), true);
    EXPECT_EQ(line.isAncestor(QStringLiteral("x"), QStringLiteral("c2")), std::nullopt);
    EXPECT_TRUE(TipCheck::FirstParentLine::parse(QStringLiteral("c3\nc2\nc1\n"), 2).isCut);
    // Tips that are not object names are never handed to git.
    const TipCheck::Batch batch =
        await(TipCheck::many(GitClient(QStringLiteral("/nonexistent/git")), QStringLiteral("/r"),
                             {QStringLiteral("--all")}, QStringLiteral("abcd1234"), {}, line));
    EXPECT_TRUE(batch.facts.isEmpty() && batch.unsettled.isEmpty() && batch.uncounted.isEmpty());
}

} // namespace
} // namespace tallix
