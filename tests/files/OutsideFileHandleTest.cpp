#include "core/files/OutsideFileHandle.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tallix;

namespace {

void write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QFile file(path);
    ASSERT_TRUE(file.open(mode));
    file.write(bytes);
}

} // namespace

TEST(OutsideFileHandle, OpensOnlyRegularFilesAndFollowsLinksOnlyWhenAsked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("plain"));
    const QString link = dir.filePath(QStringLiteral("link"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    write(plain, "0123456789");
    ASSERT_TRUE(QFile::link(plain, link));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    EXPECT_TRUE(OutsideFileHandle::open(plain));
    EXPECT_FALSE(OutsideFileHandle::open(link)) << "links are refused by default";
    EXPECT_TRUE(OutsideFileHandle::open(link, OutsideFile::Links::follow));
    EXPECT_FALSE(OutsideFileHandle::open(fifo)) << "a FIFO must neither block nor be read";
    EXPECT_FALSE(OutsideFileHandle::open(dir.path())) << "a folder is not a file";
    EXPECT_FALSE(OutsideFileHandle::open(dir.filePath(QStringLiteral("missing"))));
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
