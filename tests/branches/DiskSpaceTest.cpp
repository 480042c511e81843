#include "core/branches/DiskSpace.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

#include <sys/statvfs.h>

using namespace tallix;

TEST(DiskSpace, ReadsTheVolumeOfAFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::optional<DiskSpace> disk = DiskSpace::read(dir.path());
    ASSERT_TRUE(disk.has_value());
    struct statvfs info{};
    ASSERT_EQ(::statvfs(QFile::encodeName(dir.path()).constData(), &info), 0);
    EXPECT_EQ(disk->totalBytes, qint64(info.f_blocks * info.f_frsize));
    EXPECT_GT(disk->availableBytes, 0);
    EXPECT_LE(disk->availableBytes, disk->totalBytes);
}

TEST(DiskSpace, GivesNothingForAMissingFolderOrAVolumeWithoutSize) {
    QTemporaryDir dir;
    EXPECT_FALSE(DiskSpace::read(dir.path() + QStringLiteral("/gone")).has_value());
    EXPECT_FALSE(DiskSpace::read(QString()).has_value());
    // proc reports no blocks at all.
    EXPECT_FALSE(DiskSpace::read(QStringLiteral("/proc")).has_value());
}

TEST(DiskSpace, BlockCountsBecomeBytes) {
    EXPECT_EQ(DiskSpace::fromBlocks(1000, 250, 4096), (DiskSpace{4096000, 1024000}));
    EXPECT_FALSE(DiskSpace::fromBlocks(0, 10, 4096).has_value());
    EXPECT_FALSE(DiskSpace::fromBlocks(1000, 10, 0).has_value());
    // Available above the total is passed on as reported.
    EXPECT_EQ(DiskSpace::fromBlocks(10, 20, 512), (DiskSpace{5120, 10240}));
    // A product beyond 64 signed bits is not a reading.
    EXPECT_FALSE(DiskSpace::fromBlocks(std::numeric_limits<quint64>::max() / 2, 1, 4).has_value());
    EXPECT_FALSE(DiskSpace::fromBlocks(1, std::numeric_limits<quint64>::max() / 2, 4).has_value());
}
