#include "core/files/OutsideFile.h"

#include "files/FileKinds.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tallix;

using tallix::test::write;

TEST(OutsideFile, ReadsOnlySmallRegularFilesAndFollowsLinksOnlyWhenAsked) {
    test::FileKinds files;
    ASSERT_NO_FATAL_FAILURE(files.make());

    EXPECT_EQ(OutsideFile::read(files.plain, 10), QByteArray("0123456789"));
    EXPECT_EQ(OutsideFile::read(files.plain, 9), std::nullopt) << "larger than the bound";
    EXPECT_EQ(OutsideFile::read(files.link, 10), std::nullopt) << "links are refused by default";
    EXPECT_EQ(OutsideFile::read(files.link, 10, OutsideFile::Links::follow), QByteArray("0123456789"));
    EXPECT_EQ(OutsideFile::read(files.fifo, 10), std::nullopt) << "a FIFO must neither block nor be read";
    EXPECT_EQ(OutsideFile::read(files.dir.path(), 10), std::nullopt) << "a folder is not a file";
    EXPECT_EQ(OutsideFile::read(files.missing, 10), std::nullopt);
}

TEST(OutsideFile, EmptyFileIsEmptyNotMissing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty"));
    write(path, {});
    EXPECT_EQ(OutsideFile::read(path, 10), QByteArray());
}

TEST(OutsideFile, OwnFilesOnlyWhenAsked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("own"));
    write(own, "mine");
    EXPECT_EQ(OutsideFile::read(own, 10, OutsideFile::Links::refuse, OutsideFile::Owner::currentUser),
              QByteArray("mine"));
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const QString other = dir.filePath(QStringLiteral("other"));
    write(other, "theirs");
    ASSERT_EQ(::chown(QFile::encodeName(other).constData(), 65534, 65534), 0);
    EXPECT_EQ(OutsideFile::read(other, 10), QByteArray("theirs"));
    EXPECT_EQ(OutsideFile::read(other, 10, OutsideFile::Links::refuse, OutsideFile::Owner::currentUser),
              std::nullopt);
}

TEST(OutsideFile, TextIsStrictUTF8WithinTheBound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("text"));
    const QString latin1 = dir.filePath(QStringLiteral("latin1"));
    const QString link = dir.filePath(QStringLiteral("link"));
    write(text, "gitdir: /r/.git/worktrees/caf\xc3\xa9\n");
    write(latin1, "caf\xe9\n");
    const QString cutShort = dir.filePath(QStringLiteral("cut-short"));
    write(cutShort, "gitdir: /r/.git/worktrees/caf\xc3");
    ASSERT_TRUE(QFile::link(text, link));

    EXPECT_EQ(OutsideFile::readText(text, 64), QStringLiteral(u"gitdir: /r/.git/worktrees/café\n"));
    EXPECT_EQ(OutsideFile::readText(text, 8), std::nullopt) << "larger than the bound";
    EXPECT_EQ(OutsideFile::readText(latin1, 64), std::nullopt) << "not UTF-8";
    EXPECT_EQ(OutsideFile::readText(cutShort, 64), std::nullopt) << "a sequence cut short at the end";
    EXPECT_EQ(OutsideFile::readText(link, 64), std::nullopt) << "links are refused by default";
    EXPECT_TRUE(OutsideFile::readText(link, 64, OutsideFile::Links::follow).has_value());
}
