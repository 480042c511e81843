// The records every Tallix process shares (the deletion log, the notes of folders moved
// aside), their lock held by another Tallix: a change waits no longer than its bound and says
// why, and what cut-short writes left beside them goes at the start, under the lock.
#include "core/branches/DeletionLog.h"
#include "core/branches/DeletionLogFile.h"
#include "core/files/FileLock.h"
#include "core/files/WholeFile.h"
#include "core/git/clearing/PendingRemovals.h"

#include "support/AwaitTask.h"
#include "support/CutShortWrite.h"
#include "support/LockHolder.h"
#include "support/QtTextPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

using namespace tallix;

namespace {

// One kind of shared records file, as the tests reach it.
struct RecordsKind {
    const char* name;
    QString fileName;
    // Writes one record more: the failure's reason, or nothing when it is on disk.
    std::function<std::optional<QString>(const QString& file)> add;
    // Reads the records, taking no lock.
    std::function<qsizetype(const QString& file)> count;
    // What a start does first with the file.
    std::function<void(const QString& file)> start;
};

void PrintTo(const RecordsKind& kind, std::ostream* out) {
    *out << kind.name;
}

DeletionRecord lockTestRecord() {
    DeletionRecord record;
    record.id = QUuid::createUuid();
    record.repositoryDirectory = QStringLiteral("/r/.git");
    record.repositoryName = QStringLiteral("r");
    record.displayName = QStringLiteral("feature");
    record.branch = QStringLiteral("feature");
    record.branchWasDeleted = true;
    record.tip = QStringLiteral("0123abcd");
    record.deletedAt = QDateTime::currentDateTimeUtc();
    return record;
}

const RecordsKind deletionLog{"DeletionLog", QStringLiteral("branch-deletions.json"),
                              [](const QString& file) {
                                  return DeletionLogFile::change(
                                             file, {DeletionLog::Change::finished(lockTestRecord())},
                                             QDateTime::currentDateTimeUtc())
                                      .failure;
                              },
                              [](const QString& file) { return DeletionLogFile::read(file).records.size(); },
                              [](const QString& file) { DeletionLogFile::read(file); }};

const RecordsKind pendingRemovals{
    "PendingRemovals", QStringLiteral("pending-removals.json"),
    [](const QString& file) {
        const PendingRemovals pending(file);
        const QString aside =
            QFileInfo(file).path() + QStringLiteral("/.tallix-aside-%1").arg(pending.entries().size());
        return pending.add({aside, quint64(pending.entries().size() + 7)});
    },
    [](const QString& file) { return PendingRemovals(file).entries().size(); },
    [](const QString& file) { test::await(PendingRemovals(file).finishOnce().result()); }};

QByteArray recordsBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class RecordsLock : public ::testing::TestWithParam<RecordsKind> {};

} // namespace

TEST_P(RecordsLock, AStoppedTallixHoldingTheRecordsMakesAChangeSayAnotherIsBusy) {
    const RecordsKind& kind = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(kind.fileName);
    ASSERT_EQ(kind.add(file), std::nullopt);
    const QByteArray before = recordsBytes(file);
    test::LockHolder holder(FileLock::besideFile(file));
    ASSERT_TRUE(holder.stop());
    const test::LongestLockWait shortWait(std::chrono::milliseconds(20));

    EXPECT_EQ(kind.add(file),
              QStringLiteral("Another Tallix is busy with these records. Try again in a moment."));
    EXPECT_EQ(recordsBytes(file), before);
    EXPECT_EQ(kind.count(file), 1) << "reading takes no lock";

    holder.end();
    EXPECT_EQ(kind.add(file), std::nullopt);
    EXPECT_EQ(kind.count(file), 2);
}

TEST_P(RecordsLock, WhatCutShortWritesLeftGoesAtTheStart) {
    const RecordsKind& kind = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Left by a write killed before any whole file was there.
    const QString file = dir.filePath(kind.fileName);
    const QString leftover = test::leaveCutShortWrite(file);
    const QString other = test::leaveCutShortWrite(dir.filePath(QStringLiteral("other.json")));
    ASSERT_FALSE(leftover.isEmpty());
    ASSERT_FALSE(other.isEmpty());

    kind.start(file);
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(other)) << "nothing else is touched";
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordsLock, ::testing::Values(deletionLog, pendingRemovals),
                         [](const ::testing::TestParamInfo<RecordsKind>& info) {
                             return std::string(info.param.name);
                         });

// Perhaps another Tallix's write under way: the deletion log's leftovers wait for its lock.
TEST(DeletionLogLock, WhatCutShortWritesLeftGoesOnlyUnderTheLock) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("branch-deletions.json"));
    ASSERT_EQ(WholeFile::write(file, DeletionLog::encoded({})), std::nullopt);
    const QString leftover = test::leaveCutShortWrite(file);
    ASSERT_FALSE(leftover.isEmpty());
    {
        test::LockHolder holder(FileLock::besideFile(file));
        ASSERT_GT(holder.pid, 0);
        EXPECT_EQ(DeletionLogFile::read(file).state, DeletionLogFile::State::read);
        EXPECT_TRUE(QFile::exists(leftover));
    }
    EXPECT_EQ(DeletionLogFile::read(file).state, DeletionLogFile::State::read);
    EXPECT_FALSE(QFile::exists(leftover));
}
