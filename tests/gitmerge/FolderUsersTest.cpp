#include "core/git/FolderUsers.h"

#include "git/GitTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tallix::FolderUsers {
void PrintTo(const User& user, std::ostream* out) {
    *out << user.name.toStdString() << " (" << user.id << ')';
}
} // namespace tallix::FolderUsers

using namespace tallix;
using tallix::test::spinUntil;
using tallix::test::writeFile;

namespace {

struct UserCase {
    const char* name;
    const char* workingFolder; // relative to the test's folder
    const char* shell;         // run with sh -c; ends by exec-ing sleep
    bool found;
};

QString programName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll().trimmed());
}

} // namespace

TEST(FolderUsersTest, FindsTheProgramsWorkingInAFolder) {
    const QList<UserCase> cases = {
        {"working in the folder", "wt", "exec sleep 600", true},
        {"working deep inside", "wt/a/b", "exec sleep 600", true},
        {"a file inside open, working elsewhere", ".", "exec 3>>wt/a/log; exec sleep 600", true},
        {"the folder itself open", ".", "exec 3<wt; exec sleep 600", true},
        {"working in a folder whose name starts the same", "wt-other", "exec sleep 600", false},
        {"a file inside open but deleted", ".", "exec 3>>wt/gone; rm wt/gone; exec sleep 600", false},
        {"working outside", ".", "exec sleep 600", false},
    };
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/wt");
    writeFile(folder + QStringLiteral("/a/b/file.txt"), "x\n");
    writeFile(dir.path() + QStringLiteral("/wt-other/file.txt"), "x\n");
    QFile::link(folder, dir.path() + QStringLiteral("/link"));
    // This program's own files never count.
    QFile own(folder + QStringLiteral("/own.txt"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));

    for (const UserCase& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess child;
        child.setWorkingDirectory(dir.path() + u'/' + QString::fromUtf8(c.workingFolder));
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(c.shell)});
        ASSERT_TRUE(child.waitForStarted());
        const qint64 pid = child.processId();
        ASSERT_TRUE(spinUntil([&] { return programName(pid) == u"sleep"; }, 60'000));

        const std::optional<QList<FolderUsers::User>> users = FolderUsers::find(folder);
        // A path through a link names the same folder.
        const std::optional<QList<FolderUsers::User>> throughLink =
            FolderUsers::find(dir.path() + QStringLiteral("/link"));
        child.kill();
        child.waitForFinished();
        ASSERT_TRUE(users);
        const QList<FolderUsers::User> expected =
            c.found ? QList<FolderUsers::User>{{qint32(pid), QStringLiteral("sleep")}}
                    : QList<FolderUsers::User>{};
        // Other programs of the machine may work in no test's folder.
        EXPECT_EQ(*users, expected);
        EXPECT_EQ(throughLink, users);
    }
    EXPECT_FALSE(FolderUsers::find(dir.path() + QStringLiteral("/never-was")));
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
