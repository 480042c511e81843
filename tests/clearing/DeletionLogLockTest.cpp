// The deletion log's lock, held by another Tallix: a change waits no longer than its bound and
// says why, and what cut-short writes left beside the log goes only under the lock.
#include "core/branches/DeletionLog.h"
#include "core/branches/DeletionLogFile.h"
#include "core/files/FileLock.h"
#include "core/files/WholeFile.h"

#include "support/LockHolder.h"
#include "support/QtTextPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

QByteArray logBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(DeletionLogLock, AStoppedTallixHoldingTheLogMakesAChangeSayAnotherIsBusy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("branch-deletions.json"));
    ASSERT_EQ(WholeFile::write(file, DeletionLog::encoded({})), std::nullopt);
    const QByteArray before = logBytes(file);
    test::LockHolder holder(FileLock::besideFile(file));
    ASSERT_TRUE(holder.stop());
    const test::LongestLockWait shortWait(std::chrono::milliseconds(20));

    const DeletionLogFile::Changed changed = DeletionLogFile::change(
        file, {DeletionLog::Change::dropped(QUuid::createUuid())}, QDateTime::currentDateTimeUtc());
    EXPECT_EQ(changed.failure,
              QStringLiteral("Another Tallix is busy with these records. Try again in a moment."));
    EXPECT_EQ(logBytes(file), before);
}

TEST(DeletionLogLock, WhatCutShortWritesLeftGoesUnderTheLock) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("branch-deletions.json"));
    ASSERT_EQ(WholeFile::write(file, DeletionLog::encoded({})), std::nullopt);
    const QString leftover =
        dir.filePath(QStringLiteral(".branch-deletions.json.0f8fad5b-d9cb-469f-a165-70867728950e"));
    QFile cutShort(leftover);
    ASSERT_TRUE(cutShort.open(QIODevice::WriteOnly));
    cutShort.close();
    {
        // Perhaps another Tallix's write under way.
        test::LockHolder holder(FileLock::besideFile(file));
        ASSERT_GT(holder.pid, 0);
        EXPECT_EQ(DeletionLogFile::read(file).state, DeletionLogFile::State::read);
        EXPECT_TRUE(QFile::exists(leftover));
    }
    EXPECT_EQ(DeletionLogFile::read(file).state, DeletionLogFile::State::read);
    EXPECT_FALSE(QFile::exists(leftover));
}
