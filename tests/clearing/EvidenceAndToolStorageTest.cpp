// What the scanner hands out on request: a row's commits and files, and the tools' storage
// with its hour of reuse.
#include "clearing/ClearingScene.h"

#include "core/branches/BranchesScanner.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;

TEST(EvidenceTest, CommitsAndFilesAsFarAsTheRowsFactsSay) {
    ClearingScene scene;
    scene.makeClone();
    scene.checkout(QStringLiteral("seven"), true);
    for (int i = 0; i < 7; ++i)
        commit(scene.app, {{QStringLiteral("s%1.txt").arg(i), "s\n"}}, QStringLiteral("Seven %1").arg(i));
    scene.checkout(QStringLiteral("main"));
    scene.checkout(QStringLiteral("five"), true);
    for (int i = 0; i < 5; ++i)
        commit(scene.app, {{QStringLiteral("f%1.txt").arg(i), "f\n"}}, QStringLiteral("Five %1").arg(i));
    scene.checkout(QStringLiteral("main"));
    const QString folder = scene.root + QStringLiteral("/five-wt");
    scene.addWorktree(folder, QStringLiteral("five"));
    for (int i = 0; i < 10; ++i)
        writeFile(folder + QStringLiteral("/new%1.txt").arg(i), "n\n");
    BranchesScanner scanner(scene.clearingEnvironment(true));
    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    const WorkItem seven = *row(snapshot, item(scene.repository, "branch", QStringLiteral("seven")));
    const WorkItem five = *row(snapshot, item(scene.repository, "worktree", folder));
    ASSERT_EQ(seven.facts.commitsAtRisk, 7);
    ASSERT_EQ(five.facts.untrackedFiles, 10);

    const auto subjects = [](const char* prefix, int from, int to) {
        QStringList list;
        for (int i = from; i >= to; --i)
            list.append(QString::fromLatin1(prefix) + QString::number(i));
        return list;
    };
    struct Case {
        const char* name;
        WorkItem item;
        WorkEvidence expected;
    };
    QList<Case> cases;
    WorkItem counted = seven;
    counted.facts.commitsAtRisk = 0;
    counted.facts.ownCommits.reset();
    cases.append({"SevenPrintedNoCount", counted, {subjects("Seven ", 6, 1), 1, {}, 0}});
    counted.facts.ownCommits = 20;
    cases.append({"TwentyOwn", counted, {subjects("Seven ", 6, 1), 14, {}, 0}});
    cases.append({"AtRiskCountsFirst", seven, {subjects("Seven ", 6, 1), 1, {}, 0}});
    WorkItem fewer = five;
    fewer.facts.commitsAtRisk = 0;
    fewer.facts.ownCommits = 3;
    WorkEvidence fewerExpected{subjects("Five ", 4, 0), 0, {}, 4};
    for (int i = 0; i < 6; ++i)
        fewerExpected.files.append(QStringLiteral("new%1.txt").arg(i));
    cases.append({"FiveWithTenNewFiles", fewer, fewerExpected});
    WorkItem detached = fewer;
    detached.tip.reset();
    cases.append({"NoTipStillFiles", detached, {{}, 0, fewerExpected.files, 4}});
    WorkItem elsewhere = seven;
    elsewhere.repositoryID = scene.root + QStringLiteral("/other/.git");
    cases.append({"RepositoryNotRead", elsewhere, {}});
    WorkItem optionLike = seven;
    optionLike.tip = QStringLiteral("--output=/tmp/x");
    cases.append({"TipThatIsNoObjectName", optionLike, {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(await(scanner.evidence(c.item)), c.expected);
    }

    // Counts of 0 ask git for no file list.
    WorkItem clean = five;
    clean.facts.changedFiles = 0;
    clean.facts.untrackedFiles = 0;
    scene.counting.reset();
    EXPECT_TRUE(await(scanner.evidence(clean)).files.isEmpty());
    EXPECT_EQ(scene.runsOf(QStringLiteral("status")), 0);

    BranchesScanner::Environment withoutGit = scene.clearingEnvironment();
    withoutGit.git.reset();
    BranchesScanner missing(withoutGit);
    EXPECT_EQ(await(missing.evidence(seven)), WorkEvidence());
}

struct ToolCase {
    const char* name;
    std::optional<qint64> measuredAgo; // seconds before now; none: never measured
    bool force;
    bool measures;
};

void PrintTo(const ToolCase& c, std::ostream* os) {
    *os << c.name;
}

class ToolStorageTest : public ::testing::TestWithParam<ToolCase> {
  protected:
    ClearingScene scene;
    int measurements = 0;
    const ToolStorageEntry stored{QStringLiteral("Codex"), QStringLiteral("/h/.codex"), 1,
                                  ToolStorageKind::history};
    const ToolStorageEntry measured{QStringLiteral("Codex"), QStringLiteral("/h/.codex"), 2,
                                    ToolStorageKind::history};

    BranchesScanner::Environment environment() {
        BranchesScanner::Environment environment = scene.clearingEnvironment();
        environment.measureToolStorage = [this](QString home,
                                                CancelToken) -> QCoro::Task<QList<ToolStorageEntry>> {
            EXPECT_EQ(home, scene.home);
            ++measurements;
            co_return QList<ToolStorageEntry>{measured};
        };
        return environment;
    }
    void storeMeasurement(std::optional<qint64> ago) {
        BranchesCacheFile cache;
        cache.sessionFormat = 2;
        cache.toolStorage = {stored};
        if (ago)
            cache.toolStorageMeasuredAt = scene.clock->now().addSecs(-*ago);
        scene.writeCache(cache);
    }
};

TEST_P(ToolStorageTest, IsReusedForLessThanAnHourUnlessForced) {
    const ToolCase& c = GetParam();
    storeMeasurement(c.measuredAgo);
    BranchesScanner scanner(environment());
    const QList<ToolStorageEntry> entries = await(scanner.toolStorage(c.force));
    EXPECT_EQ(measurements, c.measures ? 1 : 0);
    EXPECT_EQ(entries, QList<ToolStorageEntry>{c.measures ? measured : stored});
    const BranchesCacheFile onDisk = *scene.cacheOnDisk();
    EXPECT_EQ(onDisk.toolStorage, entries);
    if (c.measures)
        EXPECT_EQ(onDisk.toolStorageMeasuredAt, scene.clock->now());
}

INSTANTIATE_TEST_SUITE_P(Ages, ToolStorageTest,
                         ::testing::Values(ToolCase{"NeverMeasured", std::nullopt, false, true},
                                           ToolCase{"FiftyNineMinutes", 3540, false, false},
                                           ToolCase{"ASecondShortOfAnHour", 3599, false, false},
                                           ToolCase{"AnHour", 3600, false, true},
                                           ToolCase{"Forced", 60, true, true},
                                           // A clock set back must not keep it for ever.
                                           ToolCase{"MeasuredInTheFuture", -60, false, true}),
                         [](const ::testing::TestParamInfo<ToolCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ToolStorageTest, ACancelledMeasurementIsReturnedButNotKept) {
    storeMeasurement(7200);
    const QByteArray before = [&] {
        QFile file(scene.cacheFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    BranchesScanner scanner(environment());
    const CancelToken token;
    token.cancel();
    EXPECT_EQ(await(scanner.toolStorage(false, token)), QList<ToolStorageEntry>{measured});
    QFile file(scene.cacheFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Still the old one in memory, so the next request measures again.
    EXPECT_EQ(await(scanner.toolStorage(false)), QList<ToolStorageEntry>{measured});
    EXPECT_EQ(measurements, 2);
}

} // namespace
} // namespace tallix
