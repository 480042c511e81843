#include "core/git/FolderUsers.h"

#include "git/GitTestSupport.h"
#include "support/Mounts.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>

namespace tallix::FolderUsers {
void PrintTo(const User& user, std::ostream* out) {
    *out << user.name.toStdString() << " (" << user.id << ')';
}
} // namespace tallix::FolderUsers

using namespace tallix;
using tallix::test::bindMount;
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

// A child working in folder through `sh -c shell`, once it has become `sleep`.
struct FolderUsersChild {
    QProcess process;
    qint64 pid = 0;

    bool start(const QString& folder, const QString& shell) {
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), shell});
        if (!process.waitForStarted())
            return false;
        pid = process.processId();
        return spinUntil([&] { return programName(pid) == u"sleep"; }, 60'000);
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
    bool mountingAllowed = true;
    for (const auto& [source, target] :
         {std::pair{"wt", "box/bound work"}, {"wt/a", "box/a"}, {"wt-other", "box/other"}}) {
        const QString mountPoint = dir.path() + u'/' + QString::fromUtf8(target);
        ASSERT_TRUE(QDir().mkpath(mountPoint));
        if (const int error = bindMount(dir.path() + u'/' + QString::fromUtf8(source), mountPoint);
            error == EPERM)
            mountingAllowed = false;
        else
            ASSERT_EQ(error, 0) << qt_error_string(error).toStdString();
    }
    const bool namespacesAllowed =
        mountingAllowed &&
        QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) == 0;

    for (const UserCase& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.needs == mounting && !mountingAllowed) || (c.needs == mountNamespace && !namespacesAllowed))
            continue;
        std::optional<QList<FolderUsers::User>> users;
        std::optional<QList<FolderUsers::User>> throughLink;
        qint64 pid = 0;
        {
            FolderUsersChild child;
            ASSERT_TRUE(child.start(dir.path() + u'/' + QString::fromUtf8(c.workingFolder),
                                    QString::fromUtf8(c.shell)));
            pid = child.pid;
            users = FolderUsers::find(folder);
            // A path through a link names the same folder.
            throughLink = FolderUsers::find(dir.path() + QStringLiteral("/link"));
        }
        ASSERT_TRUE(users);
        const QList<FolderUsers::User> expected =
            c.found ? QList<FolderUsers::User>{{qint32(pid), QStringLiteral("sleep")}}
                    : QList<FolderUsers::User>{};
        // Other programs of the machine may work in no test's folder.
        EXPECT_EQ(*users, expected);
        EXPECT_EQ(throughLink, users);
    }
    EXPECT_FALSE(FolderUsers::find(dir.path() + QStringLiteral("/never-was")));
    if (!mountingAllowed)
        GTEST_SKIP() << "mounting is not allowed here";
    if (!namespacesAllowed)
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
    const auto madeUp = [&](DIR* entries) {
        struct stat info{};
        return ::fstat(::dirfd(entries), &info) == 0 && info.st_dev == listingInfo.st_dev &&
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
    // The made-up listings break off after their first entry, with `error` (0: they end there).
    const auto breaksOff = [&](int error) {
        return [madeUp, error, calls = std::make_shared<int>(0)](DIR* entries) -> dirent* {
            if (!madeUp(entries))
                return ::readdir(entries);
            // The scan reads each listing up to its end: odd calls start one, even calls end it.
            dirent* entry = ::readdir(entries);
            while (entry && entry->d_name[0] == '.')
                entry = ::readdir(entries);
            if (++*calls % 2 == 1)
                return entry;
            errno = error;
            return nullptr;
        };
    };

    enum class Seen { child, nobody, couldNotCheck };
    struct ScanCase {
        const char* name;
        std::function<void(FolderUsers::Scan&)> adjust;
        Seen seen;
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
         Seen::couldNotCheck},
        {"descriptor listings out of descriptors",
         [&](FolderUsers::Scan& scan) { scan.open = listings(EMFILE); }, Seen::couldNotCheck},
        {"descriptor listings out of memory", [&](FolderUsers::Scan& scan) { scan.open = listings(ENOMEM); },
         Seen::couldNotCheck},
        {"descriptor listings of other users' processes",
         [&](FolderUsers::Scan& scan) { scan.open = listings(EACCES); }, Seen::child},
        {"descriptor listings of processes that ended",
         [&](FolderUsers::Scan& scan) { scan.open = listings(ENOENT); }, Seen::child},
        {"descriptor listings failing midway",
         [&](FolderUsers::Scan& scan) {
             scan.open = listings(0);
             scan.next = breaksOff(EIO);
         },
         Seen::couldNotCheck},
        {"descriptor listings ending early",
         [&](FolderUsers::Scan& scan) {
             scan.open = listings(0);
             scan.next = breaksOff(0);
         },
         Seen::child},
        {"process folders out of descriptors",
         [&](FolderUsers::Scan& scan) { scan.open = processFolders(EMFILE); }, Seen::couldNotCheck},
        {"process folders out of memory",
         [&](FolderUsers::Scan& scan) { scan.open = processFolders(ENOMEM); }, Seen::couldNotCheck},
        {"process folders of other users",
         [&](FolderUsers::Scan& scan) { scan.open = processFolders(EACCES); }, Seen::nobody},
        {"processes that ended", [&](FolderUsers::Scan& scan) { scan.open = processFolders(ESRCH); },
         Seen::nobody},
    };

    FolderUsersChild child;
    ASSERT_TRUE(child.start(folder, QStringLiteral("exec sleep 600")));
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.name);
        FolderUsers::Scan scan;
        c.adjust(scan);
        const std::optional<QList<FolderUsers::User>> users = FolderUsers::find(folder, scan);
        switch (c.seen) {
        case Seen::child:
            EXPECT_EQ(users, (QList<FolderUsers::User>{{qint32(child.pid), QStringLiteral("sleep")}}));
            break;
        case Seen::nobody:
            EXPECT_EQ(users, QList<FolderUsers::User>{});
            break;
        case Seen::couldNotCheck:
            EXPECT_FALSE(users);
            break;
        }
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
