// The added-folders key, read back from a real settings file.
#include "core/branches/AddedFolders.h"
#include "core/settings/SettingsFile.h"

#include "support/Mounts.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace tallix {
namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

struct Case {
    const char* name;
    QVariant stored; // invalid: the key is absent
    QStringList expected;
};

TEST(AddedFoldersTest, ReadsWhatWasStoredAsFolders) {
    const Case cases[] = {
        {"absent", QVariant(), {}},
        {"emptyList", QStringList(), {}},
        {"oneFolder", QStringList{"/home/u/repo"}, {"/home/u/repo"}},
        {"loneString", QString("/home/u/repo"), {"/home/u/repo"}},
        {"twoFolders", QStringList{"/a", "/b c"}, {"/a", "/b c"}},
        {"commaInAName", QStringList{"/a,b"}, {"/a,b"}},
        {"unicode", QStringList{"/home/ü/répo", "/x"}, {"/home/ü/répo", "/x"}},
        {"emptyString", QString(), {}},
        {"notText", 42, {}},
        {"mixedList", QVariantList{QString("/a"), 7, QString()}, {"/a"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("defaults.ini");
        {
            QSettings settings(path, QSettings::IniFormat);
            if (c.stored.isValid())
                settings.setValue(AddedFolders::key, c.stored);
        }
        // Read back from the file, as the next start does.
        const QSettings settings(path, QSettings::IniFormat);
        EXPECT_EQ(AddedFolders::read(settings), c.expected) << c.name;
    }
}

TEST(AddedFoldersTest, AppendsOnlyANewFolder) {
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.ini");
    {
        QSettings settings(path, QSettings::IniFormat);
        EXPECT_TRUE(AddedFolders::append(settings, "/a").added);
    }
    QSettings settings(path, QSettings::IniFormat);
    // One folder comes back as a plain string and still counts.
    EXPECT_FALSE(AddedFolders::append(settings, "/a").added);
    EXPECT_TRUE(AddedFolders::append(settings, "/b").added);
    EXPECT_EQ(AddedFolders::read(QSettings(path, QSettings::IniFormat)), QStringList({"/a", "/b"}));
}

// The settings Tallix runs with write only a copy until they are saved: an added folder is on
// disk at once, as a quit may follow before any later save.
TEST(AddedFoldersTest, AnAddedFolderIsOnDiskAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Tallix/Tallix.conf"));
    const std::shared_ptr<QSettings> defaults = SettingsFile::open(path);
    const AddedFolders::Appended appended = AddedFolders::append(*defaults, QStringLiteral("/home/u/repo"));
    EXPECT_TRUE(appended.added);
    EXPECT_EQ(appended.saveFailure, std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("/home/u/repo"));
}

// On a full disk the folder is added for the run and the append says why it was not saved; the
// file stays as it was until a save works.
TEST(AddedFoldersTest, AFolderThatCouldNotBeSavedSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString disk = dir.filePath(QStringLiteral("config"));
    const test::SmallDisk smallDisk(disk);
    TALLIX_SKIP_UNLESS_MOUNTED(smallDisk);
    const QString path = disk + QStringLiteral("/Tallix.conf");
    const std::shared_ptr<QSettings> defaults = SettingsFile::open(path);
    ASSERT_EQ(AddedFolders::append(*defaults, QStringLiteral("/home/u/one")).saveFailure, std::nullopt);
    const QByteArray saved = bytesOf(path);
    ASSERT_TRUE(test::fillUp(disk + QStringLiteral("/filler")));

    const AddedFolders::Appended appended = AddedFolders::append(*defaults, QStringLiteral("/home/u/two"));
    EXPECT_TRUE(appended.added);
    EXPECT_EQ(appended.saveFailure, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(AddedFolders::read(*defaults), QStringList({"/home/u/one", "/home/u/two"}));
    EXPECT_EQ(bytesOf(path), saved);

    ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/filler")));
    ASSERT_EQ(SettingsFile::save(*defaults), std::nullopt);
    EXPECT_EQ(AddedFolders::read(QSettings(path, QSettings::IniFormat)),
              QStringList({"/home/u/one", "/home/u/two"}));
}

} // namespace
} // namespace tallix
