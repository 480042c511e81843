#include "core/files/WholeFile.h"

#include "core/files/FileLock.h"

#include "files/FileKinds.h"
#include "support/CutShortWrite.h"
#include "support/LockHolder.h"
#include "support/Mounts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tallix;

using test::contents;
using test::names;

TEST(WholeFile, WritesAndReplacesPrivatelyAndLeavesNoTemporary) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("records.json"));
    ASSERT_EQ(WholeFile::write(file, "first"), std::nullopt);
    ASSERT_EQ(WholeFile::write(file, "second, longer"), std::nullopt);
    EXPECT_EQ(contents(file), "second, longer");
    EXPECT_EQ(WholeFile::write(file, {}), std::nullopt);
    EXPECT_EQ(contents(file), "");
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(names(dir.path()), QStringList{QStringLiteral("records.json")});
}

TEST(WholeFile, ReplacesALinkAtThePathNeverWhatItPointsTo) {
    test::FileKinds files;
    ASSERT_NO_FATAL_FAILURE(files.make());
    ASSERT_EQ(WholeFile::write(files.link, "ours"), std::nullopt);
    EXPECT_EQ(contents(files.plain), "0123456789");
    EXPECT_FALSE(QFileInfo(files.link).isSymLink());
    EXPECT_EQ(contents(files.link), "ours");
}

TEST(WholeFile, AMissingFolderIsSaidAndMakesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::optional<QString> failure = WholeFile::write(dir.filePath(QStringLiteral("gone/file")), "x");
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_TRUE(names(dir.path()).isEmpty());
}

// A disk filled to its last blocks: the write or the sync fails, and the old file stays whole.
TEST(WholeFile, AFullDiskLeavesTheOldFileWholeAndSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString disk = dir.filePath(QStringLiteral("disk"));
    const test::SmallDisk smallDisk(disk);
    TALLIX_SKIP_UNLESS_MOUNTED(smallDisk);
    const QString file = disk + QStringLiteral("/records.json");
    const QByteArray old(20000, 'o');
    ASSERT_EQ(WholeFile::write(file, old), std::nullopt);
    ASSERT_TRUE(test::fillUp(disk + QStringLiteral("/filler")));

    // Small and large writes both: a small one may fit a page the disk still has.
    for (const qsizetype size : {qsizetype(300), qsizetype(20000), qsizetype(200000)}) {
        SCOPED_TRACE(size);
        const std::optional<QString> failure = WholeFile::write(file, QByteArray(size, 'n'));
        if (!failure) {
            EXPECT_EQ(contents(file), QByteArray(size, 'n')) << "said written, yet not whole";
            ASSERT_EQ(WholeFile::write(file, old), std::nullopt);
            continue;
        }
        EXPECT_EQ(*failure, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        EXPECT_EQ(contents(file), old);
    }
    EXPECT_EQ(names(disk), (QStringList{QStringLiteral("filler"), QStringLiteral("records.json")}));
}

// What a crash left beside a file goes; nothing else of the folder, and no link's target.
TEST(WholeFile, LeftoversOfCutShortWritesAreRemovedAndNothingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("records.json"));
    const QString target = dir.filePath(QStringLiteral("target"));
    ASSERT_NO_FATAL_FAILURE(test::write(file, "kept"));
    ASSERT_NO_FATAL_FAILURE(test::write(target, "kept too"));
    const QStringList leftovers{test::cutShortName(QStringLiteral("records.json")),
                                test::cutShortName(QStringLiteral("records.json"),
                                                   QStringLiteral("9a1b2c3d-0000-4000-8000-000000000001"))};
    for (const QString& name : leftovers)
        ASSERT_NO_FATAL_FAILURE(test::write(dir.filePath(name), "cut sh"));
    const QString linkLeftover = test::cutShortName(QStringLiteral("records.json"),
                                                    QStringLiteral("c56a4180-65aa-42ec-a945-5fd21dec0538"));
    ASSERT_TRUE(QFile::link(target, dir.filePath(linkLeftover)));
    const QStringList others{
        QStringLiteral(".records.json.lock"), test::cutShortName(QStringLiteral("records.json")) + u'x',
        test::cutShortName(QStringLiteral("other.json")), QStringLiteral("records.json.") + test::cutShortID,
        QStringLiteral(".records.json.not-an-id-at-all-not-an-id-at-all-123")};
    for (const QString& name : others)
        ASSERT_NO_FATAL_FAILURE(test::write(dir.filePath(name), "someone's"));

    EXPECT_EQ(WholeFile::removeLeftovers(file), 3);
    QStringList expected = others;
    expected << QStringLiteral("records.json") << QStringLiteral("target");
    expected.sort();
    QStringList left = names(dir.path());
    left.sort();
    EXPECT_EQ(left, expected);
    EXPECT_EQ(contents(target), "kept too");
    EXPECT_EQ(WholeFile::removeLeftovers(file), 0);
}

// At a start: leftovers go only under the file's lock, and once; a folder with none gets no lock
// file, and a lock another process holds (a write under way) keeps them for a later call.
TEST(WholeFile, LeftoversGoOnceUnderTheFilesLockAndNoLockIsMadeForNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("records.json"));
    const QString lock = FileLock::besideFile(file);
    WholeFile::removeLeftoversOnce(file, lock);
    EXPECT_TRUE(names(dir.path()).isEmpty());

    const QString other = dir.filePath(QStringLiteral("cache.json"));
    const QString leftover = test::cutShortName(QStringLiteral("cache.json"));
    const QString someoneElses = QStringLiteral(".cache.json.txt");
    ASSERT_NO_FATAL_FAILURE(test::write(dir.filePath(leftover), "cut sh"));
    ASSERT_NO_FATAL_FAILURE(test::write(dir.filePath(someoneElses), "theirs"));
    EXPECT_TRUE(WholeFile::hasLeftovers(other));
    {
        test::LockHolder writing(FileLock::besideFile(other));
        ASSERT_GT(writing.pid, 0);
        WholeFile::removeLeftoversOnce(other, FileLock::besideFile(other));
        EXPECT_TRUE(QFile::exists(dir.filePath(leftover)));
    }
    WholeFile::removeLeftoversOnce(other, FileLock::besideFile(other));
    EXPECT_FALSE(WholeFile::hasLeftovers(other));
    QStringList expected{QStringLiteral("cache.json.lock"), someoneElses};
    expected.sort();
    QStringList left = names(dir.path());
    left.sort();
    EXPECT_EQ(left, expected);

    // Once a run: a later write cut short waits for the next start.
    ASSERT_NO_FATAL_FAILURE(test::write(dir.filePath(leftover), "cut sh"));
    WholeFile::removeLeftoversOnce(other, FileLock::besideFile(other));
    EXPECT_TRUE(QFile::exists(dir.filePath(leftover)));
}
