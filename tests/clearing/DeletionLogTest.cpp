// The deletion log: what a crash leaves of it, logs that do not read, the records it keeps,
// and restores that start from the log on disk.
#include "clearing/ClearingScene.h"

#include "core/branches/BranchesPresentation.h"
#include "core/branches/DeletionLog.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace tallix {
namespace {

using namespace test;

const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

DeletionRecord record(const QString& name, const QDateTime& deletedAt) {
    DeletionRecord record;
    record.id = QUuid::createUuid();
    record.repositoryDirectory = QStringLiteral("/r/.git");
    record.repositoryName = QStringLiteral("r");
    record.displayName = name;
    record.branch = name;
    record.branchWasDeleted = true;
    record.tip = QStringLiteral("0123abcd");
    record.deletedAt = deletedAt;
    return record;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    bool reads;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

QByteArray oneRecordWith(const char* key, const QJsonValue& value) {
    QJsonObject object = record(QStringLiteral("a"), now).toJson();
    object.insert(QLatin1String(key), value);
    return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact);
}

class DeletionLogDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DeletionLogDecodeTest, ReadsOnlyWholeLogs) {
    EXPECT_EQ(DeletionLog::decoded(GetParam().bytes).has_value(), GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, DeletionLogDecodeTest,
    ::testing::Values(
        DecodeCase{"Empty", "[]", true},
        DecodeCase{"OneRecord", oneRecordWith("displayName", QStringLiteral("a")), true},
        DecodeCase{"BracedUUID",
                   oneRecordWith("id", QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")), false},
        DecodeCase{"ShortUUID", oneRecordWith("id", QStringLiteral("6F9619FF-8B86-D011-B42D")), false},
        DecodeCase{"DateAsText", oneRecordWith("deletedAt", QStringLiteral("2026-01-01T00:00:00Z")), false},
        DecodeCase{"DateBeyondRange", oneRecordWith("deletedAt", 1e300), false},
        DecodeCase{"ElementNotAnObject", "[1]", false}, DecodeCase{"NotAnArray", R"({"id":"x"})", false},
        DecodeCase{"CutShort", "[{\"id\":", false}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

struct CapCase {
    const char* name;
    qint64 oldestAgeSeconds; // of the last of 50 stored records
    qsizetype kept;
};

void PrintTo(const CapCase& c, std::ostream* os) {
    *os << c.name;
}

class DeletionLogCapTest : public ::testing::TestWithParam<CapCase> {};

TEST_P(DeletionLogCapTest, NeverDropsARecordYoungerThanTwoWeeks) {
    QList<DeletionRecord> records;
    for (int i = 0; i < DeletionLog::cap - 1; ++i)
        records.append(record(QStringLiteral("r%1").arg(i), now.addSecs(-60)));
    records.append(record(QStringLiteral("oldest"), now.addSecs(-GetParam().oldestAgeSeconds)));
    const QList<DeletionRecord> kept =
        DeletionLog::inserted(records, record(QStringLiteral("new"), now), now);
    ASSERT_EQ(kept.size(), GetParam().kept);
    EXPECT_EQ(kept.first().displayName, QStringLiteral("new"));
    EXPECT_EQ(kept.last().displayName == QStringLiteral("oldest"), GetParam().kept == DeletionLog::cap + 1);
}

INSTANTIATE_TEST_SUITE_P(Ages, DeletionLogCapTest,
                         ::testing::Values(CapCase{"FifteenDays", 15 * 86400, 50},
                                           CapCase{"ExactlyFourteenDays", 14 * 86400, 50},
                                           CapCase{"ASecondYounger", 14 * 86400 - 1, 51},
                                           CapCase{"OneMinute", 60, 51}, CapCase{"InTheFuture", -3600, 51}),
                         [](const ::testing::TestParamInfo<CapCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(DeletionLogCap, OldRecordsMakeRoomOneByOne) {
    QList<DeletionRecord> records;
    for (int i = 0; i < DeletionLog::cap; ++i)
        records.append(record(QStringLiteral("r%1").arg(i), now.addDays(-30)));
    for (int i = 0; i < 3; ++i)
        records = DeletionLog::inserted(records, record(QStringLiteral("n%1").arg(i), now), now);
    ASSERT_EQ(records.size(), DeletionLog::cap);
    EXPECT_EQ(records.first().displayName, QStringLiteral("n2"));
    EXPECT_EQ(records.last().displayName, QStringLiteral("r46"));
}

TEST(DeletionLogAside, NamesCarryTheUTCTime) {
    const QDateTime local = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC).toOffsetFromUtc(3600);
    EXPECT_EQ(DeletionLog::asideName(QStringLiteral("/s/branch-deletions.json"), local),
              QStringLiteral("/s/branch-deletions.json.unreadable-20260304T050607Z"));
    EXPECT_EQ(DeletionLog::asideName(QStringLiteral("/s/log"), local, 3),
              QStringLiteral("/s/log.unreadable-20260304T050607Z-3"));
}

class DeletionLogTest : public ::testing::Test {
  protected:
    ClearingScene scene;
    QString id(const QString& branch) const { return item(scene.repository, "branch", branch); }

    QStringList mergedBranches(int count) {
        scene.makeClone();
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            scene.mergedBranch(QStringLiteral("b%1").arg(i));
            ids.append(id(QStringLiteral("b%1").arg(i)));
        }
        scene.push(QStringLiteral("main"));
        return ids;
    }
};

TEST_F(DeletionLogTest, AClearingKilledAfterItsSecondRemovalLeavesTwoRecords) {
    mergedBranches(4);
    QProcess child;
    child.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                {scene.app, scene.home, scene.cacheFile, scene.logFile,
                 scene.support + QStringLiteral("/pending-removals.json")});
    ASSERT_TRUE(child.waitForFinished(100000)) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), SIGKILL);

    const std::optional<QList<DeletionRecord>> log = scene.logOnDisk();
    ASSERT_TRUE(log);
    ASSERT_EQ(log->size(), 2);
    EXPECT_EQ(log->at(0).displayName, QStringLiteral("b1"));
    EXPECT_EQ(log->at(1).displayName, QStringLiteral("b0"));
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("b0")));
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("b1")));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b2")));

    // The next start offers both and brings them back.
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered, *log);
    for (const DeletionRecord& cleared : offered)
        EXPECT_EQ(await(scanner.undo(cleared)), RestoreOutcome::restored());
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b1")));
}

TEST_F(DeletionLogTest, ALogThatDoesNotReadIsSetAsideByteForByte) {
    const QStringList ids = mergedBranches(3);
    const QList<QByteArray> unreadable = {oneRecordWith("id", QStringLiteral("not-a-uuid")),
                                          oneRecordWith("deletedAt", QStringLiteral("yesterday")),
                                          QByteArray("\x00\xff[{", 4)};
    QStringList asides;
    for (int i = 0; i < unreadable.size(); ++i) {
        SCOPED_TRACE(i);
        writeFile(scene.logFile, unreadable[i]);
        BranchesScanner scanner(scene.clearingEnvironment());
        scene.scan(scanner);
        EXPECT_TRUE(scanner.currentSnapshot().deletions.isEmpty());
        // Scanning reads the log but never writes it.
        EXPECT_EQ(readAll(scene.logFile), unreadable[i]);

        const BranchesScanner::Clearing clearing = scene.clear(scanner, scene.review(scanner, {ids[i]}));
        ASSERT_EQ(clearing.outcomes.size(), 1);
        EXPECT_EQ(clearing.outcomes.first().kind(), DeletionOutcome::Kind::deleted);
        const QString aside = DeletionLog::asideName(scene.logFile, scene.clock->now(), i + 1);
        EXPECT_EQ(readAll(aside), unreadable[i]);
        ASSERT_EQ(scene.logOnDisk()->size(), 1);
        EXPECT_EQ(scene.logOnDisk()->first().displayName, QStringLiteral("b%1").arg(i));
        asides.append(aside);
    }
    // Each earlier copy is still there.
    for (int i = 0; i < asides.size(); ++i)
        EXPECT_EQ(readAll(asides[i]), unreadable[i]);
}

TEST_F(DeletionLogTest, ALogThatCanBeNeitherReadNorSetAsideRefusesEveryRow) {
    const QStringList ids = mergedBranches(2);
    const QByteArray corrupt = "[{\"id\":\"nope\"}]";
    writeFile(scene.logFile, corrupt);
    // Every name the log could be moved to is taken.
    for (int attempt = 1; attempt <= 100; ++attempt)
        writeFile(DeletionLog::asideName(scene.logFile, scene.clock->now(), attempt), "taken");
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const BranchesScanner::Clearing clearing = scene.clear(scanner, scene.review(scanner, ids));
    ASSERT_EQ(clearing.outcomes.size(), 2);
    for (const DeletionOutcome& outcome : clearing.outcomes)
        EXPECT_EQ(outcome.reason(), BranchesScanner::cannotKeepRecord);
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b1")));
    EXPECT_EQ(readAll(scene.logFile), corrupt);
    EXPECT_EQ(readAll(DeletionLog::asideName(scene.logFile, scene.clock->now(), 1)), "taken");
}

TEST_F(DeletionLogTest, ALogThatCannotBeWrittenIsSaidAndItsRecordsStillRestore) {
    const QStringList ids = mergedBranches(1);
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    // A folder nobody can make, not even root: as good as a full disk for the log.
    environment.deletionLogFile = QStringLiteral("/proc/self/tallix-no-such-folder/branch-deletions.json");
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const BranchesScanner::Clearing clearing = scene.clear(scanner, scene.review(scanner, ids));
    ASSERT_EQ(clearing.outcomes.size(), 1);
    EXPECT_EQ(clearing.outcomes.first().kind(), DeletionOutcome::Kind::deleted);
    EXPECT_EQ(clearing.logProblem, BranchesScanner::cannotSaveRecord);
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("b0")));

    // Until quit the record is offered all the same.
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(await(scanner.undo(offered.first())), RestoreOutcome::restored());
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));
}

TEST_F(DeletionLogTest, SixtyClearedRowsAreSixtyRestorableRecords) {
    scene.makeClone();
    QStringList ids;
    for (int i = 0; i < 60; ++i) {
        const QString branch = QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0'));
        git(scene.app, {QStringLiteral("branch"), branch});
        ids.append(id(branch));
    }
    scene.push(QStringLiteral("main"));
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const BranchesScanner::Clearing clearing = scene.clear(scanner, scene.review(scanner, ids));
    ASSERT_EQ(clearing.outcomes.size(), 60);
    for (const DeletionOutcome& outcome : clearing.outcomes)
        ASSERT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    const std::optional<QList<DeletionRecord>> log = scene.logOnDisk();
    ASSERT_TRUE(log);
    EXPECT_EQ(log->size(), 60);
    EXPECT_EQ(BranchesPresentation::restorable(*log, scene.clock->now()).size(), 60);
    EXPECT_EQ(scanner.currentSnapshot().deletions, *log);
}

TEST_F(DeletionLogTest, ARestoreByAScannerThatNeverLoadedKeepsTheOtherRecords) {
    const QStringList ids = mergedBranches(2);
    {
        BranchesScanner scanner(scene.clearingEnvironment());
        scene.scan(scanner);
        ASSERT_EQ(scene.clear(scanner, scene.review(scanner, ids)).outcomes.size(), 2);
    }
    const QList<DeletionRecord> log = *scene.logOnDisk();
    ASSERT_EQ(log.size(), 2);
    BranchesScanner fresh(scene.clearingEnvironment());
    EXPECT_EQ(await(fresh.undo(log.last())), RestoreOutcome::restored());
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>{log.first()});
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));

    // A restore git cannot do keeps its record.
    git(scene.app,
        {QStringLiteral("branch"), QStringLiteral("b1"), headOf(scene.app, QStringLiteral("main~1"))});
    const RestoreOutcome refused = await(fresh.undo(log.first()));
    EXPECT_EQ(refused.kind(), RestoreOutcome::Kind::failed);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>{log.first()});
}

TEST_F(DeletionLogTest, RecordsAnEarlierRunLeftUnderWayAreSettledFromWhatGitShows) {
    mergedBranches(1);
    const QString tip = headOf(scene.app, QStringLiteral("b0"));
    const auto underWay = [&](const QString& branch, const QString& repository) {
        DeletionRecord kept = record(branch, now);
        kept.repositoryDirectory = repository;
        kept.tip = tip;
        kept.underWay = true;
        return kept;
    };
    // Still there at its tip: nothing was removed. Gone: the clearing removed it. In a repository
    // git can't read: asked again next time. A finished record stays as it is.
    const DeletionRecord untouched = underWay(QStringLiteral("b0"), scene.repository);
    const DeletionRecord removed = underWay(QStringLiteral("gone"), scene.repository);
    const DeletionRecord unknown = underWay(QStringLiteral("lost"), scene.root + QStringLiteral("/nowhere"));
    const DeletionRecord finished = record(QStringLiteral("old"), now.addDays(-1));
    writeFile(scene.logFile, DeletionLog::encoded({untouched, removed, unknown, finished}));

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    DeletionRecord settled = removed;
    settled.underWay = false;
    EXPECT_EQ(scanner.currentSnapshot().deletions, (QList<DeletionRecord>{settled, finished}));
    EXPECT_EQ(scene.logOnDisk(), (QList<DeletionRecord>{settled, unknown, finished}));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));
}

} // namespace
} // namespace tallix
