#include "core/files/OutsideFileHandle.h"

#include "files/FileKinds.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tallix;

using tallix::test::write;

TEST(OutsideFileHandle, OpensOnlyRegularFilesAndFollowsLinksOnlyWhenAsked) {
    test::FileKinds files;
    ASSERT_NO_FATAL_FAILURE(files.make());

    EXPECT_TRUE(OutsideFileHandle::open(files.plain));
    EXPECT_FALSE(OutsideFileHandle::open(files.link)) << "links are refused by default";
    EXPECT_TRUE(OutsideFileHandle::open(files.link, OutsideFile::Links::follow));
    EXPECT_FALSE(OutsideFileHandle::open(files.fifo)) << "a FIFO must neither block nor be read";
    EXPECT_FALSE(OutsideFileHandle::open(files.dir.path())) << "a folder is not a file";
    EXPECT_FALSE(OutsideFileHandle::open(files.missing));
}

TEST(OutsideFileHandle, ReadsBoundedRangesOfTheFileItOpened) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log"));
    write(path, "0123456789");
    auto file = OutsideFileHandle::open(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status().size, 10);
    EXPECT_EQ(file->read(2, 3), QByteArray("234"));
    EXPECT_EQ(file->read(7, 100), QByteArray("789")) << "fewer where the file ends";
    EXPECT_EQ(file->read(10, 5), QByteArray());
    EXPECT_EQ(file->read(-1, 5), std::nullopt);

    // Replaced under the same name: the open file still reads the old content, and a new
    // open tells the new file apart even at the same size.
    const OutsideFileHandle::Status before = file->status();
    ASSERT_TRUE(QFile::remove(path));
    write(path, "abcdefghij");
    EXPECT_EQ(file->read(0, 4), QByteArray("0123"));
    const auto replaced = OutsideFileHandle::open(path);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->status().size, before.size);
    EXPECT_NE(replaced->status(), before);

    // Growth after open is readable, though the status keeps the size seen at open.
    write(path, "KLM", QIODevice::Append);
    EXPECT_EQ(replaced->read(8, 10), QByteArray("ijKLM"));
    EXPECT_EQ(replaced->status().size, 10);
}

TEST(OutsideFileHandle, OpensInAFolderHeldOpenAsItOpensByPath) {
    test::FileKinds files;
    ASSERT_NO_FATAL_FAILURE(files.make());
    const auto folder = OutsideFileHandle::openFolder(files.dir.path());
    ASSERT_TRUE(folder);
    EXPECT_FALSE(OutsideFileHandle::openFolder(files.plain)) << "a file is no folder";
    EXPECT_FALSE(OutsideFileHandle::openFolder(files.fifo)) << "nor is a FIFO, and it must not block";

    const auto plain = OutsideFileHandle::openIn(*folder, "plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->read(0, 4), QByteArray("0123"));
    EXPECT_FALSE(OutsideFileHandle::openIn(*folder, "link")) << "links are refused by default";
    EXPECT_TRUE(OutsideFileHandle::openIn(*folder, "link", OutsideFile::Links::follow));
    EXPECT_FALSE(OutsideFileHandle::openIn(*folder, "fifo"));
    EXPECT_FALSE(OutsideFileHandle::openIn(*folder, "missing"));
    EXPECT_FALSE(OutsideFileHandle::openIn(*folder, "")) << "the folder itself is not a file";
    EXPECT_FALSE(OutsideFileHandle::openIn(*folder, "../plain")) << "one name, no path";
    EXPECT_FALSE(OutsideFileHandle::openIn(*plain, "plain")) << "a file holds no names";
}
