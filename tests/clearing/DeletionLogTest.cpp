// The deletion log: what a crash leaves of it, logs that do not read, the records it keeps,
// and restores that start from the log on disk.
#include "clearing/ClearingScene.h"
#include "clearing/WorktreeOwnSettings.h"
#include "support/HangGuard.h"

#include "core/branches/BranchesPresentation.h"
#include "core/branches/DeletionLog.h"
#include "core/branches/DeletionLogFile.h"
#include "core/files/UnreadableFile.h"
#include "core/git/clearing/PendingRemovals.h"
#include "support/Mounts.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
        DecodeCase{"CutShort", "[{\"id\":", false},
        // A step a later build notes, with more to say of it, still reads.
        DecodeCase{
            "StepOfALaterBuild",
            oneRecordWith("restoreStep", QJsonObject{{QStringLiteral("name"), QStringLiteral("rebase")},
                                                     {QStringLiteral("begunAt"), 1.5},
                                                     {QStringLiteral("endsBy"), 2.5},
                                                     {QStringLiteral("locks"), QJsonArray{}},
                                                     {QStringLiteral("more"), true}}),
            true},
        DecodeCase{"StepWithoutItsStart",
                   oneRecordWith("restoreStep", QJsonObject{{QStringLiteral("name"), QStringLiteral("add")},
                                                            {QStringLiteral("endsBy"), 2.5},
                                                            {QStringLiteral("locks"), QJsonArray{}}}),
                   false},
        DecodeCase{"StepExpectingALockItDoesNotName",
                   oneRecordWith("restoreStep",
                                 QJsonObject{{QStringLiteral("name"), QStringLiteral("add")},
                                             {QStringLiteral("begunAt"), 1.5},
                                             {QStringLiteral("endsBy"), 2.5},
                                             {QStringLiteral("locks"), QJsonArray{}},
                                             {QStringLiteral("expected"),
                                              QJsonArray{QJsonObject{
                                                  {QStringLiteral("path"), QStringLiteral("/x.lock")},
                                                  {QStringLiteral("holds"), QStringLiteral("written")},
                                                  {QStringLiteral("texts"), QJsonArray{}}}}}}),
                   false},
        DecodeCase{"StepLocksNotText",
                   oneRecordWith("restoreStep", QJsonObject{{QStringLiteral("name"), QStringLiteral("add")},
                                                            {QStringLiteral("begunAt"), 1.5},
                                                            {QStringLiteral("endsBy"), 2.5},
                                                            {QStringLiteral("locks"), QJsonArray{1}}}),
                   false}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// The step a restore notes reads back as it was written, to the millisecond its times are
// compared at, with what each lock may hold.
TEST(DeletionLogDecode, ANotedStepReadsBackAsWritten) {
    DeletionRecord noted = record(QStringLiteral("a"), now);
    noted.restoring = true;
    StepNote::Lock tookOver =
        StepNote::Lock::lines(QStringLiteral("/s/.git/config.lock"), StepNote::Lock::Holds::linesRemoved,
                              QStringLiteral("/s/.git/config"), {QStringLiteral("[branch \"a\"]")});
    tookOver.tookOver = true;
    StepNote step{
        QStringLiteral("add"),
        QDateTime::fromMSecsSinceEpoch(1781234567891, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(1781234929891, Qt::UTC),
        {StepNote::Lock::ref(QStringLiteral("/r/.git/refs/heads/a.lock"), QStringLiteral("0123abcd")),
         StepNote::Lock::empty(QStringLiteral("/r/.git/packed-refs.lock")),
         StepNote::Lock::index(QStringLiteral("/r/.git/worktrees/a/index.lock")),
         StepNote::Lock::lines(QStringLiteral("/r/.git/config.lock"), StepNote::Lock::Holds::linesAdded,
                               QStringLiteral("/r/.git/config"), {QStringLiteral("\tremote = ")},
                               QStringLiteral("/r/.git/.tallix-0123456789abcdef-config.lock")),
         tookOver},
        QStringList{QStringLiteral("old")},
        StepNote::Made{QStringLiteral("a1"), 4242},
        true};
    step.detached = true;
    noted.step = step;
    EXPECT_EQ(DeletionLog::decoded(DeletionLog::encoded({noted})), QList<DeletionRecord>{noted});
    // None before is not the same as none noted.
    noted.step->recordsBefore = QStringList();
    EXPECT_EQ(DeletionLog::decoded(DeletionLog::encoded({noted})), QList<DeletionRecord>{noted});
}

// An earlier build's note names its locks alone, and the records without a gitdir before its
// add: each lock is taken to hold nothing yet, and no record before it is known.
TEST(DeletionLogDecode, AStepOfAnEarlierBuildProvesLess) {
    QJsonObject object = record(QStringLiteral("a"), now).toJson();
    object.insert(
        QStringLiteral("restoreStep"),
        QJsonObject{{QStringLiteral("name"), QStringLiteral("add")},
                    {QStringLiteral("begunAt"), 1.5},
                    {QStringLiteral("endsBy"), 2.5},
                    {QStringLiteral("locks"), QJsonArray{QStringLiteral("/r/.git/refs/heads/a.lock")}},
                    {QStringLiteral("unlistedBefore"), QJsonArray{QStringLiteral("old")}}});
    const std::optional<DeletionRecord> read = DeletionRecord::fromJson(object);
    ASSERT_TRUE(read && read->step);
    EXPECT_EQ(read->step->locks,
              QList<StepNote::Lock>{StepNote::Lock::empty(QStringLiteral("/r/.git/refs/heads/a.lock"))});
    EXPECT_EQ(read->step->recordsBefore, std::nullopt);
}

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
    const QList<DeletionRecord> kept = DeletionLog::applied(
        records, {DeletionLog::Change::finished(record(QStringLiteral("new"), now))}, now);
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
        records = DeletionLog::applied(
            records, {DeletionLog::Change::finished(record(QStringLiteral("n%1").arg(i), now))}, now);
    ASSERT_EQ(records.size(), DeletionLog::cap);
    EXPECT_EQ(records.first().displayName, QStringLiteral("n2"));
    EXPECT_EQ(records.last().displayName, QStringLiteral("r46"));
}

// Where a log Tallix could not read is kept: "<file>.unreadable-<UTC time>", "-<n>" from the
// second in one second on.
QString unreadableAside(const QString& file, const QDateTime& now, int attempt) {
    return file + QStringLiteral(".unreadable-") +
           now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")) +
           (attempt > 1 ? QStringLiteral("-%1").arg(attempt) : QString());
}

TEST(DeletionLogAside, NamesCarryTheUTCTimeAndNeverTakeAnEarlierOnesPlace) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString log = folder.filePath(QStringLiteral("branch-deletions.json"));
    const QDateTime local = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC).toOffsetFromUtc(3600);
    for (const QString& expected :
         {QStringLiteral(".unreadable-20260304T050607Z"), QStringLiteral(".unreadable-20260304T050607Z-2"),
          QStringLiteral(".unreadable-20260304T050607Z-3")}) {
        writeFile(log, "damaged");
        const UnreadableFile::SetAside aside = UnreadableFile::setAside(log, local);
        EXPECT_TRUE(aside.cleared);
        EXPECT_EQ(aside.keptAs, log + expected);
    }
}

DeletionRecord underWayRecord(const QString& name) {
    DeletionRecord kept = record(name, now);
    kept.underWay = true;
    return kept;
}

// Fifty finished records a month old, oldest last; the same each time.
QList<DeletionRecord> fullOldLog() {
    static const QList<DeletionRecord> records = [] {
        QList<DeletionRecord> made;
        for (int i = 0; i < DeletionLog::cap; ++i)
            made.append(record(QStringLiteral("old%1").arg(i), now.addDays(-30).addSecs(-i)));
        return made;
    }();
    return records;
}

struct ChangeCase {
    const char* name;
    QList<DeletionRecord> before;
    QList<DeletionLog::Change> changes;
    QList<DeletionRecord> after;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class DeletionLogChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(DeletionLogChangeTest, AppliesToTheLogAsRead) {
    const ChangeCase& c = GetParam();
    const QList<DeletionRecord> once = DeletionLog::applied(c.before, c.changes, now);
    EXPECT_EQ(once, c.after);
    // A change applied again, as a write that is made good later does, changes nothing more.
    EXPECT_EQ(DeletionLog::applied(once, c.changes, now), c.after);
}

const DeletionRecord rowUnderWay = underWayRecord(QStringLiteral("row"));
const DeletionRecord rowFinished = [] {
    DeletionRecord finished = rowUnderWay;
    finished.underWay = false;
    return finished;
}();
const DeletionRecord otherUnderWay = underWayRecord(QStringLiteral("other"));
const DeletionRecord oldRestoring = [] {
    DeletionRecord restoring = record(QStringLiteral("restoring"), now.addDays(-40));
    restoring.restoring = true;
    return restoring;
}();
// The row's record claimed for a restore by one process or another, and waiting for one.
DeletionRecord claimedBy(const QUuid& mark) {
    DeletionRecord claimed = rowFinished;
    claimed.restoring = true;
    claimed.heldBy = mark;
    return claimed;
}
const QUuid thisTallix = QUuid::createUuid();
const QUuid otherTallix = QUuid::createUuid();
const DeletionRecord rowWaiting = [] {
    DeletionRecord waiting = rowFinished;
    waiting.restoring = true;
    waiting.unfinishedBecause = QStringLiteral("Git couldn't restore the folder: fatal: simulated");
    return waiting;
}();

INSTANTIATE_TEST_SUITE_P(
    Changes, DeletionLogChangeTest,
    ::testing::Values(
        ChangeCase{"ARowThatRemovesNothingCostsNoOldRecord",
                   fullOldLog(),
                   {DeletionLog::Change::begun(rowUnderWay), DeletionLog::Change::dropped(rowUnderWay.id)},
                   fullOldLog()},
        ChangeCase{"AFinishedRowTakesTheOldestOnesPlace",
                   fullOldLog(),
                   {DeletionLog::Change::begun(rowUnderWay), DeletionLog::Change::finished(rowFinished)},
                   QList<DeletionRecord>{rowFinished} + fullOldLog().mid(0, DeletionLog::cap - 1)},
        ChangeCase{"RecordsUnderWayOrRestoringNeitherCountNorGo",
                   fullOldLog() + QList<DeletionRecord>{oldRestoring},
                   {DeletionLog::Change::begun(rowUnderWay)},
                   QList<DeletionRecord>{rowUnderWay} + fullOldLog() + QList<DeletionRecord>{oldRestoring}},
        ChangeCase{"ABeginningNeverUndoesItsFinish",
                   {},
                   {DeletionLog::Change::finished(rowFinished), DeletionLog::Change::begun(rowUnderWay)},
                   {rowFinished}},
        ChangeCase{"SettledOnlyWhileTheLogHoldsWhatWasSeen",
                   {rowFinished},
                   {DeletionLog::Change::settled(rowUnderWay, std::nullopt)},
                   {rowFinished}},
        ChangeCase{
            "SettledToNothing", {rowUnderWay}, {DeletionLog::Change::settled(rowUnderWay, std::nullopt)}, {}},
        ChangeCase{"ReplacedOnlyWhereItIs", {}, {DeletionLog::Change::replaced(rowFinished)}, {}},
        ChangeCase{"AClaimTakesARecordNobodyRestores",
                   {rowFinished},
                   {DeletionLog::Change::claimed(claimedBy(thisTallix))},
                   {claimedBy(thisTallix)}},
        ChangeCase{"AClaimTakesARestoreThatWaits",
                   {rowWaiting},
                   {DeletionLog::Change::claimed(claimedBy(thisTallix))},
                   {claimedBy(thisTallix)}},
        ChangeCase{"AClaimNeverTakesOneAnotherRestores",
                   {claimedBy(otherTallix)},
                   {DeletionLog::Change::claimed(claimedBy(thisTallix))},
                   {claimedBy(otherTallix)}},
        ChangeCase{"AClaimNeverTakesARecordUnderWay",
                   {rowUnderWay},
                   {DeletionLog::Change::claimed(claimedBy(thisTallix))},
                   {rowUnderWay}},
        ChangeCase{"AClaimNeverBringsBackARecordGone",
                   {oldRestoring},
                   {DeletionLog::Change::claimed(claimedBy(thisTallix))},
                   {oldRestoring}},
        ChangeCase{"RecordsBegunTogetherGoInFrontNewestFirst",
                   {oldRestoring},
                   {DeletionLog::Change::begun(rowUnderWay), DeletionLog::Change::begun(otherUnderWay),
                    DeletionLog::Change::finished(rowFinished)},
                   {otherUnderWay, rowFinished, oldRestoring}},
        ChangeCase{"ARecordDroppedAndFinishedAgainGoesInFront",
                   {oldRestoring, rowUnderWay},
                   {DeletionLog::Change::dropped(rowUnderWay.id), DeletionLog::Change::finished(rowFinished)},
                   {rowFinished, oldRestoring}},
        ChangeCase{"ARecordBegunAndDroppedInOneWriteLeavesNoTrace",
                   {oldRestoring},
                   {DeletionLog::Change::begun(otherUnderWay), DeletionLog::Change::begun(rowUnderWay),
                    DeletionLog::Change::dropped(otherUnderWay.id)},
                   {rowUnderWay, oldRestoring}}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// How many records the looks for a record went through while work ran.
template <class Work> qint64 recordsLookedAt(Work work) {
    static std::atomic<qint64> looked{0};
    looked = 0;
    DeletionLog::lookWatch = [](qsizetype records) { looked += records; };
    const auto stop = qScopeGuard([] { DeletionLog::lookWatch = nullptr; });
    work();
    return looked;
}

// A clearing hands a log of thousands of records thousands of changes at once (a batch's records
// begun, finished, dropped): each change finds its record without searching the log.
TEST(DeletionLogChanges, EachChangeFindsItsRecordWithoutSearchingTheLog) {
    constexpr int logged = 2000, begun = 100;
    QList<DeletionRecord> log;
    for (int i = 0; i < logged; ++i)
        log.append(record(QStringLiteral("r%1").arg(i), now));
    QList<DeletionLog::Change> changes;
    QList<DeletionRecord> expected;
    for (int i = 0; i < begun; ++i) {
        DeletionRecord fresh = underWayRecord(QStringLiteral("n%1").arg(i));
        changes.append(DeletionLog::Change::begun(fresh));
        expected.prepend(fresh);
    }
    // The oldest first, as far from the log's front as a search could be.
    for (int i = logged - 1; i >= 0; --i) {
        if (i % 10 == 0) {
            changes.append(DeletionLog::Change::dropped(log[i].id));
            continue;
        }
        DeletionRecord finished = log[i];
        finished.tip = QStringLiteral("4567cdef");
        changes.append(DeletionLog::Change::finished(finished));
    }
    for (int i = 0; i < logged; ++i)
        if (i % 10 != 0) {
            DeletionRecord finished = log[i];
            finished.tip = QStringLiteral("4567cdef");
            expected.append(finished);
        }
    QList<DeletionRecord> after;
    const qint64 looked = recordsLookedAt([&] { after = DeletionLog::applied(log, changes, now); });
    EXPECT_EQ(after, expected);
    EXPECT_LE(looked, changes.size());
}

// How many records the log's reads decoded and its writes encoded while work ran.
template <class Work> std::pair<qint64, qint64> recordsCoded(Work work) {
    static std::atomic<qint64> decoded{0}, encoded{0};
    decoded = 0;
    encoded = 0;
    DeletionLog::codingWatch = [](qsizetype decodedNow, qsizetype encodedNow) {
        decoded += decodedNow;
        encoded += encodedNow;
    };
    const auto stop = qScopeGuard([] { DeletionLog::codingWatch = nullptr; });
    work();
    return {decoded, encoded};
}

// A change to one record of a long log decodes none while the file holds what this process last
// read or wrote there, and encodes only the record changed; a log another Tallix wrote meanwhile,
// even one of the same size, is read anew, and nothing it holds is lost. Written, the log is what
// encoding it whole gives.
TEST(DeletionLogCoding, AChangeToOneRecordOfALongLogCodesOnlyThatRecord) {
    constexpr qsizetype logged = 500;
    const QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/branch-deletions.json");
    QList<DeletionRecord> log;
    for (qsizetype i = 0; i < logged; ++i)
        log.append(record(QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')), now));
    writeFile(file, DeletionLog::encoded(log));
    const auto change = [&](qsizetype at, const QString& tip) {
        log[at].tip = tip;
        const DeletionLogFile::Changed changed =
            DeletionLogFile::change(file, {DeletionLog::Change::finished(log[at])}, now);
        EXPECT_FALSE(changed.failure);
        EXPECT_EQ(changed.records, log);
    };
    struct Step {
        const char* name;
        std::function<void()> before; // not counted
        std::function<void()> work;
        qint64 decoded;
        qint64 encoded;
    };
    const auto nothing = [] {};
    const QList<Step> steps = {
        {"ReadFirst", nothing, [&] { EXPECT_EQ(DeletionLogFile::read(file).records, log); }, logged, 0},
        // Read, not written here: each record is encoded once, then taken as written.
        {"FirstChange", nothing, [&] { change(7, QStringLiteral("4567cdef")); }, 0, logged},
        {"NextChange", nothing, [&] { change(300, QStringLiteral("89abcdef")); }, 0, 1},
        {"ReadAgain", nothing, [&] { EXPECT_EQ(DeletionLogFile::read(file).records, log); }, 0, 0},
        {"AfterAnotherTallixWroteTheSameSize",
         [&] {
             log[3].tip = QStringLiteral("fedcba98");
             writeFile(file, DeletionLog::encoded(log));
         },
         [&] { change(400, QStringLiteral("76543210")); }, logged, logged},
        {"NextChangeAfterTheirs", nothing, [&] { change(5, QStringLiteral("01234567")); }, 0, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        const auto [decoded, encoded] = recordsCoded(step.work);
        EXPECT_EQ(decoded, step.decoded);
        EXPECT_EQ(encoded, step.encoded);
        EXPECT_EQ(readAll(file), DeletionLog::encoded(log));
    }
}

// A log holding one id twice (written by hand, or by a fault) is changed at its first record
// of that id, then at the next once that one has gone, as a search from the front would.
TEST(DeletionLogChanges, AnIdTwiceInTheLogIsChangedFirstWhereItComesFirst) {
    const DeletionRecord first = record(QStringLiteral("twice"), now);
    DeletionRecord second = first;
    second.tip = QStringLiteral("4567cdef");
    DeletionRecord finished = first;
    finished.displayName = QStringLiteral("finished");
    const DeletionRecord other = record(QStringLiteral("other"), now);
    EXPECT_EQ(DeletionLog::applied(
                  {first, other, second},
                  {DeletionLog::Change::dropped(first.id), DeletionLog::Change::finished(finished)}, now),
              (QList<DeletionRecord>{other, finished}));
    EXPECT_EQ(
        DeletionLog::applied({first, other, second},
                             {DeletionLog::Change::dropped(first.id), DeletionLog::Change::dropped(first.id),
                              DeletionLog::Change::begun(finished)},
                             now),
        (QList<DeletionRecord>{finished, other}));
}

TEST(DeletionLogClaim, TakesARecordWhoseRestorerEnded) {
    const auto ended = [](const QUuid&) { return false; };
    EXPECT_EQ(DeletionLog::applied({claimedBy(otherTallix)},
                                   {DeletionLog::Change::claimed(claimedBy(thisTallix))}, now, ended),
              QList<DeletionRecord>{claimedBy(thisTallix)});
}

// What a claim took the place of is what a restore that changes nothing writes back.
TEST(DeletionLogClaim, GivesWhatItTookThePlaceOf) {
    const DeletionLog::Change claim = DeletionLog::Change::claimed(claimedBy(thisTallix));
    const struct {
        const char* name;
        DeletionRecord before;
        QList<DeletionRecord> over;
    } cases[] = {{"Waiting", rowWaiting, {rowWaiting}},
                 {"Finished", rowFinished, {rowFinished}},
                 {"ItselfAgain", claimedBy(thisTallix), {}},
                 {"AnotherRestores", claimedBy(otherTallix), {}},
                 {"UnderWay", rowUnderWay, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<DeletionRecord> over;
        DeletionLog::applied({c.before}, {claim}, now, {}, &over);
        EXPECT_EQ(over, c.over);
    }
}

// Only a clearing's own records give up their worktree's own files for room, and only they must
// leave the room for restores free: a claim, or a Restore's end, may fill what a reader keeps
// above the bound, and one that does not fit even so is not written, whatever files the record
// holds.
TEST(DeletionLogFit, OnlyAClearingsRecordsGiveUpTheirOwnFilesForRoom) {
    DeletionRecord withFiles = rowFinished;
    withFiles.worktreePath = QStringLiteral("/r/wt");
    withFiles.worktreeFiles =
        QMap<QString, QByteArray>{{QStringLiteral("config.worktree"), QByteArray(3000, 'c')}};
    DeletionRecord filesOut = withFiles;
    filesOut.worktreeFiles = QMap<QString, QByteArray>{};
    filesOut.worktreeFilesNotKept = {QStringLiteral("config.worktree")};
    DeletionRecord claimed = withFiles;
    claimed.restoring = true;
    claimed.heldBy = thisTallix;
    DeletionRecord waiting = claimed;
    waiting.heldBy.reset();
    waiting.unfinishedBecause = QStringLiteral("Git couldn't restore the folder: fatal: simulated");
    const auto size = [](const DeletionRecord& one) { return qint64(DeletionLog::encoded({one}).size()); };
    // The smallest bound whose share left for restores still lets the record in whole.
    const auto roomyFor = [&](const DeletionRecord& one) {
        qint64 bound = size(one);
        while (bound - DeletionLog::roomForRestores(bound) < size(one))
            ++bound;
        return bound;
    };
    // The smallest bound whose reader keeps that many bytes, where a Restore's changes may go.
    const auto keeping = [](qint64 bytes) {
        qint64 bound = bytes / 2;
        while (DeletionLog::keptBytes(bound) < bytes)
            ++bound;
        return bound;
    };
    const struct {
        const char* name;
        DeletionRecord record;
        DeletionLog::Change change;
        qint64 bound;
        std::optional<DeletionRecord> written;
    } cases[] = {
        {"a clearing's record with room", withFiles, DeletionLog::Change::finished(withFiles),
         roomyFor(withFiles), withFiles},
        {"a clearing's record in the room for restores", withFiles, DeletionLog::Change::finished(withFiles),
         size(withFiles), filesOut},
        {"a record begun in that room", withFiles, DeletionLog::Change::begun(withFiles), size(withFiles),
         filesOut},
        {"a clearing's record without room even so", withFiles, DeletionLog::Change::finished(withFiles),
         size(filesOut), std::nullopt},
        // Above the bound, in the room a reader keeps for restores.
        {"a claim at the bound", claimed, DeletionLog::Change::claimed(claimed), size(claimed) - 1, claimed},
        {"a claim up to what a reader keeps", claimed, DeletionLog::Change::claimed(claimed),
         keeping(size(claimed)), claimed},
        {"a claim past it", claimed, DeletionLog::Change::claimed(claimed), keeping(size(claimed)) - 1,
         std::nullopt},
        {"a Restore's end past it", waiting, DeletionLog::Change::replaced(waiting),
         keeping(size(waiting)) - 1, std::nullopt},
        {"a start's settling past it", waiting, DeletionLog::Change::settled(claimed, waiting),
         keeping(size(waiting)) - 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DeletionLog::Fitted> fitted =
            DeletionLog::fitted({c.record}, {c.change}, c.bound);
        EXPECT_EQ(fitted.has_value(), c.written.has_value());
        if (!fitted || !c.written)
            continue;
        EXPECT_EQ(fitted->records, QList<DeletionRecord>{*c.written});
        EXPECT_EQ(fitted->bytes, DeletionLog::encoded({*c.written}));
        EXPECT_LE(fitted->bytes.size(), DeletionLog::keptBytes(c.bound));
    }
}

// The log's bound in the cases at it: the reader and the writer take it as they take the
// product's 16 MiB, which every such case would encode, write and parse under the sanitizers.
constexpr qint64 smallLogBound = 256 * 1024;

class DeletionLogTest : public ::testing::Test {
  protected:
    ClearingScene scene;
    QString id(const QString& branch) const { return item(scene.repository, "branch", branch); }

    BranchesScanner::Environment boundEnvironment() {
        BranchesScanner::Environment environment = scene.clearingEnvironment();
        environment.deletionLogBytes = smallLogBound;
        return environment;
    }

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

QByteArray compact(const DeletionRecord& kept) {
    return QJsonDocument(kept.toJson()).toJson(QJsonDocument::Compact);
}

QByteArray logOf(const QList<QByteArray>& elements) {
    return '[' + elements.join(',') + ']';
}

// A log holding records that can't be read beside two that can: the reader keeps those two in
// order, and the next change keeps the others in a file of their own, byte for byte, then
// writes the log without them.
TEST_F(DeletionLogTest, ALogPartlyReadKeepsEveryRecordItCanAndSetsTheOthersAsideAlone) {
    const DeletionRecord first = record(QStringLiteral("first"), now);
    const DeletionRecord second = record(QStringLiteral("second"), now.addSecs(-60));
    QJsonObject huge = record(QStringLiteral("huge"), now).toJson();
    huge.insert(QStringLiteral("upstream"), QString(DeletionLog::keptBytes(smallLogBound) + 1024, u'x'));
    const QByteArray pastTheBound = QJsonDocument(huge).toJson(QJsonDocument::Compact);
    QJsonObject badId = record(QStringLiteral("bad"), now).toJson();
    badId.insert(QStringLiteral("id"), QStringLiteral("not-a-uuid"));
    const QByteArray malformed = QJsonDocument(badId).toJson(QJsonDocument::Compact);
    const struct {
        const char* name;
        QList<QByteArray> elements; // "first" and "second" stand for those records
        QList<QByteArray> unread;   // what the file set aside holds, in order
    } cases[] = {
        {"a value past the bound", {"first", pastTheBound, "second"}, {pastTheBound}},
        {"a malformed record", {"first", malformed, "second"}, {malformed}},
        {"no object", {"first", "1", "second", "[{}]", "\"text\""}, {"1", "[{}]", "\"text\""}},
        {"two side by side, first",
         {malformed, " " + pastTheBound, "first", "second"},
         {malformed + ", " + pastTheBound}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString log = folder.filePath(QStringLiteral("branch-deletions.json"));
        QList<QByteArray> elements = c.elements;
        for (QByteArray& element : elements)
            element = element == "first" ? compact(first) : element == "second" ? compact(second) : element;
        writeFile(log, logOf(elements));

        const DeletionLogFile::Reading reading = DeletionLogFile::read(log, smallLogBound);
        EXPECT_EQ(reading.state, DeletionLogFile::State::read);
        EXPECT_EQ(reading.records, (QList<DeletionRecord>{first, second}));
        EXPECT_EQ(reading.unreadableRecords, c.elements.size() - 2);

        const DeletionLogFile::Changed changed = DeletionLogFile::change(log, {}, now, false, smallLogBound);
        EXPECT_EQ(changed.failure, std::nullopt);
        ASSERT_TRUE(changed.setAside);
        EXPECT_EQ(*changed.setAside, unreadableAside(log, now, 1));
        EXPECT_EQ(changed.unreadableRecords, reading.unreadableRecords);
        EXPECT_EQ(readAll(*changed.setAside), logOf(c.unread));
        EXPECT_EQ(DeletionLogFile::read(log, smallLogBound).records, (QList<DeletionRecord>{first, second}));
        EXPECT_EQ(DeletionLogFile::read(log, smallLogBound).unreadableRecords, 0);
    }
}

// A record too big for the log beside one of the user's: Recently Deleted keeps offering it and
// says where the other went, and it restores.
TEST_F(DeletionLogTest, ARecordThatCantBeReadLeavesTheOthersRestorable) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("b0"));
    scene.mergedBranch(QStringLiteral("b1"));
    scene.push(QStringLiteral("main"));
    BranchesScanner clearing(boundEnvironment());
    scene.scan(clearing);
    ASSERT_EQ(scene.clear(clearing, scene.review(clearing, {item(scene.repository, "branch", "b0")}))
                  .outcomes.size(),
              1);
    const QList<DeletionRecord> cleared = *scene.logOnDisk();
    ASSERT_EQ(cleared.size(), 1);
    QJsonObject huge = record(QStringLiteral("huge"), now).toJson();
    huge.insert(QStringLiteral("displayName"), QString(DeletionLog::keptBytes(smallLogBound) + 1024, u'x'));
    const QByteArray hugeBytes = QJsonDocument(huge).toJson(QJsonDocument::Compact);
    writeFile(scene.logFile, logOf({hugeBytes, compact(cleared.first())}));

    BranchesScanner scanner(boundEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(scanner.currentSnapshot().deletions, cleared);
    EXPECT_EQ(scanner.currentSnapshot().unreadableDeletionLog, scene.logFile);
    EXPECT_EQ(scanner.currentSnapshot().unreadableDeletionRecords, 1);

    // The next clearing sets that one aside alone.
    const BranchesScanner::Clearing next =
        scene.clear(scanner, scene.review(scanner, {item(scene.repository, "branch", "b1")}));
    ASSERT_EQ(next.outcomes.size(), 1);
    EXPECT_EQ(next.outcomes.first().kind(), DeletionOutcome::Kind::deleted)
        << next.outcomes.first().reason().toStdString();
    const QString aside = unreadableAside(scene.logFile, scene.clock->now(), 1);
    EXPECT_EQ(readAll(aside), logOf({hugeBytes}));
    EXPECT_EQ(scanner.currentSnapshot().unreadableDeletionLog, aside);
    EXPECT_EQ(scanner.currentSnapshot().unreadableDeletionRecords, 1);
    ASSERT_EQ(scene.logOnDisk()->size(), 2);
    EXPECT_EQ(scene.logOnDisk()->last(), cleared.first());
    EXPECT_EQ(await(scanner.undo(cleared.first())), RestoreOutcome::restored());
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));
}

// A log of exactly `bytes`: the records given, then one old record that fills it.
void fillLog(const QString& file, qint64 bytes, const QList<DeletionRecord>& records = {}) {
    DeletionRecord filler = record(QStringLiteral("filler"), now.addDays(-1));
    filler.upstream = QString();
    const qint64 bare = DeletionLog::encoded(QList<DeletionRecord>(records) << filler).size();
    filler.upstream = QString(bytes - bare, u'x');
    const QByteArray log = DeletionLog::encoded(QList<DeletionRecord>(records) << filler);
    ASSERT_EQ(log.size(), bytes);
    writeFile(file, log);
}

// The most a clearing fills a log to: the room for restores stays free.
constexpr qint64 clearingsFill = smallLogBound - DeletionLog::roomForRestores(smallLogBound);

// A clearing's row refused for want of room in the log says so, and that moving the log aside
// makes room; the sentences between say what else does (ARestoreCountedInAFullLogMakesRoom).
void expectFull(const QString& reason, const QString& log) {
    EXPECT_TRUE(
        reason.startsWith(QStringLiteral("Tallix couldn't save its record before clearing it, so it "
                                         "was left alone. Tallix's record of cleared rows is full: it "
                                         "needs ")) &&
        reason.endsWith(QStringLiteral(" Moving %1 aside makes room at once, after which the rows it "
                                       "holds can't be restored.")
                            .arg(log)))
        << reason.toStdString();
}

// The writer never makes a log its reader refuses, and leaves room for restores: a worktree's
// record that would fill that room keeps its own files out and says so with the result; a record
// that would fill it all the same refuses the clearing before anything is removed.
TEST_F(DeletionLogTest, ARecordPastTheBoundKeepsItsFilesOutOrRemovesNothing) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    scene.mergedBranch(QStringLiteral("alone"));
    scene.push(QStringLiteral("main"));
    const QString folder = scene.root + QStringLiteral("/wt");
    scene.addWorktree(folder, QStringLiteral("done"));
    giveOwnSettings(folder);
    // Each as large as a record keeps: with them the record passes the room left.
    const QString gitFolder = scene.repository + QStringLiteral("/worktrees/wt");
    for (const char* name : {"/config.worktree", "/info/sparse-checkout"}) {
        QFile file(gitFolder + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("# " + QByteArray(15 * 1024, 'x') + '\n');
    }
    fillLog(scene.logFile, clearingsFill - 4096);

    BranchesScanner scanner(boundEnvironment());
    scene.scan(scanner);
    const BranchesScanner::Clearing cleared =
        scene.clear(scanner, scene.review(scanner, {item(scene.repository, "worktree", folder)}));
    ASSERT_EQ(cleared.outcomes.size(), 1);
    ASSERT_EQ(cleared.outcomes.first().kind(), DeletionOutcome::Kind::deleted)
        << cleared.outcomes.first().reason().toStdString();
    EXPECT_LE(QFileInfo(scene.logFile).size(), clearingsFill);
    const DeletionLogFile::Reading reading = DeletionLogFile::read(scene.logFile, smallLogBound);
    EXPECT_EQ(reading.state, DeletionLogFile::State::read);
    EXPECT_EQ(reading.unreadableRecords, 0);
    ASSERT_EQ(reading.records.size(), 2);
    const DeletionRecord& kept = reading.records.first();
    EXPECT_EQ(kept.worktreePath, folder);
    EXPECT_EQ(kept.worktreeFiles, (QMap<QString, QByteArray>{}));
    EXPECT_EQ(kept.worktreeFilesNotKept,
              (QStringList{QStringLiteral("config.worktree"), QStringLiteral("info/sparse-checkout")}));
    EXPECT_EQ(scanner.currentSnapshot().deletions, reading.records);
    // The result names them too.
    EXPECT_EQ(cleared.outcomes.first().record(), kept);

    // No room for even a branch's record: the branch stays, and so does the log.
    fillLog(scene.logFile, clearingsFill - 64);
    const QByteArray full = readAll(scene.logFile);
    scene.scan(scanner);
    const BranchesScanner::Clearing refused =
        scene.clear(scanner, scene.review(scanner, {item(scene.repository, "branch", "alone")}));
    ASSERT_EQ(refused.outcomes.size(), 1);
    EXPECT_NE(refused.outcomes.first().kind(), DeletionOutcome::Kind::deleted);
    expectFull(refused.outcomes.first().reason(), scene.logFile);
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("alone")));
    EXPECT_EQ(readAll(scene.logFile), full);
}

// A Restore's claim grows its record, and never at the cost of the record's own files: in a log
// an earlier build filled to its bound (it kept no room) the claim has the room a reader keeps
// above it and the worktree comes back with its own settings, while a clearing says the log is
// full and what the user can do.
TEST_F(DeletionLogTest, ARestoreOfARecordInAFullLogIsClaimedAndFinished) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("done"));
    scene.mergedBranch(QStringLiteral("alone"));
    scene.push(QStringLiteral("main"));
    const QString folder = scene.root + QStringLiteral("/wt");
    scene.addWorktree(folder, QStringLiteral("done"));
    giveOwnSettings(folder);
    const OwnSettings before = ownSettings(folder);
    BranchesScanner clearing(boundEnvironment());
    scene.scan(clearing);
    ASSERT_EQ(scene.clear(clearing, scene.review(clearing, {item(scene.repository, "worktree", folder)}))
                  .outcomes.size(),
              1);
    ASSERT_FALSE(QFileInfo::exists(folder));
    const DeletionRecord cleared = scene.logOnDisk()->first();
    ASSERT_TRUE(cleared.worktreeFiles && cleared.worktreeFiles->size() == 2);

    fillLog(scene.logFile, smallLogBound, {cleared});
    const QByteArray full = readAll(scene.logFile);
    BranchesScanner atBound(boundEnvironment());
    scene.scan(atBound);
    ASSERT_EQ(atBound.currentSnapshot().deletions.value(0), cleared);
    const BranchesScanner::Clearing refused =
        scene.clear(atBound, scene.review(atBound, {item(scene.repository, "branch", "alone")}));
    ASSERT_EQ(refused.outcomes.size(), 1);
    expectFull(refused.outcomes.first().reason(), scene.logFile);
    EXPECT_EQ(readAll(scene.logFile), full);

    EXPECT_EQ(await(atBound.undo(cleared)), RestoreOutcome::restored());
    EXPECT_EQ(ownSettings(folder), before);
    EXPECT_LT(QFileInfo(scene.logFile).size(), smallLogBound);
    EXPECT_EQ(scene.logOnDisk()->size(), 1);
}

// A log an earlier build filled to its bound with rows cleared a day ago: a clearing needs more
// room than one Restore makes. Its row says how many Restores make it, whichever rows they are,
// and when the oldest records leave on their own; one Restore fewer leaves the clearing refused,
// that many let it through.
TEST_F(DeletionLogTest, ARestoreCountedInAFullLogMakesRoom) {
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("alone"));
    scene.push(QStringLiteral("main"));
    const QString tip = headOf(scene.app, QStringLiteral("main"));
    const QDateTime cleared = scene.clock->now().addDays(-1);
    QList<DeletionRecord> rows;
    for (int i = 0; DeletionLog::encoded(rows).size() < smallLogBound - 512; ++i) {
        DeletionRecord row = record(QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')), cleared);
        row.repositoryDirectory = scene.repository;
        row.repositoryName = QStringLiteral("app");
        row.tip = tip;
        // Longer than most, so that the log holds fewer.
        row.displayName += QString(1500, u'-');
        rows.append(row);
    }
    writeFile(scene.logFile, DeletionLog::encoded(rows));

    BranchesScanner scanner(boundEnvironment());
    scene.scan(scanner);
    // Whether the row is cleared; why not, when it is not.
    const auto clearAlone = [&]() -> std::optional<QString> {
        const QList<DeletionOutcome> outcomes =
            scene.clear(scanner, scene.review(scanner, {item(scene.repository, "branch", "alone")})).outcomes;
        if (outcomes.size() != 1)
            return QStringLiteral("%1 outcomes").arg(outcomes.size());
        if (outcomes.first().kind() != DeletionOutcome::Kind::deleted)
            return outcomes.first().reason();
        return std::nullopt;
    };
    const std::optional<QString> refused = clearAlone();
    ASSERT_TRUE(refused);
    expectFull(*refused, scene.logFile);
    const QRegularExpression restores(
        QStringLiteral(" Restoring any (\\d+) rows from Recently Deleted makes that room\\. "));
    const QRegularExpressionMatch said = restores.match(*refused);
    ASSERT_TRUE(said.hasMatch()) << refused->toStdString();
    const int count = said.captured(1).toInt();
    // More than one, and as many as the room asks of these rows.
    EXPECT_GT(count, 1);
    EXPECT_TRUE(refused->contains(
        QStringLiteral(" Rows leave the record 14 days after they were cleared, beyond the newest 50, which "
                       "makes that room by %1. ")
            .arg(QLocale().toString(cleared.addDays(14).toLocalTime().date(), QLocale::LongFormat))))
        << refused->toStdString();

    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), rows.size());
    for (int i = 0; i < count - 1; ++i)
        ASSERT_EQ(await(scanner.undo(offered.at(i))), RestoreOutcome::restored());
    EXPECT_TRUE(clearAlone());
    ASSERT_EQ(await(scanner.undo(offered.at(count - 1))), RestoreOutcome::restored());
    EXPECT_EQ(clearAlone(), std::nullopt);
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("alone")));
}

TEST_F(DeletionLogTest, AClearingKilledAfterItsFirstBatchLeavesItsRecords) {
    // Five rows: a first batch of four, and one the kill leaves.
    mergedBranches(5);
    QProcess child;
    child.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                {scene.app, scene.home, scene.cacheFile, scene.logFile,
                 scene.support + QStringLiteral("/pending-removals.json")});
    ASSERT_TRUE(child.waitForFinished(test::hangGuardMs)) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), SIGKILL);

    // Each record on disk before its branch went; their end, written with the next batch's
    // records, may not be.
    const std::optional<QList<DeletionRecord>> log = scene.logOnDisk();
    ASSERT_TRUE(log);
    ASSERT_EQ(log->size(), 4);
    QStringList logged;
    for (const DeletionRecord& record : *log)
        logged.append(record.displayName);
    logged.sort();
    EXPECT_EQ(logged, (QStringList{"b0", "b1", "b2", "b3"}));
    for (const QString& branch : logged)
        EXPECT_FALSE(scene.hasBranch(branch));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b4")));

    // The next start completes them from what git shows, offers them all and brings them back.
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 4);
    EXPECT_EQ(scene.logOnDisk(), offered);
    for (const DeletionRecord& cleared : offered) {
        EXPECT_FALSE(cleared.underWay);
        EXPECT_EQ(await(scanner.undo(cleared)), RestoreOutcome::restored());
    }
    for (const QString& branch : logged)
        EXPECT_TRUE(scene.hasBranch(branch));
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
        // Recently Deleted says why it is empty, and where the log is kept.
        EXPECT_EQ(scanner.currentSnapshot().unreadableDeletionLog, scene.logFile);
        // Scanning reads the log but never writes it.
        EXPECT_EQ(readAll(scene.logFile), unreadable[i]);

        const BranchesScanner::Clearing clearing = scene.clear(scanner, scene.review(scanner, {ids[i]}));
        ASSERT_EQ(clearing.outcomes.size(), 1);
        EXPECT_EQ(clearing.outcomes.first().kind(), DeletionOutcome::Kind::deleted);
        const QString aside = unreadableAside(scene.logFile, scene.clock->now(), i + 1);
        EXPECT_EQ(readAll(aside), unreadable[i]);
        EXPECT_EQ(scanner.currentSnapshot().unreadableDeletionLog, aside);
        ASSERT_EQ(scene.logOnDisk()->size(), 1);
        EXPECT_EQ(scene.logOnDisk()->first().displayName, QStringLiteral("b%1").arg(i));
        asides.append(aside);
    }
    // Each earlier copy is still there.
    for (int i = 0; i < asides.size(); ++i)
        EXPECT_EQ(readAll(asides[i]), unreadable[i]);
    BranchesScanner next(scene.clearingEnvironment());
    scene.scan(next);
    EXPECT_EQ(next.currentSnapshot().unreadableDeletionLog, std::nullopt);
}

TEST_F(DeletionLogTest, ALogThatCanBeNeitherReadNorSetAsideRefusesEveryRow) {
    const QStringList ids = mergedBranches(2);
    const QByteArray corrupt = "[{\"id\":\"nope\"}]";
    writeFile(scene.logFile, corrupt);
    // Every name the log could be moved to is taken.
    for (int attempt = 1; attempt <= 100; ++attempt)
        writeFile(unreadableAside(scene.logFile, scene.clock->now(), attempt), "taken");
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const BranchesScanner::Clearing clearing = scene.clear(scanner, scene.review(scanner, ids));
    ASSERT_EQ(clearing.outcomes.size(), 2);
    for (const DeletionOutcome& outcome : clearing.outcomes)
        EXPECT_EQ(outcome.reason(), BranchesScanner::cannotKeepRecord);
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b1")));
    EXPECT_EQ(readAll(scene.logFile), corrupt);
    EXPECT_EQ(readAll(unreadableAside(scene.logFile, scene.clock->now(), 1)), "taken");
}

// Where the deletion log cannot take a row's record, nothing of the row is removed: after a
// quit nothing would bring it back.
struct UnsavedCase {
    const char* name;
    bool fullDisk; // else a folder nobody can make, not even root
    bool branchAlone;
    bool worktree;
};

void PrintTo(const UnsavedCase& c, std::ostream* os) {
    *os << c.name;
}

class UnsavedRecordTest : public DeletionLogTest, public ::testing::WithParamInterface<UnsavedCase> {};

TEST_P(UnsavedRecordTest, NothingIsRemovedWithoutItsRecordOnDisk) {
    const UnsavedCase c = GetParam();
    scene.makeClone();
    scene.mergedBranch(QStringLiteral("alone"));
    scene.mergedBranch(QStringLiteral("done"));
    scene.push(QStringLiteral("main"));
    const QString folder = scene.root + QStringLiteral("/wt");
    scene.addWorktree(folder, QStringLiteral("done"));
    QStringList ids;
    if (c.branchAlone)
        ids.append(id(QStringLiteral("alone")));
    if (c.worktree)
        ids.append(item(scene.repository, "worktree", folder));

    // The log alone on its disk: the pending removals keep room, so only the record is missing.
    const QString logFolder = scene.root + QStringLiteral("/data");
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    std::optional<SmallDisk> disk;
    QString reason;
    if (c.fullDisk) {
        disk.emplace(logFolder);
        TALLIX_SKIP_UNLESS_MOUNTED(*disk);
        environment.deletionLogFile = logFolder + QStringLiteral("/branch-deletions.json");
        writeFile(environment.deletionLogFile,
                  DeletionLog::encoded({record(QStringLiteral("earlier"), now)}));
        reason = QString::fromLocal8Bit(std::strerror(ENOSPC)) + u'.';
    } else {
        environment.deletionLogFile =
            QStringLiteral("/proc/self/tallix-no-such-folder/branch-deletions.json");
        reason = QStringLiteral("Tallix couldn't make the folder /proc/self/tallix-no-such-folder.");
    }
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(logFolder); });
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, ids);
    const QByteArray logBefore = readAll(environment.deletionLogFile);
    if (c.fullDisk)
        ASSERT_TRUE(fillUp(logFolder + QStringLiteral("/filler")));
    const QString refsBefore = scene.refs();
    const QString worktreesBefore = scene.worktrees();

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), reviewed.size());
    for (qsizetype i = 0; i < reviewed.size(); ++i)
        EXPECT_EQ(
            clearing.outcomes[i],
            DeletionOutcome::failed(reviewed[i].displayName(),
                                    QStringLiteral("Tallix couldn't save its record before clearing it, so "
                                                   "it was left alone. ") +
                                        reason,
                                    std::nullopt));
    // Nothing was cleared, so no record of it is missing.
    EXPECT_EQ(clearing.logProblem, std::nullopt);
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/done.txt")));
    EXPECT_TRUE(PendingRemovals(*environment.pendingRemovalsFile).entries().isEmpty());
    EXPECT_EQ(readAll(environment.deletionLogFile), logBefore);
    EXPECT_EQ(scanner.currentSnapshot().deletions.size(), c.fullDisk ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnsavedRecordTest,
    ::testing::Values(UnsavedCase{"ABranchOnADiskFull", true, true, false},
                      UnsavedCase{"AWorktreeOnADiskFull", true, false, true},
                      UnsavedCase{"BothInOneRunOnADiskFull", true, true, true},
                      UnsavedCase{"ABranchWithoutAFolderForTheLog", false, true, false},
                      UnsavedCase{"AWorktreeWithoutAFolderForTheLog", false, false, true},
                      UnsavedCase{"BothInOneRunWithoutAFolderForTheLog", false, true, true}),
    [](const ::testing::TestParamInfo<UnsavedCase>& info) { return std::string(info.param.name); });

// The disk fills up once the row's record is saved, under way: the row is cleared, the result
// says its record could not be completed, and the next start completes it from git.
TEST_F(DeletionLogTest, ARecordLeftUnderWayIsSaidAndTheNextStartCompletesIt) {
    const QStringList ids = mergedBranches(1);
    const QString logFolder = scene.root + QStringLiteral("/data");
    const SmallDisk disk(logFolder);
    TALLIX_SKIP_UNLESS_MOUNTED(disk);
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(logFolder); });
    const QString filler = logFolder + QStringLiteral("/filler");
    const QString filling = scene.root + QStringLiteral("/bin/git");
    writeFile(filling, QStringLiteral("#!/bin/sh\ncase \" $* \" in\n  *' update-ref --stdin '*)\n"
                                      "    cat /dev/zero > '%1' 2>/dev/null\n    ;;\nesac\n"
                                      "exec /usr/bin/git \"$@\"\n")
                           .arg(filler)
                           .toUtf8());
    QFile::setPermissions(filling, QFile::ReadOwner | QFile::ExeOwner);
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.deletionLogFile = logFolder + QStringLiteral("/branch-deletions.json");
    environment.git = GitClient(filling);
    BranchesScanner scanner(environment);
    scene.scan(scanner);

    const BranchesScanner::Clearing clearing = scene.clear(scanner, scene.review(scanner, ids));
    ASSERT_EQ(clearing.outcomes.size(), 1);
    EXPECT_EQ(clearing.outcomes.first().kind(), DeletionOutcome::Kind::deleted);
    EXPECT_EQ(clearing.logProblem, BranchesScanner::cannotSaveRecord + u' ' +
                                       QString::fromLocal8Bit(std::strerror(ENOSPC)) + QStringLiteral(". ") +
                                       BranchesScanner::completedLater);
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("b0")));
    QFile file(environment.deletionLogFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<QList<DeletionRecord>> underWay = DeletionLog::decoded(file.readAll());
    ASSERT_TRUE(underWay && underWay->size() == 1);
    EXPECT_TRUE(underWay->first().underWay);

    // Room again, the next start: the record is completed from what git shows, and restores.
    ASSERT_TRUE(QFile::remove(filler));
    environment.git = GitClient(QStringLiteral("/usr/bin/git"));
    BranchesScanner next(environment);
    scene.scan(next);
    const QList<DeletionRecord> offered = next.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(offered.first().branchWasDeleted);
    EXPECT_FALSE(offered.first().underWay);
    EXPECT_EQ(await(next.undo(offered.first())), RestoreOutcome::restored());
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

// Beside a log of many records, a publication looks at each record once, not once for each row,
// and a change finds its record without a search: at tens of thousands of both, either walk held
// the main thread for seconds.
TEST_F(DeletionLogTest, AClearingBesideALongLogLooksAtEachRecordOncePerPublication) {
    constexpr int logged = 300, cleared = 60;
    scene.makeClone();
    QStringList ids;
    for (int i = 0; i < cleared; ++i) {
        const QString branch = QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0'));
        git(scene.app, {QStringLiteral("branch"), branch});
        ids.append(id(branch));
    }
    scene.push(QStringLiteral("main"));
    QList<DeletionRecord> earlier;
    for (int i = 0; i < logged; ++i)
        earlier.append(record(QStringLiteral("e%1").arg(i), scene.clock->now()));
    ASSERT_TRUE(QDir().mkpath(scene.support));
    writeFile(scene.logFile, DeletionLog::encoded(earlier));
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const qsizetype rows = scanner.currentSnapshot().items.size();
    ASSERT_EQ(scanner.currentSnapshot().deletions.size(), logged);
    EXPECT_LE(recordsLookedAt([&] { scanner.currentSnapshot(); }), logged + rows);
    // Publications share what they offer of the log until it changes.
    EXPECT_TRUE(scanner.currentSnapshot().deletions.isSharedWith(scanner.currentSnapshot().deletions));

    BranchesScanner::Clearing clearing;
    const QList<WorkItem> reviewed = scene.review(scanner, ids);
    const qint64 looked = recordsLookedAt([&] { clearing = scene.clear(scanner, reviewed); });
    ASSERT_EQ(clearing.outcomes.size(), cleared);
    for (const DeletionOutcome& outcome : clearing.outcomes)
        ASSERT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    // A batch goes through the log a few times (its write, its records' end, its publication: one
    // publication a batch), never once for each of its rows; each of the rows' changes (begun,
    // finished) finds its record once, or twice where a write carries it again.
    const qsizetype publications = scene.published.size();
    EXPECT_GT(publications, 0);
    EXPECT_LE(looked, 3 * publications * (logged + cleared) + 4 * 2 * cleared)
        << publications << " publications";
}

// A Restore beside a long log reads and writes it without decoding it again while it holds what
// this process wrote there, and encodes only its own record (its claim, its step's note).
TEST_F(DeletionLogTest, ARestoreBesideALongLogCodesOnlyItsOwnRecord) {
    constexpr int logged = 300;
    const QStringList ids = mergedBranches(1);
    QList<DeletionRecord> earlier;
    for (int i = 0; i < logged; ++i)
        earlier.append(record(QStringLiteral("e%1").arg(i), scene.clock->now()));
    ASSERT_TRUE(QDir().mkpath(scene.support));
    writeFile(scene.logFile, DeletionLog::encoded(earlier));
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const BranchesScanner::Clearing clearing = scene.clear(scanner, scene.review(scanner, ids));
    ASSERT_EQ(clearing.outcomes.size(), 1);
    ASSERT_EQ(clearing.outcomes.first().kind(), DeletionOutcome::Kind::deleted);

    std::optional<RestoreOutcome> outcome;
    const auto [decoded, encoded] =
        recordsCoded([&] { outcome = await(scanner.undo(*clearing.outcomes.first().record())); });
    EXPECT_EQ(outcome, RestoreOutcome::restored());
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));
    EXPECT_EQ(decoded, 0);
    EXPECT_LE(encoded, 2);
    EXPECT_EQ(scene.logOnDisk(), earlier);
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

TEST_F(DeletionLogTest, ARowGitRefusesCostsNoOldRecord) {
    const QStringList ids = mergedBranches(1);
    writeFile(scene.logFile, DeletionLog::encoded(fullOldLog()));
    const QString refusing = scene.root + QStringLiteral("/bin/git");
    writeFile(
        refusing,
        "#!/bin/sh\ncase \" $* \" in\n  *' update-ref --stdin '*)\n    echo 'error: refused' >&2; exit 1\n"
        "    ;;\nesac\nexec /usr/bin/git \"$@\"\n");
    QFile::setPermissions(refusing, QFile::ReadOwner | QFile::ExeOwner);
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git = GitClient(refusing);
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const BranchesScanner::Clearing clearing = scene.clear(scanner, scene.review(scanner, ids));
    ASSERT_EQ(clearing.outcomes.size(), 1);
    EXPECT_EQ(clearing.outcomes.first().kind(), DeletionOutcome::Kind::failed);
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));
    EXPECT_EQ(scene.logOnDisk(), fullOldLog());
}

TEST_F(DeletionLogTest, TwoScannersKeepEachOthersRecords) {
    const QStringList ids = mergedBranches(3);
    // A window's scanner and a workspace refresh's, each with the log read before the other wrote.
    BranchesScanner first(scene.clearingEnvironment());
    BranchesScanner second(scene.clearingEnvironment());
    scene.scan(first);
    scene.scan(second);
    ASSERT_EQ(scene.clear(first, scene.review(first, {ids[0]})).outcomes.size(), 1);
    ASSERT_EQ(scene.clear(second, scene.review(second, {ids[1]})).outcomes.size(), 1);
    ASSERT_EQ(scene.logOnDisk()->size(), 2);
    EXPECT_EQ(second.currentSnapshot().deletions, *scene.logOnDisk());
    // A restore by the first leaves the second's record.
    const DeletionRecord seconds = scene.logOnDisk()->first();
    EXPECT_EQ(seconds.displayName, QStringLiteral("b1"));
    EXPECT_EQ(await(first.undo(scene.logOnDisk()->last())), RestoreOutcome::restored());
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>{seconds});
    ASSERT_EQ(scene.clear(first, scene.review(first, {ids[2]})).outcomes.size(), 1);
    EXPECT_EQ(scene.logOnDisk()->size(), 2);
    EXPECT_EQ(first.currentSnapshot().deletions, *scene.logOnDisk());
}

TEST_F(DeletionLogTest, ARecordAnotherLiveTallixHasUnderWayIsLeftToIt) {
    const QStringList ids = mergedBranches(1);
    const QString go = scene.root + QStringLiteral("/go");
    ASSERT_EQ(::mkfifo(QFile::encodeName(go).constData(), 0600), 0);
    const QString blocking = scene.root + QStringLiteral("/bin/git");
    // The other Tallix waits at its branch deletion, then dies right after it.
    writeFile(blocking,
              QStringLiteral("#!/bin/sh\ncase \" $* \" in\n  *' update-ref --stdin '*)\n"
                             "    read line < '%1'; /usr/bin/git \"$@\"; kill -KILL \"$PPID\"; exit 1\n"
                             "    ;;\nesac\nexec /usr/bin/git \"$@\"\n")
                  .arg(go)
                  .toUtf8());
    QFile::setPermissions(blocking, QFile::ReadOwner | QFile::ExeOwner);
    QProcess other;
    other.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                {scene.app, scene.home, scene.cacheFile, scene.logFile,
                 scene.support + QStringLiteral("/pending-removals.json"), blocking,
                 QStringLiteral("clear-branches")});
    const auto underWay = [&] {
        const std::optional<QList<DeletionRecord>> log = scene.logOnDisk();
        return log && log->size() == 1 && log->first().underWay;
    };
    ASSERT_TRUE(spinUntil(underWay, test::hangGuardMs)) << other.readAllStandardError().toStdString();

    // This one starts meanwhile: the record is the other's to finish.
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_TRUE(underWay());
    EXPECT_TRUE(scanner.currentSnapshot().deletions.isEmpty());

    const int release = ::open(QFile::encodeName(go).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(release, 0);
    ASSERT_EQ(::write(release, "go\n", 3), 3);
    ::close(release);
    ASSERT_TRUE(other.waitForFinished(test::hangGuardMs));
    ASSERT_EQ(other.exitStatus(), QProcess::CrashExit);
    ASSERT_FALSE(scene.hasBranch(QStringLiteral("b0")));

    // Once the other has ended, the next load settles it: the branch was deleted.
    scene.scan(scanner);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(offered.first().branchWasDeleted);
    EXPECT_EQ(scene.logOnDisk(), offered);
    EXPECT_EQ(await(scanner.undo(offered.first())), RestoreOutcome::restored());
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));
}

TEST_F(DeletionLogTest, ARestoreWhoseRecordCannotBeDroppedSaysSoAndTheNextStartFinishesIt) {
    const QStringList ids = mergedBranches(1);
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    ASSERT_EQ(scene.clear(scanner, scene.review(scanner, ids)).outcomes.size(), 1);
    const QList<DeletionRecord> log = *scene.logOnDisk();
    ASSERT_EQ(log.size(), 1);
    // Claimed, then no change to the log can be made: its lock cannot be taken any more once
    // git makes the branch again.
    const QString lock = scene.logFile + QStringLiteral(".lock");
    const QString breaking = scene.root + QStringLiteral("/bin/git");
    writeFile(breaking, QStringLiteral("#!/bin/sh\ncase \" $* \" in\n  *' update-ref --no-deref '*)\n"
                                       "    rm -f '%1'; mkdir '%1'\n    ;;\nesac\nexec /usr/bin/git \"$@\"\n")
                            .arg(lock)
                            .toUtf8());
    QFile::setPermissions(breaking, QFile::ReadOwner | QFile::ExeOwner);
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git = GitClient(breaking);
    BranchesScanner restoring(environment);
    scene.scan(restoring);
    EXPECT_EQ(await(restoring.undo(log.first())),
              RestoreOutcome::restoredPartly(BranchesScanner::cannotSaveRestore));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));
    ASSERT_TRUE(scene.logOnDisk() && scene.logOnDisk()->size() == 1);
    EXPECT_TRUE(scene.logOnDisk()->first().restoring);

    // The next start finishes that restore: everything is back, and the record goes.
    ASSERT_TRUE(QDir(lock).removeRecursively());
    BranchesScanner next(scene.clearingEnvironment());
    scene.scan(next);
    EXPECT_TRUE(next.currentSnapshot().deletions.isEmpty());
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));
}

TEST_F(DeletionLogTest, ARestoreWhoseClaimCannotBeSavedRestoresNothing) {
    const QStringList ids = mergedBranches(1);
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    ASSERT_EQ(scene.clear(scanner, scene.review(scanner, ids)).outcomes.size(), 1);
    const QByteArray logBefore = readAll(scene.logFile);
    const QList<DeletionRecord> log = *scene.logOnDisk();
    const QString lock = scene.logFile + QStringLiteral(".lock");
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_TRUE(QDir().mkpath(lock));

    const RestoreOutcome outcome = await(scanner.undo(log.first()));
    EXPECT_EQ(outcome.kind(), RestoreOutcome::Kind::failed);
    EXPECT_TRUE(outcome.sentence().startsWith(BranchesScanner::cannotClaimRestore + u' '))
        << outcome.sentence().toStdString();
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("b0")));
    EXPECT_EQ(readAll(scene.logFile), logBefore);
    // Nothing of it waits to be written: the log, once it can be, still offers the record.
    ASSERT_TRUE(QDir(lock).removeRecursively());
    scene.scan(scanner);
    EXPECT_EQ(scanner.currentSnapshot().deletions, log);
    EXPECT_EQ(await(scanner.undo(log.first())), RestoreOutcome::restored());
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("b0")));
}

// The log no longer reads when the Restore is pressed: it is set aside, and the record is not
// brought back into the new one.
TEST_F(DeletionLogTest, ARestoreWhoseLogWasLostSinceBringsNothingBack) {
    const QStringList ids = mergedBranches(1);
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    ASSERT_EQ(scene.clear(scanner, scene.review(scanner, ids)).outcomes.size(), 1);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    writeFile(scene.logFile, "not a log");

    EXPECT_EQ(await(scanner.undo(offered.first())), RestoreOutcome::gone(BranchesScanner::recordGone));
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("b0")));
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    EXPECT_TRUE(scanner.currentSnapshot().deletions.isEmpty());
    EXPECT_TRUE(scanner.currentSnapshot().unreadableDeletionLog.has_value());
}

// Another Tallix claims the record for its restore between this one's look at the log and its
// own claim: only one of them ever starts it.
TEST_F(DeletionLogTest, TwoTallixNeverBothStartTheSameRestore) {
    const QStringList ids = mergedBranches(1);
    BranchesScanner clearing(scene.clearingEnvironment());
    scene.scan(clearing);
    ASSERT_EQ(scene.clear(clearing, scene.review(clearing, ids)).outcomes.size(), 1);
    const DeletionRecord cleared = scene.logOnDisk()->first();

    // The other Tallix runs: its mark is held.
    const QString marks = DeletionLogFile::marksFolder(scene.logFile);
    const QUuid other = QUuid::createUuid();
    const QString mark = marks + u'/' + other.toString(QUuid::WithoutBraces) + QStringLiteral(".lock");
    ASSERT_TRUE(QDir().mkpath(marks));
    const int held = ::open(QFile::encodeName(mark).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    const auto release = qScopeGuard([held] { ::close(held); });
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    DeletionRecord othersClaim = cleared;
    othersClaim.restoring = true;
    othersClaim.heldBy = other;

    // Its claim lands the moment this one next reads the clock, which it does right before
    // writing the log.
    bool claimNow = false;
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.now = [&] {
        if (std::exchange(claimNow, false))
            writeFile(scene.logFile, DeletionLog::encoded({othersClaim}));
        return scene.clock->now();
    };
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    ASSERT_EQ(scanner.currentSnapshot().deletions, QList<DeletionRecord>{cleared});
    claimNow = true;
    EXPECT_EQ(await(scanner.undo(cleared)), RestoreOutcome::failed(BranchesScanner::beingRestored));
    EXPECT_FALSE(claimNow);
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("b0")));
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>{othersClaim});
}

} // namespace
} // namespace tallix
