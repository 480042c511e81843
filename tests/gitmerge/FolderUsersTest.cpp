#include "core/git/folderusers/FolderUsers.h"

#include "git/GitTestSupport.h"
#include "gitmerge/FolderUserChild.h"
#include "support/Mounts.h"
#include "support/ProcessChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include <csignal>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tallix::FolderUsers {
void PrintTo(const User& user, std::ostream* out) {
    *out << user.name.toStdString() << " (" << user.id << ')';
}
} // namespace tallix::FolderUsers

using namespace tallix;
using tallix::test::bindMount;
using tallix::test::FolderUserChild;
using tallix::test::FuseView;
using tallix::test::spinUntil;
using tallix::test::unmountEverythingUnder;
using tallix::test::writeFile;

namespace {

// What a case needs beyond a plain child process.
enum class UserCaseNeeds { nothing, mounting, mountNamespace };

struct UserCase {
    const char* name;
    const char* workingFolder; // relative to the test's folder
    const char* shell;         // run with sh -c; ends by exec-ing sleep
    bool found;
    UserCaseNeeds needs = UserCaseNeeds::nothing;
};

QString programName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll().trimmed());
}

// Whether this program may follow /proc/<pid>/map_files to a mapping's file, as the scan does
// to tell the very file mapped (CAP_CHECKPOINT_RESTORE; listing them needs nothing).
bool mappedFilesFollowed() {
    const QStringList ownMappings = QDir(QStringLiteral("/proc/self/map_files"))
                                        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    struct stat mappedFile{};
    return !ownMappings.isEmpty() &&
           ::stat(
               QFile::encodeName(QStringLiteral("/proc/self/map_files/") + ownMappings.first()).constData(),
               &mappedFile) == 0;
}

// The process folder a descriptor of the scan names: "/proc/1234" or "/proc/1234/fd".
QByteArray procPathOf(int folder) {
    std::array<char, 64> path;
    const ssize_t n =
        ::readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), path.data(), path.size());
    return n > 0 ? QByteArray(path.data(), n) : QByteArray();
}

// Whether process pid is this program or one it started, or one those started, and so on.
bool startedHere(qint64 pid) {
    for (int depth = 0; pid > 1 && depth < 64; pid = test::parentOf(pid), ++depth) {
        if (pid == QCoreApplication::applicationPid())
            return true;
    }
    return false;
}

// The scan's processes this program's alone, so what else runs on the machine plays no part.
void onlyProcessesStartedHere(FolderUsers::Scan& scan) {
    scan.open = [](int folder, const char* name, int flags) {
        const std::string_view entry(name);
        if (!entry.empty() && entry.find_first_not_of("0123456789") == std::string_view::npos &&
            procPathOf(folder) == "/proc" && !startedHere(std::atoll(name))) {
            errno = ENOENT;
            return -1;
        }
        return ::openat(folder, name, flags);
    };
}

// The scan as a program without that right makes it, looking at this program's processes alone,
// so what other test programs map meanwhile plays no part.
void refuseMappedFiles(FolderUsers::Scan& scan) {
    scan.statx = [](int folder, const char* name, int flags, unsigned mask, struct statx* info) {
        if (std::string_view(name).starts_with("map_files/")) {
            errno = EPERM;
            return -1;
        }
        return ::statx(folder, name, flags, mask, info);
    };
    onlyProcessesStartedHere(scan);
}

// What this system lets a test do with mounts.
struct MountsAllowed {
    bool mounting = true;
    bool namespaces = false;

    bool lets(UserCaseNeeds needs) const {
        return (needs != UserCaseNeeds::mounting || mounting) &&
               (needs != UserCaseNeeds::mountNamespace || namespaces);
    }
};

// Binds each source folder at its target, both relative to root. A refused bind (EPERM) means
// no mounting here; mount namespaces need mounting and `unshare -m` as well.
void bindFolders(const QString& root, std::initializer_list<std::pair<const char*, const char*>> binds,
                 MountsAllowed& allowed) {
    allowed.mounting = true;
    for (const auto& [source, target] : binds) {
        const QString mountPoint = root + u'/' + QString::fromUtf8(target);
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        if (const int error = bindMount(root + u'/' + QString::fromUtf8(source), mountPoint); error == EPERM)
            allowed.mounting = false;
        else
            ASSERT_EQ(error, 0) << qt_error_string(error).toStdString();
    }
    allowed.namespaces =
        allowed.mounting &&
        QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) == 0;
}

// A child working in folder through `sh -c shell`, once it has become `sleep`. It leads a
// session of its own, as a program the user started does: one in this program's session
// would be this program's own, which never counts.
struct FolderUsersChild {
    QProcess process;
    qint64 pid = 0;

    bool start(const QString& folder, const QString& shell) {
        process.setChildProcessModifier([] { ::setsid(); });
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), shell});
        if (!process.waitForStarted())
            return false;
        pid = process.processId();
        return spinUntil([&] { return programName(pid) == u"sleep"; });
    }
    ~FolderUsersChild() {
        process.kill();
        process.waitForFinished();
    }
};

} // namespace

TEST(FolderUsersTest, FindsTheProgramsWorkingInAFolder) {
    using enum UserCaseNeeds;
    const QList<UserCase> cases = {
        {"working in the folder", "wt", "exec sleep 600", true},
        {"working deep inside", "wt/a/b", "exec sleep 600", true},
        {"a file inside open, working elsewhere", ".", "exec 3>>wt/a/log; exec sleep 600", true},
        {"the folder itself open", ".", "exec 3<wt; exec sleep 600", true},
        {"working in a folder whose name starts the same", "wt-other", "exec sleep 600", false},
        {"a file inside open but deleted", ".", "exec 3>>wt/gone; rm wt/gone; exec sleep 600", false},
        {"working outside", ".", "exec sleep 600", false},
        {"a file outside open on the same filesystem", ".", "exec 3>>outside.log; exec sleep 600", false},
        // As a development container mounts a project.
        {"working in a bind mount of the folder", "box/bound work", "exec sleep 600", true, mounting},
        {"working in a bind mount of a folder inside", "box/a/b", "exec sleep 600", true, mounting},
        {"a file inside open through a bind mount", ".", "exec 3>>box/a/log; exec sleep 600", true, mounting},
        {"working in a bind mount of the folder beside", "box/other", "exec sleep 600", false, mounting},
        {"working in another mount namespace in a bind mount of a folder inside", "ns",
         "exec unshare -m sh -c 'mount --bind ../wt/a \"$PWD\" && cd \"$PWD\"/b && exec sleep 600'", true,
         mountNamespace},
    };
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/wt");
    writeFile(folder + QStringLiteral("/a/b/file.txt"), "x\n");
    writeFile(dir.path() + QStringLiteral("/wt-other/file.txt"), "x\n");
    QFile::link(folder, dir.path() + QStringLiteral("/link"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/ns")));
    // This program's own files never count.
    QFile own(folder + QStringLiteral("/own.txt"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));

    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(dir.path()); });
    MountsAllowed allowed;
    ASSERT_NO_FATAL_FAILURE(bindFolders(
        dir.path(), {{"wt", "box/bound work"}, {"wt/a", "box/a"}, {"wt-other", "box/other"}}, allowed));

    for (const UserCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!allowed.lets(c.needs))
            continue;
        FolderUsers::Finding found;
        FolderUsers::Finding throughLink;
        qint64 pid = 0;
        {
            FolderUsersChild child;
            ASSERT_TRUE(child.start(dir.path() + u'/' + QString::fromUtf8(c.workingFolder),
                                    QString::fromUtf8(c.shell)));
            pid = child.pid;
            found = FolderUsers::find(folder);
            // A path through a link names the same folder.
            throughLink = FolderUsers::find(dir.path() + QStringLiteral("/link"));
        }
        ASSERT_TRUE(found.users) << found.uncheckedBecause.toStdString();
        const QList<FolderUsers::User> expected =
            c.found ? QList<FolderUsers::User>{{qint32(pid), QStringLiteral("sleep")}}
                    : QList<FolderUsers::User>{};
        // Other programs of the machine may work in no test's folder.
        EXPECT_EQ(*found.users, expected);
        EXPECT_EQ(throughLink.users, found.users) << throughLink.uncheckedBecause.toStdString();
    }
    const FolderUsers::Finding never = FolderUsers::find(dir.path() + QStringLiteral("/never-was"));
    EXPECT_FALSE(never.users);
    EXPECT_EQ(never.uncheckedBecause,
              QStringLiteral("Tallix couldn't read the folder: No such file or directory."));
    if (!allowed.mounting)
        GTEST_SKIP() << "mounting is not allowed here";
    if (!allowed.namespaces)
        GTEST_SKIP() << "mount namespaces are not allowed here";
}

TEST(FolderUsersTest, CouldNotCheckWhereTheScanCannotSee) {
    // A child works in the folder; every other process is given a made-up descriptor listing
    // of three files outside, or failures where the scan reads.
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/wt");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString listing = dir.path() + QStringLiteral("/listing");
    ASSERT_TRUE(QDir().mkpath(listing));
    for (int n = 0; n < 3; ++n) {
        const QString file = dir.path() + QStringLiteral("/outside/f%1").arg(n);
        writeFile(file, "x\n");
        ASSERT_TRUE(QFile::link(file, listing + u'/' + QString::number(n)));
    }
    struct stat listingInfo{};
    ASSERT_EQ(::stat(QFile::encodeName(listing).constData(), &listingInfo), 0);
    const auto madeUp = [&](int entries) {
        struct stat info{};
        return ::fstat(entries, &info) == 0 && info.st_dev == listingInfo.st_dev &&
               info.st_ino == listingInfo.st_ino;
    };
    const QByteArray listingName = QFile::encodeName(listing);
    // Descriptor listings are the made-up one, or fail with `error`.
    const auto listings = [listingName](int error) {
        return [listingName, error](int folder, const char* name, int flags) {
            if (std::string_view(name) != "fd")
                return ::openat(folder, name, flags);
            if (error != 0) {
                errno = error;
                return -1;
            }
            return ::open(listingName.constData(), flags);
        };
    };
    // Process folders fail with `error`.
    const auto processFolders = [](int error) {
        return [error](int folder, const char* name, int flags) {
            if (folder == AT_FDCWD ||
                std::string_view(name).find_first_not_of("0123456789") != std::string_view::npos)
                return ::openat(folder, name, flags);
            errno = error;
            return -1;
        };
    };
    // Opening `path` fails for want of descriptors.
    const auto outOfDescriptors = [](const char* path) {
        return [path](int folder, const char* name, int flags) {
            if (std::string_view(name) != path)
                return ::openat(folder, name, flags);
            errno = EMFILE;
            return -1;
        };
    };
    // The made-up listings break off after their first entry, with `error` (0: they end there).
    const auto breaksOff = [&](int error) {
        return [madeUp, error, calls = std::make_shared<int>(0)](int entries, void* buffer,
                                                                 std::size_t size) -> ssize_t {
            if (!madeUp(entries))
                return ::getdents64(entries, buffer, size);
            // The scan reads each listing up to its end: odd calls give its first file, even
            // calls end it.
            if (++*calls % 2 == 0) {
                errno = error;
                return error == 0 ? 0 : -1;
            }
            alignas(dirent64) std::array<char, 4096> all;
            const ssize_t read = ::getdents64(entries, all.data(), all.size());
            for (ssize_t at = 0; at < read;) {
                const auto* entry = reinterpret_cast<const dirent64*>(all.data() + at);
                if (entry->d_name[0] != '.' && entry->d_reclen <= size) {
                    std::memcpy(buffer, entry, entry->d_reclen);
                    return entry->d_reclen;
                }
                at += entry->d_reclen;
            }
            return read;
        };
    };

    enum class Seen { child, nobody, couldNotCheck };
    struct ScanCase {
        const char* name;
        std::function<void(FolderUsers::Scan&)> adjust;
        Seen seen;
        // What the user is told stopped the scan, as a pattern: which process comes first
        // depends on the machine.
        const char* because = "";
    };
    const QList<ScanCase> cases = {
        {"as many descriptors as the bound",
         [&](FolderUsers::Scan& scan) {
             scan.open = listings(0);
             scan.maximumDescriptors = 3;
         },
         Seen::child},
        {"more descriptors than the bound",
         [&](FolderUsers::Scan& scan) {
             scan.open = listings(0);
             scan.maximumDescriptors = 2;
         },
         Seen::couldNotCheck,
         R"(Tallix looks at up to 2 open files of a program, and .+ \(process \d+\) has more\.)"},
        {"more descriptors than a bound of one",
         [&](FolderUsers::Scan& scan) {
             scan.open = listings(0);
             scan.maximumDescriptors = 1;
         },
         Seen::couldNotCheck,
         R"(Tallix looks at up to 1 open file of a program, and .+ \(process \d+\) has more\.)"},
        {"descriptor listings out of descriptors",
         [&](FolderUsers::Scan& scan) { scan.open = listings(EMFILE); }, Seen::couldNotCheck,
         R"(Tallix couldn't read what .+ \(process \d+\) is using: Too many open files\.)"},
        {"descriptor listings out of memory", [&](FolderUsers::Scan& scan) { scan.open = listings(ENOMEM); },
         Seen::couldNotCheck,
         R"(Tallix couldn't read what .+ \(process \d+\) is using: Cannot allocate memory\.)"},
        {"descriptor listings of other users' processes",
         [&](FolderUsers::Scan& scan) { scan.open = listings(EACCES); }, Seen::child},
        {"descriptor listings of processes that ended",
         [&](FolderUsers::Scan& scan) { scan.open = listings(ENOENT); }, Seen::child},
        {"descriptor listings failing midway",
         [&](FolderUsers::Scan& scan) {
             scan.open = listings(0);
             scan.list = breaksOff(EIO);
         },
         Seen::couldNotCheck,
         R"(Tallix couldn't read what .+ \(process \d+\) is using: Input/output error\.)"},
        {"descriptor listings ending early",
         [&](FolderUsers::Scan& scan) {
             scan.open = listings(0);
             scan.list = breaksOff(0);
         },
         Seen::child},
        {"process folders out of descriptors",
         [&](FolderUsers::Scan& scan) { scan.open = processFolders(EMFILE); }, Seen::couldNotCheck,
         R"(Tallix couldn't read what process \d+ is using: Too many open files\.)"},
        {"process folders out of memory",
         [&](FolderUsers::Scan& scan) { scan.open = processFolders(ENOMEM); }, Seen::couldNotCheck,
         R"(Tallix couldn't read what process \d+ is using: Cannot allocate memory\.)"},
        {"process folders of other users",
         [&](FolderUsers::Scan& scan) { scan.open = processFolders(EACCES); }, Seen::nobody},
        {"processes that ended", [&](FolderUsers::Scan& scan) { scan.open = processFolders(ESRCH); },
         Seen::nobody},
        {"the process list out of descriptors",
         [&](FolderUsers::Scan& scan) { scan.open = outOfDescriptors("/proc"); }, Seen::couldNotCheck,
         R"(Tallix couldn't read the list of running programs: Too many open files\.)"},
        {"more processes than the bound", [&](FolderUsers::Scan& scan) { scan.maximumProcesses = 1; },
         Seen::couldNotCheck, R"(Tallix looks at up to 1 running program, and more are running\.)"},
        {"its own mounts out of descriptors",
         [&](FolderUsers::Scan& scan) { scan.open = outOfDescriptors("/proc/self/mountinfo"); },
         Seen::couldNotCheck, R"(Tallix couldn't read its list of mounts: Too many open files\.)"},
    };

    FolderUsersChild child;
    ASSERT_TRUE(child.start(folder, QStringLiteral("exec sleep 600")));
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        FolderUsers::Scan scan;
        c.adjust(scan);
        const FolderUsers::Finding found = FolderUsers::find(folder, scan);
        switch (c.seen) {
        case Seen::child:
            EXPECT_EQ(found.users, (QList<FolderUsers::User>{{qint32(child.pid), QStringLiteral("sleep")}}));
            break;
        case Seen::nobody:
            EXPECT_EQ(found.users, QList<FolderUsers::User>{});
            break;
        case Seen::couldNotCheck:
            EXPECT_FALSE(found.users);
            break;
        }
        const QRegularExpression because(QRegularExpression::anchoredPattern(QString::fromUtf8(c.because)));
        EXPECT_TRUE(because.match(found.uncheckedBecause).hasMatch()) << found.uncheckedBecause.toStdString();
    }
}

TEST(FolderUsersTest, SeesAProgramWhoseFirstThreadHasEnded) {
    struct LoneCase {
        const char* name;
        const char* workingFolder; // relative to the test's folder
        const char* held;          // a file it holds open, or none
    };
    const QList<LoneCase> cases = {
        {"working in the folder", "wt", nullptr},
        {"a file inside open, working elsewhere", ".", "wt/notes.txt"},
    };
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/wt");
    ASSERT_TRUE(QDir().mkpath(folder));
    int n = 0;
    for (const LoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder + QStringLiteral("/notes.txt"));
        FolderUserChild child;
        ASSERT_TRUE(child.start(dir.path() + u'/' + QString::fromUtf8(c.workingFolder),
                                dir.path() + QStringLiteral("/go%1").arg(++n), QStringLiteral("lone"),
                                c.held ? dir.path() + u'/' + QString::fromUtf8(c.held) : QString()));
        // What the process's own entry shows: no working folder, no descriptors.
        std::array<char, 256> target;
        EXPECT_LT(::readlink(QStringLiteral("/proc/%1/cwd").arg(child.pid).toUtf8().constData(),
                             target.data(), target.size()),
                  0);
        EXPECT_EQ(QDir(QStringLiteral("/proc/%1/fd").arg(child.pid))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{});

        const FolderUsers::Finding found = FolderUsers::find(folder);
        EXPECT_EQ(found.users,
                  (QList<FolderUsers::User>{{qint32(child.pid), QStringLiteral("folder-user")}}));
        ASSERT_TRUE(child.finish());
        QFile notes(folder + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
        EXPECT_EQ(notes.readAll(), QByteArray("note\n"));
    }
}

TEST(FolderUsersTest, SeesEveryThreadAndEverySharedMapping) {
    using enum UserCaseNeeds;
    struct ThreadCase {
        const char* name;
        const char* mode;          // of folder-user
        const char* workingFolder; // relative to the test's folder
        const char* path;          // relative to the test's folder
        bool found;
        int kcmpFails = 0; // kcmp answers this error, where not 0
        UserCaseNeeds needs = nothing;
        bool removedOnceSetUp = false;
        const char* otherLink = nullptr; // a second name of path, made before it is mapped
        const char* worktree = "wt";     // the folder looked for, relative to the test's folder
    };
    const QList<ThreadCase> cases = {
        // As a thread pool that moves each thread to a folder of its own.
        {"a thread working in the folder, the first working elsewhere", "thread-folder", ".", "wt/a", true},
        {"a thread working in the folder, kcmp missing", "thread-folder", ".", "wt/a", true, ENOSYS},
        {"a thread working in the folder, kcmp not allowed", "thread-folder", ".", "wt/a", true, EPERM},
        {"a thread working in a folder beside", "thread-folder", ".", "wt-other", false},
        {"a thread with descriptors of its own, holding a file inside", "thread-files", ".", "wt/a/log",
         true},
        {"a thread with descriptors of its own, kcmp missing", "thread-files", ".", "wt/a/log", true, ENOSYS},
        {"a thread with descriptors of its own, kcmp not allowed", "thread-files", ".", "wt/a/log", true,
         EPERM},
        {"the first thread ended, the next working elsewhere, the one after in the folder", "lone-second",
         ".", "wt/a", true},
        {"the first thread ended, the one after the next in the folder, kcmp not allowed", "lone-second", ".",
         "wt/a", true, EPERM},
        {"a file inside mapped shared and writable, its descriptor closed", "map-shared", ".", "wt/a/data",
         true},
        {"a file inside opened for writing, mapped shared, then made read-only", "map-protected", ".",
         "wt/a/data", true},
        {"a file inside opened read-only, mapped shared and read-only", "map-read", ".", "wt/a/data", false},
        {"a file inside mapped private and writable", "map-private", ".", "wt/a/data", false},
        // The kernel marks a removed name with " (deleted)", which a live name may end with too.
        {"a file inside whose name ends as a removed one's, mapped shared and writable", "map-shared", ".",
         "wt/a/cache (deleted)", true},
        {"a file beside named as the folder removed, mapped shared and writable", "map-shared", ".",
         "wt (deleted)", false},
        {"a file inside of two names mapped shared and writable through one, then that one removed",
         "map-shared", ".", "wt/a/data", true, 0, nothing, true, "wt/a/data-too"},
        // A file whose mapped name was removed is where its other links are, if it has any.
        {"a file inside mapped shared and writable, then deleted", "map-shared", ".", "wt/a/gone", false, 0,
         nothing, true},
        {"a file beside on the same filesystem mapped shared and writable, then deleted", "map-shared", ".",
         "outside.gone", false, 0, nothing, true},
        {"a file of two names, beside and inside, mapped shared and writable through the one beside, then "
         "that one removed",
         "map-shared", ".", "outside.data", true, 0, nothing, true, "wt/a/data-kept"},
        {"a file of two names, inside and beside, mapped shared and writable through the one inside, then "
         "that one removed",
         "map-shared", ".", "wt/a/data", false, 0, nothing, true, "outside.kept"},
        {"a file of two names, beside and inside, mapped through the one beside named as a removed one's, "
         "then that one removed",
         "map-shared", ".", "outside (deleted)", true, 0, nothing, true, "wt/a/data-kept"},
        {"a file beside whose name holds a line break mapped shared and writable, then deleted", "map-shared",
         ".", "line\nbreak.gone", false, 0, nothing, true},
        {"a file outside on the same filesystem mapped shared and writable", "map-shared", ".",
         "outside.data", false},
        {"a file inside mapped shared and writable through a bind mount", "map-shared", ".", "box/a/data",
         true, 0, mounting},
        {"the same through a bind mount whose name holds a line break", "map-shared", ".",
         "box/line\nbreak/data", true, 0, mounting},
        {"a file beside mapped shared and writable through a bind mount", "map-shared", ".", "box/other/data",
         false, 0, mounting},
        {"a file inside mapped shared and writable in another mount namespace through a bind mount",
         "map-shared", "ns", "ns/b/data", true, 0, mountNamespace},
        // A mapping table writes a line break as \012 and a backslash as it is, so a name
        // holding \012 may have been written so or hold a line break.
        {"a file inside mapped shared and writable, the folder in one named with a backslash and 012",
         "map-shared", ".", "odd\\012name/wt/a/data", true, 0, nothing, false, nullptr, "odd\\012name/wt"},
        {"a file inside opened for writing, mapped shared, then made read-only, the folder in one named "
         "with a backslash and 012",
         "map-protected", ".", "odd\\012name/wt/a/data", true, 0, nothing, false, nullptr, "odd\\012name/wt"},
        {"a file inside mapped shared and writable, the folder in one whose name holds a line break",
         "map-shared", ".", "odd\nname/wt/a/data", true, 0, nothing, false, nullptr, "odd\nname/wt"},
        {"a file inside opened for writing, mapped shared, then made read-only, the folder in one whose "
         "name holds a line break",
         "map-protected", ".", "odd\nname/wt/a/data", true, 0, nothing, false, nullptr, "odd\nname/wt"},
    };
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/wt");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a/b")));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/wt-other")));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/ns")));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/odd\\012name/wt/a")));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/odd\nname/wt/a")));
    const bool linksSeen = mappedFilesFollowed();

    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(dir.path()); });
    MountsAllowed allowed;
    ASSERT_NO_FATAL_FAILURE(bindFolders(
        dir.path(), {{"wt/a", "box/a"}, {"wt/a", "box/line\nbreak"}, {"wt-other", "box/other"}}, allowed));

    int n = 0;
    for (const ThreadCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!allowed.lets(c.needs))
            continue;
        const QString path = dir.path() + u'/' + QString::fromUtf8(c.path);
        // In its own mount namespace the folder it works in shows a folder inside.
        const QStringList wrapper =
            c.needs == mountNamespace
                ? QStringList{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"),
                              QStringLiteral("-c"),
                              QStringLiteral("mount --bind ../wt/a \"$PWD\" && exec \"$0\" \"$@\"")}
                : QStringList{};
        // Kernels before 6.11 are not asked for the shared writable mappings: their table is read.
        // A program not allowed to follow map_files places a mapping by its name alone.
        struct Run {
            bool asText;
            bool followed;
        };
        const bool mapping = QByteArray(c.mode).startsWith("map-");
        const QList<Run> runs = mapping ? QList<Run>{{false, linksSeen}, {true, linksSeen}, {false, false}}
                                        : QList<Run>{{false, linksSeen}};
        for (const auto& [asText, followed] : runs) {
            SCOPED_TRACE(asText ? "the mapping table read" : "the mappings asked for");
            SCOPED_TRACE(followed ? "map_files followed" : "map_files not followed");
            const QString otherLink =
                c.otherLink ? dir.path() + u'/' + QString::fromUtf8(c.otherLink) : QString();
            if (c.otherLink) {
                QFile::remove(otherLink);
                writeFile(path, "");
                ASSERT_EQ(
                    ::link(QFile::encodeName(path).constData(), QFile::encodeName(otherLink).constData()), 0);
            }
            FolderUserChild child;
            ASSERT_TRUE(child.start(dir.path() + u'/' + QString::fromUtf8(c.workingFolder),
                                    dir.path() + QStringLiteral("/go%1").arg(++n), QString::fromUtf8(c.mode),
                                    path, wrapper));
            if (c.removedOnceSetUp)
                ASSERT_TRUE(QFile::remove(path));
            FolderUsers::Scan scan;
            if (asText) {
                scan.control = [](int, unsigned long, void*) {
                    errno = ENOTTY;
                    return -1;
                };
            }
            if (!followed)
                refuseMappedFiles(scan);
            int compared = 0;
            if (c.kcmpFails != 0) {
                scan.compare = [&](pid_t, pid_t, int) {
                    ++compared;
                    errno = c.kcmpFails;
                    return -1;
                };
            }
            const FolderUsers::Finding found =
                FolderUsers::find(dir.path() + u'/' + QString::fromUtf8(c.worktree), scan);
            const QList<FolderUsers::User> expected =
                c.found ? QList<FolderUsers::User>{{qint32(child.pid), QStringLiteral("folder-user")}}
                        : QList<FolderUsers::User>{};
            EXPECT_EQ(found.users, expected);
            EXPECT_EQ(found.uncheckedBecause, QString());
            if (c.kcmpFails != 0)
                EXPECT_GT(compared, 0);
            // What it holds still works: it writes its note, or reads, and ends well.
            EXPECT_TRUE(child.finish());
            if (c.otherLink) {
                QFile written(otherLink);
                ASSERT_TRUE(written.open(QIODevice::ReadOnly));
                EXPECT_EQ(written.readAll(), QByteArray("note\n"));
            }
        }
    }
    if (!allowed.mounting)
        GTEST_SKIP() << "mounting is not allowed here";
    if (!allowed.namespaces)
        GTEST_SKIP() << "mount namespaces are not allowed here";
}

namespace {

// The kernel's mapping query, PROCMAP_QUERY (Linux 6.11): _IOWR('f', 17, 104 bytes). System
// headers may not have it yet.
constexpr std::uint32_t mappingQuery = 0xC0686611;

// Only where the filter knows the architecture's system calls.
#if defined(__x86_64__) || defined(__aarch64__)
#define TALLIX_TEST_SECCOMP_FILTER 1
// Runs job on a thread of its own under a seccomp filter that answers every mapping query with
// error; false when the filter could not be installed or does not refuse the query.
bool underRefusingFilter(int error, const std::function<void()>& job) {
#if defined(__x86_64__)
    constexpr std::uint32_t architecture = AUDIT_ARCH_X86_64;
#else
    constexpr std::uint32_t architecture = AUDIT_ARCH_AARCH64;
#endif
    // ioctl's request is an int for the kernel: its low half (little-endian) is compared.
    std::array<sock_filter, 8> program = {{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioctl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, mappingQuery, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (std::uint32_t(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    }};
    const sock_fprog filter{std::uint16_t(program.size()), program.data()};
    bool refused = false;
    // A filter holds for the thread that installs it alone, and ends with it.
    std::thread thread([&] {
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0)
            return;
        const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
        std::array<std::uint64_t, 13> query{};
        query[0] = sizeof query;
        refused = maps >= 0 && ::ioctl(maps, mappingQuery, query.data()) == -1 && errno == error;
        ::close(maps);
        if (refused)
            job();
    });
    thread.join();
    return refused;
}
#endif

} // namespace

TEST(FolderUsersTest, ARefusedMappingQueryHidesNothing) {
    // The kernel's mapping query refused to this program (a seccomp filter, a security module):
    // the mapping tables are read as text, and what else a process holds is still seen.
    struct HeldCase {
        const char* name;
        const char* mode; // of folder-user
        const char* path; // relative to the test's folder
    };
    const QList<HeldCase> cases = {
        {"a thread working inside", "thread-folder", "wt/a"},
        {"a thread holding a file inside", "thread-files", "wt/a/log"},
        {"a file inside mapped shared and writable", "map-shared", "wt/a/data"},
    };
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/wt");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a")));
    int n = 0;
    for (const HeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        FolderUserChild child;
        ASSERT_TRUE(child.start(dir.path(), dir.path() + QStringLiteral("/go%1").arg(++n),
                                QString::fromUtf8(c.mode), dir.path() + u'/' + QString::fromUtf8(c.path)));
        const QList<FolderUsers::User> expected{{qint32(child.pid), QStringLiteral("folder-user")}};
        for (const int error : {EPERM, EACCES, ENOSYS}) {
            SCOPED_TRACE(qt_error_string(error).toStdString());
            FolderUsers::Scan scan;
            int asked = 0;
            scan.control = [&](int, unsigned long, void*) {
                ++asked;
                errno = error;
                return -1;
            };
            const FolderUsers::Finding found = FolderUsers::find(folder, scan);
            EXPECT_EQ(found.users, expected);
            EXPECT_EQ(found.uncheckedBecause, QString());
            // Once refused, not asked again in that scan.
            EXPECT_EQ(asked, 1);

#ifdef TALLIX_TEST_SECCOMP_FILTER
            std::optional<FolderUsers::Finding> filtered;
            ASSERT_TRUE(underRefusingFilter(error, [&] { filtered = FolderUsers::find(folder); }));
            EXPECT_EQ(filtered->users, expected);
            EXPECT_EQ(filtered->uncheckedBecause, QString());
#endif
        }
        EXPECT_TRUE(child.finish());
    }
}

TEST(FolderUsersTest, AMountWhoseServerIsGoneHoldsUpNothing) {
    // A shell sits in a FUSE mount whose daemon died, as in a dropped sshfs: the mount answers
    // nothing but "not connected", and has nothing to do with the worktree.
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/wt");
    const QString remote = dir.path() + QStringLiteral("/remote");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/share")));
    ASSERT_TRUE(QDir().mkpath(remote));
    // Attributes never cached: every question the kernel passes on reaches the dead daemon.
    FuseView view(dir.path() + QStringLiteral("/share"), remote, {QStringLiteral("attr_timeout=0")});
    if (!view.skipped().isEmpty())
        GTEST_SKIP() << view.skipped().toStdString();

    FolderUsersChild shell;
    ASSERT_TRUE(shell.start(remote, QStringLiteral("exec sleep 600")));
    ASSERT_TRUE(view.killDaemon());
    struct stat info{};
    const int asked = ::stat(QStringLiteral("/proc/%1/cwd").arg(shell.pid).toUtf8().constData(), &info);
    ASSERT_EQ(asked == 0 ? 0 : errno, ENOTCONN);

    FolderUsersChild agent;
    ASSERT_TRUE(agent.start(folder, QStringLiteral("exec sleep 600")));
    const FolderUsers::Finding found = FolderUsers::find(folder);
    EXPECT_EQ(found.users, (QList<FolderUsers::User>{{qint32(agent.pid), QStringLiteral("sleep")}}));
    EXPECT_EQ(found.uncheckedBecause, QString());
}

namespace {

// A child started with posix_spawn, which no one reaps but the test: killed, it stays a zombie.
// Set up once it has become `program`. A session of its own makes it the user's, as above.
struct UnreapedChild {
    pid_t pid = 0;
    bool start(const QString& shell, const QString& program = QStringLiteral("sleep")) {
        const QByteArray script = shell.toUtf8();
        char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                              const_cast<char*>(script.constData()), nullptr};
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        const bool spawned = ::posix_spawn(&pid, "/bin/sh", nullptr, &attributes, argv, environ) == 0;
        ::posix_spawnattr_destroy(&attributes);
        return spawned && spinUntil([&] { return programName(pid) == program; });
    }
    ~UnreapedChild() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

} // namespace

TEST(FolderUsersTest, AProcessEndingWhileItIsReadIsPassedOver) {
    // A child in a mount namespace of its own works in a bind mount of a folder inside the
    // worktree, so the scan reads its mounts; it ends just as they are opened.
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/wt");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/a/b")));
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/ns")));
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "mount namespaces are not allowed here";

    struct EndingCase {
        const char* name;
        bool killed;         // else its mounts fail to open while it runs on
        const char* program; // a copy of sleep by that name
        const char* because;
    };
    const QList<EndingCase> cases = {
        {"killed as its mounts are opened", true, "sleep", ""},
        {"its mounts failing while it runs", false, "sleep",
         R"(Tallix couldn't read where sleep \(process \d+\) has its mounts: Invalid argument\.)"},
        {"its mounts failing while a program whose name holds %1 and %2 runs", false, "sl%2ee%1p",
         R"(Tallix couldn't read where sl%2ee%1p \(process \d+\) has its mounts: Invalid argument\.)"},
    };
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleep.isEmpty());
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/bin")));
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = dir.path() + QStringLiteral("/bin/") + QString::fromUtf8(c.program);
        ASSERT_TRUE(QFile::exists(program) || QFile::copy(sleep, program));
        UnreapedChild child;
        ASSERT_TRUE(
            child.start(QStringLiteral("cd '%1' && exec unshare -m sh -c 'mount --bind ../wt/a \"$PWD\" && "
                                       "cd \"$PWD\"/b && exec \"$0\" 600' '%2'")
                            .arg(dir.path() + QStringLiteral("/ns"), program),
                        QString::fromUtf8(c.program)));
        const QByteArray childFolder = "/proc/" + QByteArray::number(child.pid);
        FolderUsers::Scan scan;
        scan.open = [&](int folder, const char* name, int flags) {
            if (std::string_view(name) != "mountinfo" || procPathOf(folder) != childFolder)
                return ::openat(folder, name, flags);
            if (!c.killed) {
                errno = EINVAL;
                return -1;
            }
            ::kill(child.pid, SIGKILL);
            spinUntil([&] { return tallix::test::processState(child.pid) == 'Z'; });
            // A dying process's mounts are gone before it is a zombie: the kernel says EINVAL.
            return ::openat(folder, name, flags);
        };
        const FolderUsers::Finding found = FolderUsers::find(folder, scan);
        if (c.killed)
            EXPECT_EQ(found.users, QList<FolderUsers::User>{});
        else
            EXPECT_FALSE(found.users);
        const QRegularExpression because(QRegularExpression::anchoredPattern(QString::fromUtf8(c.because)));
        EXPECT_TRUE(because.match(found.uncheckedBecause).hasMatch()) << found.uncheckedBecause.toStdString();
    }
}

TEST(FolderUsersTest, ADescriptorClosedOrReplacedBeforeItsMountIsReadIsNotMistaken) {
    // Kernels before 5.8 give no mount id with statx: the scan opens each descriptor again for
    // it. Between the two, the program may close it, or open another file under its number.
    QTemporaryDir dir;
    // Without mount ids no program shut in a root of its own can be placed: on a disk of the
    // test's own, none that runs elsewhere on the machine is on the worktree's disk.
    const test::SmallDisk disk(dir.path() + QStringLiteral("/disk"), "size=1m");
    TALLIX_SKIP_UNLESS_MOUNTED(disk);
    const QString top = dir.path() + QStringLiteral("/disk");
    const QString folder = top + QStringLiteral("/wt");
    writeFile(folder + QStringLiteral("/a/log"), "x\n");
    writeFile(top + QStringLiteral("/outside.log"), "x\n");
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/box/a")));
    ASSERT_EQ(bindMount(folder + QStringLiteral("/a"), top + QStringLiteral("/box/a")), 0);

    enum class Meanwhile { nothing, closed, replacedOnce, replacedEveryTime };
    struct ReopenCase {
        const char* name;
        const char* held; // what the child holds as descriptor 3, relative to the test's folder
        Meanwhile meanwhile;
        bool found;
        const char* because;
    };
    const QList<ReopenCase> cases = {
        {"a file outside, closed", "outside.log", Meanwhile::closed, false, ""},
        {"a file inside through a bind mount, as it was", "box/a/log", Meanwhile::nothing, true, ""},
        {"a file inside through a bind mount, its number given to a file outside", "box/a/log",
         Meanwhile::replacedOnce, true, ""},
        {"a file inside through a bind mount, replaced at every look", "box/a/log",
         Meanwhile::replacedEveryTime, false,
         R"(Tallix couldn't read .*/box/a/log, used by sleep \(process \d+\): it kept changing\.)"},
    };
    const QByteArray outside = QFile::encodeName(top + QStringLiteral("/outside.log"));
    for (const ReopenCase& c : cases) {
        SCOPED_TRACE(c.name);
        FolderUsersChild child;
        ASSERT_TRUE(child.start(top, QStringLiteral("exec 3>>'%1'; exec sleep 600").arg(c.held)));
        const QByteArray descriptors = "/proc/" + QByteArray::number(child.pid) + "/fd";
        int reopened = 0;
        FolderUsers::Scan scan;
        scan.statx = [](int folder, const char* name, int flags, unsigned mask, struct statx* info) {
            const int result = ::statx(folder, name, flags, mask, info);
            info->stx_mask &= ~STATX_MNT_ID;
            return result;
        };
        scan.open = [&](int folder, const char* name, int flags) {
            if (std::string_view(name) != "3" || (flags & O_PATH) == 0 || (flags & O_DIRECTORY) != 0 ||
                procPathOf(folder) != descriptors)
                return ::openat(folder, name, flags);
            ++reopened;
            switch (c.meanwhile) {
            case Meanwhile::nothing:
                break;
            case Meanwhile::closed:
                errno = ENOENT;
                return -1;
            case Meanwhile::replacedOnce:
                if (reopened > 1)
                    break;
                [[fallthrough]];
            case Meanwhile::replacedEveryTime:
                return ::open(outside.constData(), flags);
            }
            return ::openat(folder, name, flags);
        };
        const FolderUsers::Finding found = FolderUsers::find(folder, scan);
        EXPECT_GE(reopened, 1);
        if (c.found)
            EXPECT_EQ(found.users, (QList<FolderUsers::User>{{qint32(child.pid), QStringLiteral("sleep")}}));
        else if (QByteArray(c.because).isEmpty())
            EXPECT_EQ(found.users, QList<FolderUsers::User>{});
        else
            EXPECT_FALSE(found.users);
        const QRegularExpression because(QRegularExpression::anchoredPattern(QString::fromUtf8(c.because)));
        EXPECT_TRUE(because.match(found.uncheckedBecause).hasMatch()) << found.uncheckedBecause.toStdString();
    }
}

TEST(FolderUsersTest, AFolderDescriptorGivenToAFileAsItIsPlacedIsLookedAtAgain) {
    // A folder held on a mount no table lists (one unmounted since in the holder's namespace) is
    // opened again to be placed by identity; meanwhile its number may go to a file, as in a
    // program that opens and closes many (another scan's).
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "mount namespaces are not allowed here";
    QTemporaryDir dir;
    // From a folder of another disk the mount, which shows that disk's top, can't be placed.
    const test::SmallDisk disk(dir.path() + QStringLiteral("/disk"), "size=1m");
    TALLIX_SKIP_UNLESS_MOUNTED(disk);
    const QString top = dir.path() + QStringLiteral("/disk");
    for (const char* folder : {"wt", "side", "box"})
        ASSERT_TRUE(QDir().mkpath(top + u'/' + QString::fromUtf8(folder)));

    struct ReplacedCase {
        const char* name;
        int replaced; // of the looks at the descriptor, how many find a file under its number
        const char* because;
    };
    const QList<ReplacedCase> cases = {
        {"as it was", 0, ""},
        {"given to a file once", 1, ""},
        {"given to a file at every look", 2,
         R"(Tallix couldn't read \S*side, used by sleep \(process \d+\): it kept changing\.)"},
    };
    for (const ReplacedCase& c : cases) {
        SCOPED_TRACE(c.name);
        FolderUsersChild child;
        ASSERT_TRUE(
            child.start(top, QStringLiteral("exec unshare -m sh -c 'mount --bind . box && exec 3<box/side && "
                                            "umount -l box && exec sleep 600'")));
        const QByteArray descriptors = "/proc/" + QByteArray::number(child.pid) + "/fd";
        int looks = 0;
        FolderUsers::Scan scan;
        scan.open = [&](int folder, const char* name, int flags) {
            if (std::string_view(name) != "3" || (flags & O_DIRECTORY) == 0 ||
                procPathOf(folder) != descriptors || ++looks > c.replaced)
                return ::openat(folder, name, flags);
            errno = ENOTDIR;
            return -1;
        };
        const FolderUsers::Finding found = FolderUsers::find(top + QStringLiteral("/wt"), scan);
        EXPECT_GE(looks, 1);
        if (QByteArray(c.because).isEmpty())
            EXPECT_EQ(found.users, QList<FolderUsers::User>{});
        else
            EXPECT_FALSE(found.users);
        const QRegularExpression because(QRegularExpression::anchoredPattern(QString::fromUtf8(c.because)));
        EXPECT_TRUE(because.match(found.uncheckedBecause).hasMatch()) << found.uncheckedBecause.toStdString();
    }
}

TEST(FolderUsersTest, DescribesTheProgramsByName) {
    using User = FolderUsers::User;
    EXPECT_EQ(FolderUsers::describe({{1, QStringLiteral("node")}}), QStringLiteral("node"));
    EXPECT_EQ(
        FolderUsers::describe(
            {{1, QStringLiteral("node")}, {2, QStringLiteral("zsh")}, {3, QStringLiteral("node")}, {4, {}}}),
        QStringLiteral("node, zsh, process 4"));
    EXPECT_EQ(FolderUsers::describe(QList<User>{{1, QStringLiteral("a")},
                                                {2, QStringLiteral("b")},
                                                {3, QStringLiteral("c")},
                                                {4, QStringLiteral("d")},
                                                {5, QStringLiteral("e")}}),
              QStringLiteral("a, b, c and 2 more"));
}

namespace {

// Whether `unshare options true` runs here: user namespaces (-r) let a test without privileges
// mount and shut a program in a root of its own.
bool unshareRuns(const QStringList& options) {
    QProcess unshare;
    unshare.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    unshare.start(QStringLiteral("unshare"), options + QStringList{QStringLiteral("true")});
    return unshare.waitForFinished(tallix::test::hangGuardMs) &&
           unshare.exitStatus() == QProcess::NormalExit && unshare.exitCode() == 0;
}

const QStringList ownNamespaces{QStringLiteral("-r"), QStringLiteral("-m")};
const QStringList ownPidNamespace{QStringLiteral("-r"),           QStringLiteral("-m"),
                                  QStringLiteral("-p"),           QStringLiteral("-f"),
                                  QStringLiteral("--mount-proc"), QStringLiteral("--kill-child")};

// `unshare options`, then setUp run by sh in the test's folder, then the program.
QStringList inNamespacesOfItsOwn(const QStringList& options, const QString& setUp = {}) {
    QStringList wrapper = QStringList{QStringLiteral("unshare")} + options;
    if (!setUp.isEmpty())
        wrapper +=
            {QStringLiteral("sh"), QStringLiteral("-c"), setUp + QStringLiteral(" && exec \"$0\" \"$@\"")};
    return wrapper;
}

// A program outside holding the file a sandbox in namespaces of its own holds at box/log in
// folder, on what the sandbox's mount command shows there, as a file a sandbox passes out. The
// program starts first and waits on a FIFO for the file's name, so the scan reads it before the
// sandbox.
struct HandedOutFile {
    FolderUserChild holder;
    FolderUserChild sandbox;

    // name: told apart from other such files in folder.
    bool start(const QString& folder, const QString& mount, const QString& name) {
        const QString named = folder + QStringLiteral("/named-") + name;
        if (::mkfifo(QFile::encodeName(named).constData(), 0600) != 0)
            return false;
        return holder.launch(folder, folder + QStringLiteral("/holder-") + name, QStringLiteral("hold"), {},
                             {QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral(R"(IFS= read -r path < "$0" && exec "$1" "$2" "$3" "$path")"),
                              named}) &&
               sandbox.start(folder, folder + QStringLiteral("/sandbox-") + name, QStringLiteral("hold"),
                             folder + QStringLiteral("/box/log"),
                             inNamespacesOfItsOwn(ownNamespaces, mount)) &&
               FolderUserChild::writeToFifo(
                   named, QFile::encodeName(
                              QStringLiteral("/proc/%1/root%2/box/log\n").arg(sandbox.pid).arg(folder))) &&
               holder.setUp(QStringLiteral("hold"));
    }
};

// Other test programs clear their worktrees on the disk of the temporary folder meanwhile: what
// a case leaves running may refuse no folder there (beside, on that disk). Only this program's
// processes are looked at, so what else runs on the machine plays no part.
void expectNoFolderBesideRefused(const QString& beside) {
    FolderUsers::Scan scan;
    onlyProcessesStartedHere(scan);
    const FolderUsers::Finding found = FolderUsers::find(beside, scan);
    EXPECT_EQ(found.users, QList<FolderUsers::User>{});
    EXPECT_EQ(found.uncheckedBecause, QString());
}

// Where a case's worktrees go: on the disk of the test's own where mounting is allowed, so what
// the case leaves that no scan can place refuses only the worktrees there; else dir itself.
QString ownDiskOrDir(const QString& dir, const test::SmallDisk& disk) {
    EXPECT_TRUE(disk.error() == 0 || disk.error() == EPERM) << std::strerror(disk.error());
    return disk.error() == 0 ? dir + QStringLiteral("/disk") : dir;
}

} // namespace

TEST(FolderUsersTest, PlacesWhatProgramsShutInARootOfTheirOwnUse) {
    // As build roots, package builders and sandboxes run: in a mount namespace of their own,
    // shut in a root there (a chroot, or a pivot to another root with the old one detached).
    // The kernel names what they hold from the top of their namespace, their tables from their
    // root, and a chroot's table leaves out the mount its root is on.
    if (!unshareRuns(ownNamespaces))
        GTEST_SKIP() << "user namespaces are not allowed here";
    const bool pivotRuns = unshareRuns(ownPidNamespace);
    struct RootCase {
        const char* name;
        const char* setUp;   // run by sh in the namespace, in the test's folder
        const char* options; // of folder-user, split at spaces, "<dir>" for the test's folder
        const char* top;     // the folder that becomes its root, as this program sees it
        const char* mode;
        const char* path; // relative to the test's folder
        bool found;
        bool pivot = false; // in a pid namespace of its own, whose first process waits
        // Its root lies on a bind of the worktree, which only a scan of the worktree can place:
        // every other folder of that disk is refused while it runs.
        bool blocksItsDisk = false;
    };
    const char* cell = "mount --bind cell cell && mount --bind wt cell/work";
    const QList<RootCase> cases = {
        {"shut in a folder beside the worktree, holding a file there", "", "--root=<dir>/jail", "jail",
         "hold", "jail/data", false},
        {"shut in a folder beside the worktree, mapping a file there shared and writable", "",
         "--root=<dir>/jail", "jail", "map-shared", "jail/data", false},
        {"shut in a folder inside the worktree bound beside it", "mount --bind wt jail",
         "--root=<dir>/jail/a", "wt/a", "hold", "jail/a/log", true, false, true},
        {"shut in the worktree bound beside it", "mount --bind wt jail", "--root=<dir>/jail", "wt", "hold",
         "jail/log", true},
        {"its root bound onto itself, working in the worktree bound inside", cell,
         "--root=<dir>/cell --in=<dir>/cell/work/a", "cell", "hold", "cell/data", true},
        {"its root bound onto itself, holding a file of the worktree bound inside", cell, "--root=<dir>/cell",
         "cell", "hold", "cell/work/a/log", true},
        {"its root bound onto itself, mapping a file of the worktree bound inside shared and writable", cell,
         "--root=<dir>/cell", "cell", "map-shared", "cell/work/a/data", true},
        {"its root bound onto itself, mapping a file beside the worktree shared and writable", cell,
         "--root=<dir>/cell", "cell", "map-shared", "cell/data", false},
        // The parent waits in a folder beside, on a mount no table lists once the old root went.
        {"pivoted to a root beside the worktree, its parent waiting", "", "--pivot=<dir>/cell", "cell",
         "hold", "cell/data", false, true},
    };
    QTemporaryDir dir;
    // On a disk of the test's own, where only its own worktree is refused.
    const test::SmallDisk ownDisk(dir.path() + QStringLiteral("/disk"), "size=1m");
    const QString base = ownDiskOrDir(dir.path(), ownDisk);
    ASSERT_FALSE(HasFailure());
    for (const char* folder : {"wt/a", "jail", "cell/work"})
        ASSERT_TRUE(QDir().mkpath(base + u'/' + QString::fromUtf8(folder)));
    const QString folder = base + QStringLiteral("/wt");
    const QString beside = dir.path() + QStringLiteral("/beside");
    ASSERT_TRUE(QDir().mkpath(beside));

    int n = 0;
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.pivot && !pivotRuns) || (c.blocksItsDisk && ownDisk.error() != 0))
            continue;
        const QStringList options =
            QString::fromUtf8(c.options).replace(QStringLiteral("<dir>"), base).split(u' ');
        FolderUserChild child;
        ASSERT_TRUE(child.start(
            base, base + u'/' + QString::fromUtf8(c.top) + QStringLiteral("/go%1").arg(++n),
            QString::fromUtf8(c.mode), base + u'/' + QString::fromUtf8(c.path),
            inNamespacesOfItsOwn(c.pivot ? ownPidNamespace : ownNamespaces, QString::fromUtf8(c.setUp)),
            options));
        const FolderUsers::Finding found = FolderUsers::find(folder);
        const QList<FolderUsers::User> expected =
            c.found ? QList<FolderUsers::User>{{qint32(child.pid), QStringLiteral("folder-user")}}
                    : QList<FolderUsers::User>{};
        EXPECT_EQ(found.users, expected);
        EXPECT_EQ(found.uncheckedBecause, QString());
        expectNoFolderBesideRefused(beside);
        EXPECT_TRUE(child.finish());
    }
    if (ownDisk.error() != 0)
        GTEST_SKIP() << "mounting is not allowed here";
    if (!pivotRuns)
        GTEST_SKIP() << "pid namespaces are not allowed here";
}

TEST(FolderUsersTest, PlacesAMappingByTheFileItMaps) {
    // A program writing into the worktree through a file it mapped, whose name no longer leads
    // there once its mounts changed, or that writes through an overlay into the worktree. Each
    // runs in namespaces of its own, as a sandbox or a container does. What can't be placed
    // refuses only the worktrees of its disk: that disk is the test's own.
    if (!unshareRuns(ownNamespaces))
        GTEST_SKIP() << "user namespaces are not allowed here";
    enum class Seen { user, nobody, couldNotTell };
    struct MappedCase {
        const char* name;
        QString setUp;       // run by sh in the namespace, in the test's folder; "<dir>" for it
        const char* options; // of folder-user, split at spaces, "<dir>" for the test's folder
        const char* mode;
        const char* path;              // relative to the test's folder
        Seen followed;                 // by a scan that may follow map_files
        Seen named;                    // by one that may not, which has the names alone
        const char* written = nullptr; // where the program's note lands, relative to the test's folder
        bool removedOnceSetUp = false;
        // What the user is told where the scan couldn't tell, %1 the program's id; else that it
        // writes to the file mapped.
        const char* because = nullptr;
        const char* covered = nullptr; // a folder inside that a mount covers while the scans run
    };
    // Its writable layer and work folder in folder %1.
    const QString overlay =
        QStringLiteral("mount -t overlay overlay -o lowerdir=<dir>/lower,upperdir=<dir>/%1/up,"
                       "workdir=<dir>/%1/work <dir>/merged && cd merged");
    const QList<MappedCase> cases = {
        {"mapped through a bind of a folder inside, which is detached afterwards",
         QStringLiteral("mount --bind wt/a box"), "--detach=<dir>/box", "map-shared", "box/data",
         Seen::couldNotTell, Seen::couldNotTell, "wt/a/data"},
        {"mapped through a bind of the worktree, a folder of which is covered afterwards",
         QStringLiteral("mount --bind wt box"), "--cover=<dir>/side,<dir>/box/a", "map-shared", "box/a/data",
         Seen::user, Seen::couldNotTell, "wt/a/data"},
        {"mapped in a thread with a mount namespace of its own, where a folder inside is bound", QString(),
         "--thread-bind=<dir>/wt/a,<dir>/box", "map-shared", "box/data", Seen::user, Seen::user, "wt/a/data"},
        {"working in an overlay whose writable layer is inside", overlay.arg(u"wt"), "", "hold", "merged/log",
         Seen::user, Seen::user, "wt/up/log"},
        {"mapping a file of an overlay whose writable layer is inside", overlay.arg(u"wt"), "", "map-shared",
         "merged/data", Seen::user, Seen::user, "wt/up/data"},
        {"mapping a file of an overlay whose writable layer is beside", overlay.arg(u"side"), "",
         "map-shared", "merged/data", Seen::nobody, Seen::nobody, "side/up/data"},
        {"shut in a folder beside, mapping a file there, which is deleted afterwards", QString(),
         "--root=<dir>/jail", "map-shared", "jail/data", Seen::nobody, Seen::nobody, nullptr, true},
        {"shut in a folder beside, mapping a file there that has another name inside, the one mapped "
         "deleted afterwards",
         QStringLiteral(": > jail/data && ln -f jail/data wt/a/data-kept"), "--root=<dir>/jail", "map-shared",
         "jail/data", Seen::user, Seen::user, "wt/a/data-kept", true},
        // Nothing can tell whether a folder a mount covers holds the file's other name.
        {"the same, with the folder that holds the other name covered by a mount",
         QStringLiteral(": > jail/data && ln -f jail/data wt/a/data-kept"), "--root=<dir>/jail", "map-shared",
         "jail/data", Seen::couldNotTell, Seen::couldNotTell, "wt/a/data-kept", true, nullptr, "wt/a"},
        // As mount(8) passes them on, named from where it ran, which no one can tell afterwards.
        {"working in an overlay whose layers were named relatively",
         QStringLiteral(
             "mount -t overlay overlay -o lowerdir=lower,upperdir=wt/up,workdir=wt/work merged && cd "
             "merged"),
         "", "hold", "merged/log", Seen::couldNotTell, Seen::couldNotTell, "wt/up/log", false,
         "Tallix couldn't tell whether folder-user (process %1) is using this folder: it works on an overlay "
         "whose writable layer Tallix can't place. Quit it, then try again."},
    };
    QTemporaryDir dir;
    const test::SmallDisk ownDisk(dir.path() + QStringLiteral("/disk"), "size=1m");
    const QString base = ownDiskOrDir(dir.path(), ownDisk);
    ASSERT_FALSE(HasFailure());
    for (const char* folder : {"wt/a", "box", "side/a", "jail", "lower", "merged"})
        ASSERT_TRUE(QDir().mkpath(base + u'/' + QString::fromUtf8(folder)));
    const QString beside = dir.path() + QStringLiteral("/beside");
    ASSERT_TRUE(QDir().mkpath(beside));
    const bool linksSeen = mappedFilesFollowed();

    int n = 0;
    for (const MappedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // What can't be told apart refuses every worktree of its disk: only on the test's own.
        if (ownDisk.error() != 0 &&
            (c.named == Seen::couldNotTell || (linksSeen && c.followed == Seen::couldNotTell)))
            continue;
        // The overlay's layers, made anew for each case.
        for (const char* layers : {"wt/up", "wt/work", "side/up", "side/work"}) {
            ASSERT_TRUE(QDir(base + u'/' + QString::fromUtf8(layers)).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(base + u'/' + QString::fromUtf8(layers)));
        }
        const QString setUp = QString(c.setUp).replace(QStringLiteral("<dir>"), base);
        const QString options = QString::fromUtf8(c.options).replace(QStringLiteral("<dir>"), base);
        FolderUserChild child;
        // Its FIFO where it finds it also shut in a root of its own.
        ASSERT_TRUE(child.start(base, base + QStringLiteral("/jail/go%1").arg(++n), QString::fromUtf8(c.mode),
                                base + u'/' + QString::fromUtf8(c.path),
                                inNamespacesOfItsOwn(ownNamespaces, setUp),
                                options.isEmpty() ? QStringList{} : options.split(u' ')))
            << "set up: " << setUp.toStdString();
        if (c.removedOnceSetUp)
            ASSERT_TRUE(QFile::remove(base + u'/' + QString::fromUtf8(c.path)));
        const QString covered = c.covered ? base + u'/' + QString::fromUtf8(c.covered) : QString();
        if (c.covered)
            ASSERT_EQ(bindMount(base + QStringLiteral("/side"), covered), 0);
        const auto uncover = qScopeGuard([&] {
            if (c.covered)
                unmountEverythingUnder(covered);
        });
        for (const bool followed : linksSeen ? QList<bool>{true, false} : QList<bool>{false}) {
            SCOPED_TRACE(followed ? "map_files followed" : "map_files not followed");
            FolderUsers::Scan scan;
            if (!followed)
                refuseMappedFiles(scan);
            const FolderUsers::Finding found = FolderUsers::find(base + QStringLiteral("/wt"), scan);
            const Seen seen = followed ? c.followed : c.named;
            if (seen == Seen::couldNotTell) {
                EXPECT_FALSE(found.users);
                EXPECT_EQ(found.uncheckedBecause,
                          c.because
                              ? QString::fromUtf8(c.because).arg(child.pid)
                              : QStringLiteral("Tallix couldn't tell whether folder-user (process %1) is "
                                               "using this folder: it has a file named %2 mapped for "
                                               "writing on the same disk, through a mount Tallix can't "
                                               "see. Quit it, then try again.")
                                    .arg(QString::number(child.pid),
                                         QFileInfo(QString::fromUtf8(c.path)).fileName()));
                continue;
            }
            const QList<FolderUsers::User> expected =
                seen == Seen::user
                    ? QList<FolderUsers::User>{{qint32(child.pid), QStringLiteral("folder-user")}}
                    : QList<FolderUsers::User>{};
            EXPECT_EQ(found.users, expected);
            EXPECT_EQ(found.uncheckedBecause, QString());
        }
        expectNoFolderBesideRefused(beside);
        // The note lands where the scan said it would.
        ASSERT_TRUE(child.finish());
        if (c.covered)
            unmountEverythingUnder(covered);
        if (c.written) {
            QFile written(base + u'/' + QString::fromUtf8(c.written));
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_TRUE(written.readAll().startsWith("note\n"));
        }
    }
    if (ownDisk.error() != 0)
        GTEST_SKIP() << "mounting is not allowed here";
}

TEST(FolderUsersTest, AFileHandedOutOfASandboxIsPlacedAsTheSandboxShowsIt) {
    // A sandbox in namespaces of its own holds a file on a mount of its own; a program outside
    // opens that very file (as one a sandbox passes out), having started first, so the scan
    // reads the sandbox's mounts only after the program's. Once the sandbox has ended no table
    // lists the mount: a file on the worktree's disk may be anywhere on it, one on another disk
    // is nowhere near the worktree.
    if (!unshareRuns(ownNamespaces))
        GTEST_SKIP() << "user namespaces are not allowed here";
    struct HandedCase {
        const char* name;
        const char* mount; // run by sh in the sandbox, in the test's folder: what it shows at box
        bool sameDisk;
    };
    const QList<HandedCase> cases = {
        {"a folder beside the worktree", "mount --bind side box", true},
        {"a small disk of the sandbox's own", "mount -t tmpfs -o size=64k sandbox box", false},
    };
    QTemporaryDir dir;
    // A file that can't be placed refuses every worktree of its disk: the one left on the
    // worktree's lies on a disk of the test's own.
    const test::SmallDisk ownDisk(dir.path() + QStringLiteral("/disk"), "size=1m");
    const QString base = ownDiskOrDir(dir.path(), ownDisk);
    ASSERT_FALSE(HasFailure());
    for (const char* folder : {"wt", "side", "box"})
        ASSERT_TRUE(QDir().mkpath(base + u'/' + QString::fromUtf8(folder)));
    const QString folder = base + QStringLiteral("/wt");
    const QString beside = dir.path() + QStringLiteral("/beside");
    ASSERT_TRUE(QDir().mkpath(beside));
    // A worktree on a disk of its own, which nothing on the other disk can be using.
    const test::SmallDisk otherDisk(dir.path() + QStringLiteral("/other"));
    const QString elsewhere = otherDisk.error() == 0 ? dir.path() + QStringLiteral("/other/wt") : QString();
    if (!elsewhere.isEmpty())
        ASSERT_TRUE(QDir().mkpath(elsewhere));

    int n = 0;
    for (const HandedCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sameDisk && ownDisk.error() != 0)
            continue;
        HandedOutFile handed;
        ASSERT_TRUE(handed.start(base, QString::fromUtf8(c.mount), QString::number(++n)));
        const FolderUserChild& holder = handed.holder;

        const FolderUsers::Finding whileRunning = FolderUsers::find(folder);
        EXPECT_EQ(whileRunning.users, QList<FolderUsers::User>{});
        EXPECT_EQ(whileRunning.uncheckedBecause, QString());

        ASSERT_TRUE(handed.sandbox.finish());
        const FolderUsers::Finding afterwards = FolderUsers::find(folder);
        if (c.sameDisk) {
            EXPECT_FALSE(afterwards.users);
            const QRegularExpression because(QRegularExpression::anchoredPattern(
                QStringLiteral(
                    "Tallix couldn't tell whether folder-user \\(process %1\\) is using this folder: it "
                    "has a file named log open on the same disk, through a mount Tallix can't see\\. Quit "
                    "it, then try again\\.")
                    .arg(holder.pid)));
            EXPECT_TRUE(because.match(afterwards.uncheckedBecause).hasMatch())
                << afterwards.uncheckedBecause.toStdString();
        } else {
            EXPECT_EQ(afterwards.users, QList<FolderUsers::User>{});
            EXPECT_EQ(afterwards.uncheckedBecause, QString());
        }
        if (!elsewhere.isEmpty()) {
            const FolderUsers::Finding onAnotherDisk = FolderUsers::find(elsewhere);
            EXPECT_EQ(onAnotherDisk.users, QList<FolderUsers::User>{});
            EXPECT_EQ(onAnotherDisk.uncheckedBecause, QString());
        }
        expectNoFolderBesideRefused(beside);
        // What it holds still takes its note.
        ASSERT_TRUE(handed.holder.finish());
        if (c.sameDisk) {
            QFile log(base + QStringLiteral("/side/log"));
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            EXPECT_EQ(log.readAll(), QByteArray("note\nnote\n"));
        }
    }
    if (ownDisk.error() != 0 || elsewhere.isEmpty())
        GTEST_SKIP() << "mounting is not allowed here";
}

TEST(FolderUsersTest, TheOtherCasesPassWhileSandboxedProgramsRunBesideThem) {
    // Programs in mount namespaces of their own, each holding something on the worktrees' disk
    // but outside every test's folder, run while the other cases of this suite run again in a
    // process of their own: none of them may stop a scan or be taken for a user.
    if (!unshareRuns(ownNamespaces))
        GTEST_SKIP() << "user namespaces are not allowed here";
    QTemporaryDir dir;
    for (const char* folder : {"jail", "cell", "box", "beside"})
        ASSERT_TRUE(QDir().mkpath(dir.path() + u'/' + QString::fromUtf8(folder)));
    const auto at = [&](const char* path) { return dir.path() + u'/' + QString::fromUtf8(path); };

    FolderUserChild chrooted;
    ASSERT_TRUE(chrooted.start(dir.path(), at("jail/go"), QStringLiteral("hold"), at("jail/data"),
                               inNamespacesOfItsOwn(ownNamespaces),
                               {QStringLiteral("--root=") + at("jail")}));
    std::optional<FolderUserChild> pivoted;
    if (unshareRuns(ownPidNamespace)) {
        ASSERT_TRUE(pivoted.emplace().start(dir.path(), at("cell/go"), QStringLiteral("hold"),
                                            at("cell/data"), inNamespacesOfItsOwn(ownPidNamespace),
                                            {QStringLiteral("--pivot=") + at("cell")}));
    }
    // A file of a small disk a sandbox mounted, which ended since.
    HandedOutFile handedOut;
    ASSERT_TRUE(handedOut.start(dir.path(), QStringLiteral("mount -t tmpfs -o size=64k sandbox box"),
                                QStringLiteral("small-disk")));
    ASSERT_TRUE(handedOut.sandbox.finish());
    expectNoFolderBesideRefused(at("beside"));

    QProcess others;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Run as a whole, whatever shard or output file this run was given.
    for (const QString& name : environment.keys())
        if (name.startsWith(u"GTEST_"))
            environment.remove(name);
    others.setProcessEnvironment(environment);
    others.setProcessChannelMode(QProcess::MergedChannels);
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    others.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=%1.*:-%1.%2")
                      .arg(QString::fromUtf8(self->test_suite_name()), QString::fromUtf8(self->name()))});
    ASSERT_TRUE(others.waitForFinished(600'000));
    const QByteArray output = others.readAll();
    EXPECT_EQ(others.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(others.exitCode(), 0) << output.toStdString();

    EXPECT_TRUE(chrooted.finish());
    if (pivoted)
        EXPECT_TRUE(pivoted->finish());
    EXPECT_TRUE(handedOut.holder.finish());
}
