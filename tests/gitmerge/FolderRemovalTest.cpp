#include "core/git/clearing/FolderRemoval.h"
#include "core/async/RunAside.h"
#include "core/async/SharedTask.h"
#include "core/async/VirtualClock.h"
#include "core/files/MountId.h"
#include "core/git/clearing/PendingRemovals.h"

#include "branches/StoppableShare.h"
#include "git/GitTestSupport.h"
#include "support/CapturedWarnings.h"
#include "support/Mounts.h"
#include "support/MovedAside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tallix;
using tallix::test::await;
using tallix::test::bindMount;
using tallix::test::moveAsideAndNote;
using tallix::test::unmountEverythingUnder;
using tallix::test::writeFile;

namespace {

QByteArray removalFileBytes(const QString& file) {
    QFile reading(file);
    return reading.open(QIODevice::ReadOnly) ? reading.readAll() : QByteArray("missing");
}

struct FolderRemovalTest : ::testing::Test {
    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }

    // A tree with a read-only folder, a link to a folder outside and a link to a file outside.
    void makeTree(const QString& root) const {
        writeFile(root + QStringLiteral("/a/b/c/file.txt"), "x\n");
        writeFile(root + QStringLiteral("/locked/mod/file.go"), "package x\n");
        ::chmod(QFile::encodeName(root + QStringLiteral("/locked/mod")).constData(), 0555);
        ::chmod(QFile::encodeName(root + QStringLiteral("/locked")).constData(), 0555);
        QFile::link(outside, root + QStringLiteral("/a/to-outside"));
        QFile::link(outside + QStringLiteral("/keep.txt"), root + QStringLiteral("/to-file"));
    }

    void SetUp() override { writeFile(outside + QStringLiteral("/keep.txt"), "keep\n"); }

    QTemporaryDir dir;
    QString outside = path(QStringLiteral("outside"));
    PendingRemovals pending{path(QStringLiteral("support/pending-removals.json"))};
};

} // namespace

TEST_F(FolderRemovalTest, MovesAsideAndBackWithoutReplacing) {
    const QString folder = path(QStringLiteral("wt"));
    makeTree(folder);
    const FolderRemoval::MoveResult move = FolderRemoval::moveAside(folder);
    ASSERT_TRUE(move.moved) << move.failure.toStdString();
    EXPECT_TRUE(QFileInfo(move.moved->path).fileName().startsWith(FolderRemoval::asidePrefix));
    EXPECT_EQ(QFileInfo(move.moved->path).path(), dir.path());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(move.moved->path + QStringLiteral("/a/b/c/file.txt")));

    // An empty folder in the old place is not replaced (a plain rename would).
    QDir().mkpath(folder);
    EXPECT_EQ(FolderRemoval::moveBack(move.moved->path, folder), QStringLiteral("File exists"));
    QDir().rmdir(folder);
    EXPECT_FALSE(FolderRemoval::moveBack(move.moved->path, folder));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/a/b/c/file.txt")));

    // Links and files are not folders to move.
    QFile::link(folder, path(QStringLiteral("link")));
    EXPECT_EQ(FolderRemoval::moveAside(path(QStringLiteral("link"))).failure,
              QStringLiteral("Not a directory"));
    EXPECT_EQ(FolderRemoval::moveAside(path(QStringLiteral("nothing"))).failure,
              QStringLiteral("No such file or directory"));
}

TEST_F(FolderRemovalTest, DeletesEverythingInsideButNothingALinkPointsAt) {
    const QString folder = path(QStringLiteral("gone"));
    makeTree(folder);
    EXPECT_TRUE(FolderRemoval::deleteTree(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));

    // A link given as the folder is not followed.
    QFile::link(outside, path(QStringLiteral("link")));
    EXPECT_FALSE(FolderRemoval::deleteTree(path(QStringLiteral("link"))));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    // Nothing there is gone already.
    EXPECT_TRUE(FolderRemoval::deleteTree(path(QStringLiteral("never-was"))));
    // Another folder than the one expected is left alone.
    const QString other = path(QStringLiteral("other"));
    writeFile(other + QStringLiteral("/f"), "f\n");
    EXPECT_FALSE(FolderRemoval::deleteTree(other, PathState::of(other).inode + 1));
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("/f")));
}

TEST_F(FolderRemovalTest, AFolderBoundInsideIsNeverEntered) {
    // A folder of the same filesystem bound into the tree has the tree's device: only its
    // mount tells it apart. Its files belong to the place it is bound from.
    struct Case {
        const char* name;
        const char* mountPoint; // relative to the folder deleted
    };
    const QList<Case> cases = {
        {"a folder bound deep inside", "node_modules/shared"},
        {"a folder bound inside a read-only folder", "locked/mod/shared"},
        {"the folder itself bound", ""},
    };
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(dir.path()); });
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = path(QStringLiteral("bound%1").arg(++n));
        const QString shared = path(QStringLiteral("shared%1").arg(n));
        writeFile(shared + QStringLiteral("/pkg/index.js"), "shared\n");
        writeFile(folder + QStringLiteral("/node_modules/own/index.js"), "own\n");
        const QString mountPoint = QString::fromUtf8(c.mountPoint).isEmpty()
                                       ? folder
                                       : folder + u'/' + QString::fromUtf8(c.mountPoint);
        // Made before the tree's read-only folders are.
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        makeTree(folder);
        if (const int error = bindMount(shared, mountPoint); error == EPERM)
            GTEST_SKIP() << "mounting is not allowed here";
        else
            ASSERT_EQ(error, 0) << qt_error_string(error).toStdString();

        EXPECT_FALSE(FolderRemoval::deleteTree(folder));
        EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("/pkg/index.js")));
        EXPECT_TRUE(QFileInfo::exists(mountPoint + QStringLiteral("/pkg/index.js")));
        EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
        if (mountPoint != folder) {
            // Everything beside the mount went.
            EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/node_modules/own")));
            EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/a")));
        }
    }
}

TEST_F(FolderRemovalTest, EveryWayOfReadingTheMountAgrees) {
    // Kernels before 5.8 give no mount id through statx, and many filesystems no file
    // handles: each way must name the mount the system's table names.
    const QString plain = path(QStringLiteral("plain"));
    const QString shared = path(QStringLiteral("shared"));
    const QString mountPoint = path(QStringLiteral("bound"));
    for (const QString& folder : {plain, shared, mountPoint})
        ASSERT_TRUE(QDir().mkpath(folder));
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(dir.path()); });
    const int error = bindMount(shared, mountPoint);
    if (error != EPERM)
        ASSERT_EQ(error, 0) << qt_error_string(error).toStdString();
    // The mount ids of /proc/self/mountinfo by mount point.
    const auto listedMount = [](const QString& folder) -> std::optional<quint64> {
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        if (!table.open(QIODevice::ReadOnly))
            return std::nullopt;
        std::optional<quint64> id;
        for (const QByteArray& line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            // The last of several mounts on one point is the one seen.
            if (fields.size() > 4 && fields[4] == QFile::encodeName(folder))
                id = fields[0].toULongLong();
        }
        return id;
    };

    using Way = MountId::Way;
    std::optional<quint64> plainMount;
    bool handles = true;
    for (const QString& folder : error == 0 ? QStringList{plain, mountPoint} : QStringList{plain}) {
        SCOPED_TRACE(folder.toStdString());
        const int fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto close = qScopeGuard([fd] { ::close(fd); });
        const std::optional<quint64> mount = MountId::of(fd);
        ASSERT_TRUE(mount);
        EXPECT_EQ(MountId::of(fd, Way::descriptorInfo), mount);
        struct statx info{};
        if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) == 0 && (info.stx_mask & STATX_MNT_ID) != 0)
            EXPECT_EQ(MountId::of(fd, Way::statx), mount);
        else
            EXPECT_FALSE(MountId::of(fd, Way::statx));
        if (const std::optional<quint64> handled = MountId::of(fd, Way::fileHandle))
            EXPECT_EQ(handled, mount);
        else
            handles = false;
        if (folder == plain) {
            plainMount = mount;
        } else {
            EXPECT_EQ(mount, listedMount(mountPoint));
            EXPECT_NE(mount, plainMount);
        }
    }
    if (error == EPERM)
        GTEST_SKIP() << "mounting is not allowed here";
    if (!handles)
        GTEST_SKIP() << "this filesystem gives no file handles: that way was not compared";
}

TEST_F(FolderRemovalTest, CountsTheRoomItFreed) {
    const QString folder = path(QStringLiteral("room"));
    writeFile(folder + QStringLiteral("/big/blob"), QByteArray(256 * 1024, 'x'));
    writeFile(folder + QStringLiteral("/small"), "s\n");
    // Another name of a file outside: deleting this one frees nothing.
    ASSERT_EQ(::link(QFile::encodeName(outside + QStringLiteral("/keep.txt")).constData(),
                     QFile::encodeName(folder + QStringLiteral("/shared")).constData()),
              0);
    const auto blocks = [](const QString& p) {
        struct stat info{};
        ::lstat(QFile::encodeName(p).constData(), &info);
        return qint64(info.st_blocks) * 512;
    };
    const qint64 expected = blocks(folder) + blocks(folder + QStringLiteral("/big")) +
                            blocks(folder + QStringLiteral("/big/blob")) +
                            blocks(folder + QStringLiteral("/small"));
    qint64 freed = -1;
    EXPECT_TRUE(FolderRemoval::deleteTree(folder, std::nullopt, {}, &freed));
    EXPECT_EQ(freed, expected);
    EXPECT_GE(freed, 256 * 1024);
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}

TEST_F(FolderRemovalTest, DeletesATreeDeeperThanTheDescriptorLimit) {
    // 1,100 levels, each with a file beside the next level, a link at the bottom; built
    // holding one folder open at a time, as the path is too long to name at once.
    const QString folder = path(QStringLiteral("deep"));
    ASSERT_TRUE(QDir().mkpath(folder));
    int current = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(current, 0);
    for (int level = 0; level < 1100; ++level) {
        const int file = ::openat(current, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ::close(file);
        ASSERT_EQ(::mkdirat(current, "d", 0700), 0);
        const int next = ::openat(current, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(current);
        current = next;
        ASSERT_GE(current, 0);
    }
    ASSERT_EQ(::symlinkat(QFile::encodeName(outside).constData(), current, "to-outside"), 0);
    ::close(current);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = std::min<rlim_t>(1024, saved.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
    const bool deleted = FolderRemoval::deleteTree(folder);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
}

TEST_F(FolderRemovalTest, AStopAskedWhileOneBigFolderIsListedIsSeenWithinAFewNames) {
    // One folder of many files, listed by a walk that asks the stop every 16 names (a real one
    // every few thousand): a stop asked while it is listed is seen within those names.
    constexpr int files = 256;
    constexpr int namesPerCheck = 16;
    constexpr int askedAt = 40;
    const QString folder = path(QStringLiteral("big"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < files; ++i)
        writeFile(folder + QStringLiteral("/f%1").arg(i), "x\n");
    FolderRemoval::Walk walk;
    walk.namesPerStopCheck = namesPerCheck;
    int listed = 0;
    walk.read = [&listed](DIR* listing) {
        dirent* entry = ::readdir(listing);
        listed += entry ? 1 : 0;
        return entry;
    };

    EXPECT_FALSE(
        FolderRemoval::deleteTree(folder, std::nullopt, [&] { return listed >= askedAt; }, nullptr, walk));
    EXPECT_LE(listed - askedAt, namesPerCheck) << "names listed after the stop was asked";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), files) << "deleted after the stop was asked";
    // Not stopped, the same walk deletes it whole.
    EXPECT_TRUE(FolderRemoval::deleteTree(folder, std::nullopt, {}, nullptr, walk));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(FolderRemovalTest, ALaunchRunLeavesAFolderAClearingIsDeletingToIt) {
    // A clearing noted the folder it moved aside and is listing it when the launch's run starts.
    const QString folder = path(QStringLiteral("wt"));
    makeTree(folder);
    const FolderRemoval::MovedFolder moved = moveAsideAndNote(folder, pending, true);
    std::optional<QList<PendingRemovals::Entry>> launchGaveUpOn;
    bool leftAlone = false;
    FolderRemoval::Walk walk;
    walk.read = [&](DIR* listing) {
        if (!launchGaveUpOn) {
            launchGaveUpOn = await(pending.finishOnce().result());
            leftAlone = QFileInfo::exists(moved.path + QStringLiteral("/a/b/c/file.txt"));
        }
        return ::readdir(listing);
    };

    const bool gone = FolderRemoval::deleteTree(moved.path, moved.inode, {}, nullptr, walk);
    EXPECT_TRUE(leftAlone);
    EXPECT_EQ(launchGaveUpOn, QList<PendingRemovals::Entry>());
    EXPECT_TRUE(gone) << "the clearing's own deletion";
    EXPECT_FALSE(QFileInfo::exists(moved.path));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    // Its noting stays the clearing's to end.
    EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{{moved.path, moved.inode}}));
    pending.remove(moved.path);
    pending.release(moved.path);
}

TEST_F(FolderRemovalTest, PendingRemovalsSweepOnlyTheFoldersTheyMoved) {
    const auto asideFolder = [&](const QString& name) {
        const QString folder = path(QStringLiteral("place-") + name);
        makeTree(folder);
        const FolderRemoval::MovedFolder moved = *FolderRemoval::moveAside(folder).moved;
        pending.add({moved.path, moved.inode});
        return moved;
    };
    const FolderRemoval::MovedFolder cutShort = asideFolder(QStringLiteral("one"));
    const FolderRemoval::MovedFolder replaced = asideFolder(QStringLiteral("two"));
    // Another folder took its name since (the first one is kept elsewhere so that the new
    // one cannot reuse its inode number).
    ASSERT_TRUE(QDir().rename(replaced.path, path(QStringLiteral("elsewhere"))));
    writeFile(replaced.path + QStringLiteral("/new.txt"), "new\n");
    // A recorded path that is not an aside folder, and one that became a link.
    const QString plain = path(QStringLiteral("plain"));
    writeFile(plain + QStringLiteral("/mine.txt"), "mine\n");
    pending.add({plain, PathState::of(plain).inode});
    const QString linked = path(FolderRemoval::asidePrefix + QStringLiteral("LINK"));
    QFile::link(outside, linked);
    pending.add({linked, PathState::of(outside).inode});
    pending.add({path(QStringLiteral("vanished")), 1});
    ASSERT_EQ(pending.entries().size(), 5);

    pending.finishNow();
    EXPECT_FALSE(QFileInfo::exists(cutShort.path));
    EXPECT_TRUE(QFileInfo::exists(replaced.path + QStringLiteral("/new.txt")));
    EXPECT_TRUE(QFileInfo::exists(plain + QStringLiteral("/mine.txt")));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(pending.entries().isEmpty());
}

TEST_F(FolderRemovalTest, PendingRemovalsFile) {
    pending.add({path(QStringLiteral("x")), 7});
    pending.add({path(QStringLiteral("y")), 8});
    pending.add({path(QStringLiteral("x")), 9});
    EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{{path(QStringLiteral("y")), 8},
                                                                {path(QStringLiteral("x")), 9}}));
    struct stat info{};
    ASSERT_EQ(::stat(QFile::encodeName(pending.file()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(pending.file()).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    pending.remove(path(QStringLiteral("y")));
    EXPECT_EQ(pending.entries().size(), 1);

    // Doubtful entries are dropped rather than swept; a broken file reads as empty.
    writeFile(pending.file(),
              R"([{"path":"relative","inode":"1"},{"path":"/abs","inode":2},{"path":"/ok","inode":"3"}])");
    EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{{QStringLiteral("/ok"), 3}}));
    writeFile(pending.file(), "{not json");
    EXPECT_TRUE(pending.entries().isEmpty());
}

TEST_F(FolderRemovalTest, MoveNotesAreSettledFromWhatGitListsAndNeverSwept) {
    tallix::test::isolateGit();
    const QString repo = path(QStringLiteral("repo"));
    tallix::test::makeRepository(repo);
    const QString gitDirectory = repo + QStringLiteral("/.git");
    const auto worktree = [&](const QString& name) {
        const QString folder = path(name);
        tallix::test::git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                                 QStringLiteral("-b"), name, QStringLiteral("--"), folder});
        writeFile(folder + QStringLiteral("/work.txt"), name.toUtf8());
        return folder;
    };
    // Noted and moved, as a clearing does before git's remove; the note for `repository`.
    const auto movedWithNote = [&](const QString& folder, const QString& repository) {
        const FolderRemoval::MovedFolder moved = *FolderRemoval::moveAside(folder).moved;
        EXPECT_EQ(pending.add({moved.path, moved.inode, folder, repository}), std::nullopt);
        return PendingRemovals::Entry{moved.path, moved.inode, folder, repository};
    };

    // Noted, then Tallix ended before the move.
    const QString unmoved = worktree(QStringLiteral("unmoved"));
    pending.add({FolderRemoval::asideName(unmoved), PathState::of(unmoved).inode, unmoved, gitDirectory});
    // The place was taken again meanwhile.
    const QString taken = worktree(QStringLiteral("taken"));
    const PendingRemovals::Entry takenNote = movedWithNote(taken, gitDirectory);
    writeFile(taken + QStringLiteral("/new.txt"), "new\n");
    // Git can't answer for a repository that is gone.
    const QString orphan = worktree(QStringLiteral("orphan"));
    const PendingRemovals::Entry orphanNote = movedWithNote(orphan, path(QStringLiteral("no-repository")));
    // Another folder holds the aside name now.
    const QString replaced = worktree(QStringLiteral("replaced"));
    const PendingRemovals::Entry replacedNote = movedWithNote(replaced, gitDirectory);
    ASSERT_TRUE(QDir().rename(replacedNote.path, path(QStringLiteral("kept-elsewhere"))));
    writeFile(replacedNote.path + QStringLiteral("/other.txt"), "other\n");

    // Earlier versions sweep every "path" they read: a note is written under another key.
    EXPECT_FALSE(removalFileBytes(pending.file()).contains("\"path\""));
    // Without git nothing settles them, and no sweep takes them.
    EXPECT_TRUE(pending.finishNow().isEmpty());
    EXPECT_EQ(pending.entries().size(), 4);

    const QList<PendingRemovals::Entry> gaveUp =
        await(pending.finishOnce({}, {}, GitClient(QStringLiteral("/usr/bin/git"))).result());
    EXPECT_TRUE(gaveUp.isEmpty());
    EXPECT_EQ(removalFileBytes(unmoved + QStringLiteral("/work.txt")), "unmoved");
    EXPECT_EQ(removalFileBytes(takenNote.path + QStringLiteral("/work.txt")), "taken");
    EXPECT_EQ(removalFileBytes(taken + QStringLiteral("/new.txt")), "new\n");
    EXPECT_EQ(removalFileBytes(orphanNote.path + QStringLiteral("/work.txt")), "orphan");
    EXPECT_EQ(removalFileBytes(replacedNote.path + QStringLiteral("/other.txt")), "other\n");
    // What stays aside stays noted, and is listed with nothing holding it.
    EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{takenNote, orphanNote}));
    EXPECT_EQ(pending.stuck(), (QList<PendingRemovals::Entry>{takenNote, orphanNote}));
}

// The launch run with folders noted on a disk whose FUSE daemon is stopped, beside folders on a
// disk that answers: a move note git still lists and an ordinary leftover on each. Each disk's
// looks go aside on its lane; the stopped disk's wait until the bound on the run's clock, once
// while the notes are settled and once while the leftovers are deleted, and what is there stays
// noted. The rest is settled and deleted, the run ends, as does the listing of what is left, and no
// thread of the global pool waits on the mount.
TEST_F(FolderRemovalTest, NotesOnADiskThatStopsAnsweringHoldUpNeitherTheRunNorTheListing) {
    tallix::test::StoppableShare mount(dir.path());
    if (!mount.view.skipped().isEmpty())
        GTEST_SKIP() << mount.view.skipped().toStdString();
    tallix::test::isolateGit();
    const auto clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc());
    const PendingRemovals timed(pending.file(), clock);
    // A worktree of a repository of its own noted and moved aside, as a clearing does before git's
    // remove (git's list of a repository looks at each worktree's place: the stopped one's would
    // wait there until git's time-out).
    const auto movedWorktree = [&](const QString& folder) {
        const QString repo = path(QFileInfo(folder).fileName() + QStringLiteral("-repo"));
        tallix::test::makeRepository(repo);
        const QString gitDirectory = repo + QStringLiteral("/.git");
        tallix::test::git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                                 QStringLiteral("-b"), QStringLiteral("work"), QStringLiteral("--"), folder});
        const FolderRemoval::MovedFolder moved = *FolderRemoval::moveAside(folder).moved;
        EXPECT_EQ(pending.add({moved.path, moved.inode, folder, gitDirectory}), std::nullopt);
        return PendingRemovals::Entry{moved.path, moved.inode, folder, gitDirectory};
    };
    // A folder git let go of, moved aside and left.
    const auto leftover = [&](const QString& folder) {
        writeFile(folder + QStringLiteral("/left.txt"), "left\n");
        const FolderRemoval::MovedFolder moved = *FolderRemoval::moveAside(folder).moved;
        EXPECT_EQ(pending.add({moved.path, moved.inode}), std::nullopt);
        return PendingRemovals::Entry{moved.path, moved.inode};
    };
    const QString farFolder = mount.remote + QStringLiteral("/far");
    const QString nearFolder = path(QStringLiteral("near"));
    const PendingRemovals::Entry far = movedWorktree(farFolder);
    const PendingRemovals::Entry near = movedWorktree(nearFolder);
    const PendingRemovals::Entry farLeft = leftover(mount.remote + QStringLiteral("/far-left"));
    const PendingRemovals::Entry nearLeft = leftover(path(QStringLiteral("near-left")));
    ASSERT_TRUE(mount.view.stopDaemon());

    // Each disk's step starts with the bound's timer, the only one on the clock: the bound is let
    // pass once the other disk's step ended, as often as the task waits so.
    const auto untilEnded = [&](const auto& task) {
        while (!task.isFinished()) {
            if (!tallix::test::spinUntil([&] {
                    return task.isFinished() ||
                           (clock->pendingCount() == 1 && Aside::running(nearFolder) == 0);
                }))
                return false;
            if (!task.isFinished())
                clock->advance(PendingRemovals::lookBound);
        }
        return true;
    };
    // Listed before the run: what answers.
    const SharedTask<QList<PendingRemovals::Stuck>> listing(timed.stuckAside());
    ASSERT_TRUE(untilEnded(listing));
    QStringList listed;
    for (const PendingRemovals::Stuck& left : *listing.finishedValue())
        listed.append(left.entry.path);
    EXPECT_EQ(listed, (QStringList{near.path, nearLeft.path}));

    const SharedTask<QList<PendingRemovals::Entry>> run =
        timed.finishOnce({}, {}, GitClient(QStringLiteral("/usr/bin/git")));
    ASSERT_TRUE(untilEnded(run));
    EXPECT_TRUE(run.finishedValue()->isEmpty());
    EXPECT_TRUE(tallix::test::poolJobsEnded());
    // The disk that answers: the worktree back in its place, the leftover deleted.
    EXPECT_TRUE(QFileInfo(nearFolder).isDir());
    EXPECT_FALSE(QFileInfo::exists(near.path));
    EXPECT_FALSE(QFileInfo::exists(nearLeft.path));
    // The stopped one's stay noted as they were.
    EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{far, farLeft}));
}

namespace {

struct DamagedRemovalsFile {
    const char* name;
    QByteArray bytes;
    QList<PendingRemovals::Entry> carried; // what the next write keeps of it
};

void PrintTo(const DamagedRemovalsFile& damaged, std::ostream* out) {
    *out << damaged.name;
}

class DamagedRemovalsFileTest : public FolderRemovalTest,
                                public ::testing::WithParamInterface<DamagedRemovalsFile> {};

} // namespace

TEST_P(DamagedRemovalsFileTest, IsKeptAsideSaidAndANewOneStartedWithWhatItStillGave) {
    const DamagedRemovalsFile damaged = GetParam();
    writeFile(pending.file(), damaged.bytes);
    const QString folder = QFileInfo(pending.file()).path();
    const auto keptAside = [&] {
        return QDir(folder).entryList({QStringLiteral("pending-removals.json.unreadable-*")}, QDir::Files);
    };

    // Read, nothing changes on disk.
    EXPECT_EQ(pending.entries(), damaged.carried);
    EXPECT_TRUE(pending.stuck().isEmpty());
    EXPECT_EQ(removalFileBytes(pending.file()), damaged.bytes);

    tallix::test::Warnings warnings;
    const PendingRemovals::Entry added{path(QStringLiteral(".tallix-removing-new")), 5};
    EXPECT_EQ(pending.add(added), std::nullopt);
    ASSERT_EQ(keptAside().size(), 1);
    const QString kept = folder + u'/' + keptAside().first();
    EXPECT_EQ(removalFileBytes(kept), damaged.bytes);
    EXPECT_EQ(pending.entries(), damaged.carried + QList<PendingRemovals::Entry>{added});
    ASSERT_EQ(warnings.lines.size(), 1);
    EXPECT_TRUE(warnings.lines.first().contains(kept)) << warnings.lines.first().toStdString();

    // Damaged again: kept beside the first, never over it.
    writeFile(pending.file(), damaged.bytes);
    EXPECT_EQ(pending.add({path(QStringLiteral(".tallix-removing-later")), 6}), std::nullopt);
    EXPECT_EQ(keptAside().size(), 2);
    EXPECT_EQ(removalFileBytes(kept), damaged.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedRemovalsFileTest,
    ::testing::Values(
        DamagedRemovalsFile{"NotJSON", "{not json", {}},
        DamagedRemovalsFile{
            "CutShort", R"([{"path":"/a/.tallix-removing-x","inode":"3"},{"path":"/a/.tal)", {}},
        DamagedRemovalsFile{"NotAList", R"({"path":"/a/.tallix-removing-x","inode":"3"})", {}},
        DamagedRemovalsFile{"Empty", "", {}},
        DamagedRemovalsFile{
            "ADoubtfulEntryAmongGoodOnes",
            R"([{"path":"relative","inode":"1"},{"path":"/ok","inode":"3"},)"
            R"({"aside":"/a/.tallix-removing-y","inode":"4","worktree":"/a/y","repository":"/r"}])",
            {{QStringLiteral("/ok"), 3},
             {QStringLiteral("/a/.tallix-removing-y"), 4, QStringLiteral("/a/y"), QStringLiteral("/r")}}}),
    [](const ::testing::TestParamInfo<DamagedRemovalsFile>& info) { return std::string(info.param.name); });

TEST_F(FolderRemovalTest, ALinkAtTheRemovalsFilesPlaceIsKeptAsideAndNeverFollowed) {
    const QString target = path(QStringLiteral("elsewhere.json"));
    writeFile(target, R"([{"path":"/ok","inode":"3"}])");
    writeFile(path(QStringLiteral("support/placeholder")), "");
    ASSERT_TRUE(QFile::link(target, pending.file()));
    EXPECT_TRUE(pending.entries().isEmpty());

    EXPECT_EQ(pending.add({path(QStringLiteral(".tallix-removing-new")), 5}), std::nullopt);
    EXPECT_EQ(removalFileBytes(target), R"([{"path":"/ok","inode":"3"}])");
    EXPECT_FALSE(QFileInfo(pending.file()).isSymLink());
    const QStringList kept =
        QDir(path(QStringLiteral("support")))
            .entryList({QStringLiteral("pending-removals.json.unreadable-*")}, QDir::Files | QDir::System);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("support/")) + kept.first()).isSymLink());
}
