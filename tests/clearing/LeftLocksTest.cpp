// Which locks left in a repository are Tallix's to remove: only a plain file its killed git made
// while its step could run, that nothing running uses, and only the very file judged.
#include "core/git/clearing/LeftLocks.h"

#include "git/GitTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>

namespace tallix {

namespace LeftLocks {
void PrintTo(Fate fate, std::ostream* out) {
    static const char* const names[] = {"absent",    "removed",  "notOurs", "held",
                                        "unchecked", "replaced", "failed"};
    *out << names[int(fate)];
}
} // namespace LeftLocks

namespace {

using namespace test;

constexpr qint64 minute = 60000;

FolderUsers::Finding nobody(const QString&) {
    return {QList<FolderUsers::User>{}, {}};
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// The window as offsets from the lock's own change time, in milliseconds.
struct WindowCase {
    const char* name;
    std::optional<std::pair<qint64, qint64>> window;
    LeftLocks::Fate fate;
};

void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.name;
}

class LeftLocksWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(LeftLocksWindowTest, OnlyALockMadeWhileItsStepCouldRunIsRemoved) {
    const WindowCase c = GetParam();
    QTemporaryDir dir;
    const QString lock = dir.path() + QStringLiteral("/config.lock");
    writeFile(lock, "a git's\n");
    struct statx info{};
    ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(lock).constData(), 0, STATX_CTIME, &info), 0);
    const QDateTime made = QDateTime::fromMSecsSinceEpoch(
        qint64(info.stx_ctime.tv_sec) * 1000 + info.stx_ctime.tv_nsec / 1000000, Qt::UTC);
    std::optional<LeftLocks::Window> window;
    if (c.window)
        window = LeftLocks::Window{made.addMSecs(c.window->first), made.addMSecs(c.window->second)};

    const QList<LeftLocks::Judged> judged = LeftLocks::remove({lock}, window, nobody);
    ASSERT_EQ(judged.size(), 1);
    EXPECT_EQ(judged.first().fate, c.fate);
    EXPECT_EQ(QFile::exists(lock), c.fate != LeftLocks::Fate::removed);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              c.fate == LeftLocks::Fate::removed ? QStringList()
                                                 : QStringList{QStringLiteral("config.lock")});
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LeftLocksWindowTest,
    ::testing::Values(WindowCase{"MadeWhileItsStepRan", std::pair{-minute, minute}, LeftLocks::Fate::removed},
                      WindowCase{"MadeTheMomentItsStepBegan", std::pair{0, minute}, LeftLocks::Fate::removed},
                      WindowCase{"MadeBeforeItsStepBegan", std::pair{1, minute}, LeftLocks::Fate::notOurs},
                      WindowCase{"MadeAfterItsStepCouldRun", std::pair{-minute, -1},
                                 LeftLocks::Fate::notOurs},
                      // A record of an earlier build names the git folder its own add made.
                      WindowCase{"NoStepNoted", std::nullopt, LeftLocks::Fate::removed}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// Whatever its window says, a lock is left where it is no plain file, where something running
// uses its folder, or where what does can't be told.
TEST(LeftLocks, ALockOfALiveProgramOrThatCantBeToldStays) {
    QTemporaryDir dir;
    const QString lock = dir.path() + QStringLiteral("/index.lock");
    const QString folderLock = dir.path() + QStringLiteral("/HEAD.lock");
    writeFile(lock, "a git's\n");
    ASSERT_TRUE(QDir().mkpath(folderLock));
    const QList<FolderUsers::User> git = {{4242, QStringLiteral("git")}};

    const QList<LeftLocks::Judged> held =
        LeftLocks::remove({lock, folderLock, dir.path() + QStringLiteral("/ORIG_HEAD.lock")}, std::nullopt,
                          [&](const QString&) { return FolderUsers::Finding{git, {}}; });
    ASSERT_EQ(held.size(), 3);
    EXPECT_EQ(held[0].fate, LeftLocks::Fate::held);
    EXPECT_EQ(held[0].users, git);
    EXPECT_EQ(held[1].fate, LeftLocks::Fate::notOurs);
    EXPECT_EQ(held[2].fate, LeftLocks::Fate::absent);

    const QList<LeftLocks::Judged> unchecked = LeftLocks::remove({lock}, std::nullopt, [](const QString&) {
        return FolderUsers::Finding{std::nullopt, QStringLiteral("why")};
    });
    ASSERT_EQ(unchecked.size(), 1);
    EXPECT_EQ(unchecked.first().fate, LeftLocks::Fate::unchecked);
    EXPECT_EQ(unchecked.first().why, QStringLiteral("why"));
    EXPECT_EQ(contentOf(lock), QByteArray("a git's\n"));
    EXPECT_EQ(LeftLocks::firstThere({dir.path() + QStringLiteral("/ORIG_HEAD.lock"), lock, folderLock}),
              lock);
}

// The stale lock goes away while it is judged (its git's own end, or the user), and a live git
// takes the lock anew before the removal: the new one is never removed, and stays where it is.
TEST(LeftLocks, ALockALiveGitTakesMeanwhileStays) {
    QTemporaryDir dir;
    const QString lock = dir.path() + QStringLiteral("/refs/heads/done.lock");
    writeFile(lock, "stale\n");
    const auto takenAnew = [&](const QString& folder) {
        EXPECT_EQ(folder, dir.path() + QStringLiteral("/refs/heads"));
        EXPECT_TRUE(QFile::remove(lock));
        writeFile(lock, "a live git's\n");
        return nobody(folder);
    };
    const QList<LeftLocks::Judged> judged = LeftLocks::remove({lock}, std::nullopt, takenAnew);
    ASSERT_EQ(judged.size(), 1);
    EXPECT_EQ(judged.first().fate, LeftLocks::Fate::replaced);
    EXPECT_EQ(contentOf(lock), QByteArray("a live git's\n"));
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/refs/heads"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("done.lock")});
}

} // namespace
} // namespace tallix
