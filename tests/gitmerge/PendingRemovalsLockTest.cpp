// The notes' lock, held by another Tallix: noting a folder waits no longer than its bound and
// says why; what cut-short writes left beside the notes goes at the start, under the lock.
#include "core/files/FileLock.h"
#include "core/git/PendingRemovals.h"

#include "support/AwaitTask.h"
#include "support/LockHolder.h"
#include "support/QtTextPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

QByteArray notesBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(PendingRemovalsLock, AStoppedTallixHoldingTheNotesMakesANoteSayAnotherIsBusy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PendingRemovals pending(dir.filePath(QStringLiteral("pending-removals.json")));
    ASSERT_EQ(pending.add({dir.filePath(QStringLiteral(".tallix-aside-one")), 7}), std::nullopt);
    const QByteArray before = notesBytes(pending.file());
    test::LockHolder holder(FileLock::besideFile(pending.file()));
    ASSERT_TRUE(holder.stop());
    const test::LongestLockWait shortWait(std::chrono::milliseconds(20));

    EXPECT_EQ(pending.add({dir.filePath(QStringLiteral(".tallix-aside-two")), 8}),
              QStringLiteral("Another Tallix is busy with these records. Try again in a moment."));
    EXPECT_EQ(notesBytes(pending.file()), before);
    EXPECT_EQ(pending.entries().size(), 1) << "reading takes no lock";

    holder.end();
    EXPECT_EQ(pending.add({dir.filePath(QStringLiteral(".tallix-aside-two")), 8}), std::nullopt);
    EXPECT_EQ(pending.entries().size(), 2);
}

TEST(PendingRemovalsLock, WhatCutShortWritesLeftGoesAtTheStart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const PendingRemovals pending(dir.filePath(QStringLiteral("pending-removals.json")));
    ASSERT_EQ(pending.add({dir.filePath(QStringLiteral(".tallix-aside-gone")), 7}), std::nullopt);
    const QString leftover =
        dir.filePath(QStringLiteral(".pending-removals.json.0f8fad5b-d9cb-469f-a165-70867728950e"));
    QFile cutShort(leftover);
    ASSERT_TRUE(cutShort.open(QIODevice::WriteOnly));
    cutShort.close();

    test::await(pending.finishOnce().result());
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(pending.entries().isEmpty());
}
