#include "core/files/RealPath.h"

#include "files/FileKinds.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tallix;

// Each path resolves as the walk per component (QFileInfo::canonicalFilePath) resolves it:
// links to files and folders, chains of them, a ".." after a link, and nothing where the path
// leads nowhere.
TEST(RealPath, FollowsEveryLinkAsTheWalkPerComponentDoes) {
    test::FileKinds files;
    ASSERT_NO_FATAL_FAILURE(files.make());
    const QString root = files.dir.path();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("a/b/c")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a/b"), root + QStringLiteral("/toB")));
    ASSERT_TRUE(QFile::link(QStringLiteral("toB"), root + QStringLiteral("/toToB")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../missing"), root + QStringLiteral("/a/dangling")));
    ASSERT_TRUE(QFile::link(QStringLiteral("loop"), root + QStringLiteral("/loop")));

    const QStringList paths = {
        root,
        files.plain,
        files.link,
        files.fifo,
        root + QStringLiteral("/toB"),
        root + QStringLiteral("/toToB/c"),
        root + QStringLiteral("/toB/../b/./c/.."),
        root + QStringLiteral("/toToB/c/../../../plain"),
        root + QStringLiteral("/a//b/"),
        QStringLiteral("/"),
    };
    for (const QString& path : paths) {
        const QString expected = QFileInfo(path).canonicalFilePath();
        ASSERT_FALSE(expected.isEmpty()) << path.toStdString();
        EXPECT_EQ(RealPath::of(path), expected) << path.toStdString();
    }
    for (const QString& nowhere :
         {files.missing, root + QStringLiteral("/a/dangling"), root + QStringLiteral("/loop"),
          files.plain + QStringLiteral("/"), QString(), QString::fromUtf8("/tmp/a\0b", 8)})
        EXPECT_EQ(RealPath::of(nowhere), QString()) << nowhere.toStdString();
}
