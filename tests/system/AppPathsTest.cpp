#include <gtest/gtest.h>

#include <sys/stat.h>

#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/system/AppPaths.h"

namespace {

// Every fsync of this test program, by the path of what was synced, while `on` (the test's own
// calls go to the system's fsync as ever).
struct SyncedPaths {
    std::mutex lock;
    bool on = false;
    QStringList paths;
};

SyncedPaths& synced() {
    static SyncedPaths paths;
    return paths;
}

} // namespace

extern "C" int fsync(int fd) {
    static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    const int result = next(fd);
    SyncedPaths& paths = synced();
    const std::lock_guard guard(paths.lock);
    if (paths.on) {
        char target[4096];
        const ssize_t length = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(),
                                          target, sizeof target);
        paths.paths.append(length > 0 ? QFile::decodeName(QByteArray(target, length)) : QString());
    }
    return result;
}

namespace tallix {
namespace {

mode_t modeOf(const QString& path) {
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

TEST(AppPathsTest, OwnFoldersAreNamedAfterTallixWithoutAnOrganization) {
    const QString previousName = QCoreApplication::applicationName();
    AppPaths::applyApplicationIdentity();
    QStandardPaths::setTestModeEnabled(true);
    // No organization level between the base folder and ours.
    EXPECT_EQ(AppPaths::applicationSupportDirectory(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Tallix");
    EXPECT_EQ(AppPaths::cachesDirectory(),
              QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Tallix");
    QStandardPaths::setTestModeEnabled(false);
    QCoreApplication::setApplicationName(previousName);
}

TEST(AppPathsTest, CreatesMissingFoldersPrivately) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString deep = root.filePath("a/b/c");
    ASSERT_TRUE(AppPaths::ensurePrivateDirectory(deep));
    EXPECT_EQ(modeOf(root.filePath("a")), 0700u);
    EXPECT_EQ(modeOf(deep), 0700u);
    EXPECT_TRUE(AppPaths::ensurePrivateDirectory(deep)); // already there

    QFile file(root.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(AppPaths::ensurePrivateDirectory(root.filePath("plain")));
    EXPECT_FALSE(AppPaths::ensurePrivateDirectory(root.filePath("plain/under")));
    EXPECT_FALSE(AppPaths::ensurePrivateDirectory(QString()));
}

// A folder Tallix makes is a new name in its parent: each parent is synced once the name is
// there, the first existing one included; folders that were there already cost nothing.
TEST(AppPathsTest, EachFolderMadeIsSyncedIntoItsParent) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString top = QFileInfo(root.path()).canonicalFilePath();
    const auto syncsWhile = [](const std::function<void()>& make) {
        {
            const std::lock_guard guard(synced().lock);
            synced().on = true;
            synced().paths.clear();
        }
        make();
        const std::lock_guard guard(synced().lock);
        synced().on = false;
        return synced().paths;
    };
    EXPECT_EQ(syncsWhile([&] { EXPECT_TRUE(AppPaths::ensurePrivateDirectory(top + "/share/Tallix")); }),
              (QStringList{top, top + "/share"}));
    EXPECT_EQ(syncsWhile([&] { EXPECT_TRUE(AppPaths::ensureOwnDirectory(top + "/share/Tallix")); }),
              QStringList());
}

TEST(AppPathsTest, OwnFoldersArePrivateEvenWhenSomethingMadeThemWider) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    const QString previousName = QCoreApplication::applicationName();
    AppPaths::applyApplicationIdentity();
    qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", root.filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", root.filePath("cache").toUtf8());

    EXPECT_EQ(AppPaths::settingsDirectory(), root.filePath("config/Tallix"));
    // The settings folder as QSettings leaves it (umask mode), the others missing.
    ASSERT_TRUE(QDir().mkpath(root.filePath("config/Tallix")));
    ::chmod(QFile::encodeName(root.filePath("config/Tallix")).constData(), 0755);
    EXPECT_EQ(AppPaths::ensureSettingsDirectory(), root.filePath("config/Tallix"));
    EXPECT_EQ(AppPaths::ensureApplicationSupportDirectory(), root.filePath("data/Tallix"));
    EXPECT_EQ(AppPaths::ensureCachesDirectory(), root.filePath("cache/Tallix"));
    for (const char* folder : {"config/Tallix", "data/Tallix", "cache/Tallix"})
        EXPECT_EQ(modeOf(root.filePath(folder)), 0700u) << folder;

    // A file where our folder should be is not a folder.
    ASSERT_TRUE(QDir(root.filePath("cache")).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(root.filePath("cache")));
    QFile blocker(root.filePath("cache/Tallix"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(AppPaths::ensureCachesDirectory(), std::nullopt);

    const auto restore = [](const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("XDG_CONFIG_HOME", oldConfig);
    restore("XDG_DATA_HOME", oldData);
    restore("XDG_CACHE_HOME", oldCache);
    QCoreApplication::setApplicationName(previousName);
}

TEST(AppPathsTest, OtherToolsFoldersFollowHomeAndXdgConfig) {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath("conf").toUtf8());
    EXPECT_EQ(AppPaths::codexDirectory(), home.filePath(".codex"));
    EXPECT_EQ(AppPaths::claudeDirectory(), home.filePath(".claude"));
    EXPECT_EQ(AppPaths::grokDirectory(), home.filePath(".grok"));
    EXPECT_EQ(AppPaths::cursorApplicationSupportDirectory(), home.filePath("conf/Cursor"));
    EXPECT_EQ(AppPaths::claudeAppApplicationSupportDirectory(), home.filePath("conf/Claude"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AppPaths::cursorApplicationSupportDirectory(), home.filePath(".config/Cursor"));
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

} // namespace
} // namespace tallix
