// Two Tallix with one home (a second login, a start from a terminal outside the desktop's
// session): what one works on in the pending removals, the other neither settles, moves back,
// sweeps nor lists, until the first ends; killed, it lets go of everything at once.
#include "clearing/ClearingScene.h"
#include "support/HangGuard.h"

#include "core/branches/BoardText.h"

#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"
#include "support/MovedAside.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix {
namespace {

using namespace test;

class SecondTallixTest : public ::testing::Test {
  protected:
    ClearingScene scene;
    QString folder = scene.root + QStringLiteral("/wt");
    QString pendingFile = scene.support + QStringLiteral("/pending-removals.json");
    PendingRemovals pending{pendingFile};
    GitClient git{QStringLiteral("/usr/bin/git")};
    QProcess other;

    void TearDown() override {
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished(test::hangGuardMs);
        }
    }

    // The lock files that show what a process holds: none once their entries are gone.
    QStringList holdMarks() const {
        return QDir(scene.support).entryList({QStringLiteral("pending-removals.json.held-*")}, QDir::Files);
    }
    QStringList asideFolders() const {
        return QDir(scene.root).entryList({FolderRemoval::asidePrefix + u'*'}, QDir::Dirs | QDir::Hidden);
    }
    void killOther() {
        other.kill();
        ASSERT_TRUE(other.waitForFinished(test::hangGuardMs));
        ASSERT_EQ(other.exitStatus(), QProcess::CrashExit);
    }
    static void expectKeptAside(const BranchesScanner& scanner, const QString& rowID, const char* card,
                                const char* details) {
        const BranchesSnapshot snapshot = scanner.currentSnapshot();
        const WorkItem* row = test::row(snapshot, rowID);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->eligibility().isEligible());
        const std::optional<BoardText::Reason> reason = BoardText::reason(*row);
        ASSERT_TRUE(reason.has_value());
        EXPECT_EQ(reason->text, QString::fromUtf8(card));
        EXPECT_EQ(row->statusExplanation(), QString::fromUtf8(details));
    }
    // The other Tallix holds path the way mode says, until it is killed.
    void holdInOther(const QStringList& arguments) {
        other.start(QStringLiteral(TALLIX_REMOVALS_HOLDER), QStringList{pendingFile} + arguments);
        ASSERT_TRUE(spinUntil(
            [&] {
                other.waitForReadyRead(10);
                return other.state() == QProcess::NotRunning || other.peek(64).contains("holding");
            },
            test::hangGuardMs));
        ASSERT_EQ(other.state(), QProcess::Running) << other.readAllStandardError().toStdString();
    }
};

TEST_F(SecondTallixTest, ALaunchRunLeavesAWorktreeAnotherTallixIsClearingInItsPlaceAside) {
    scene.makeClone();
    commit(scene.app, {{QStringLiteral(".gitignore"), ".env\n"}}, QStringLiteral("Ignore"));
    scene.mergedBranch(QStringLiteral("done"));
    scene.push(QStringLiteral("main"));
    scene.pushWithUpstream(QStringLiteral("done"));
    scene.addWorktree(folder, QStringLiteral("done"));
    writeFile(folder + QStringLiteral("/.env"), "TOKEN=mine\n");
    const QMap<QString, QByteArray> filesBefore = filesIn(folder);
    const QString worktreesBefore = scene.worktrees();

    // The other's git stops at the worktree's remove, the folder aside and its note held.
    const QString reached = scene.root + QStringLiteral("/reached");
    const QString gate = scene.root + QStringLiteral("/gate");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const QString slowGit = scene.root + QStringLiteral("/bin/git");
    writeFile(slowGit, QByteArray("#!/bin/sh\ncase \" $* \" in\n  *' worktree remove '*)\n    : > '") +
                           QFile::encodeName(reached) + "'\n    read line < '" + QFile::encodeName(gate) +
                           "'\n    exit 1\n    ;;\nesac\nexec /usr/bin/git \"$@\"\n");
    QFile::setPermissions(slowGit, QFile::ReadOwner | QFile::ExeOwner);
    other.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                {scene.app, scene.home, scene.cacheFile, scene.logFile, pendingFile, slowGit});
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(reached) || other.state() == QProcess::NotRunning; },
                          test::hangGuardMs));
    ASSERT_EQ(other.state(), QProcess::Running)
        << other.exitCode() << other.readAllStandardError().toStdString();
    ASSERT_FALSE(QFileInfo::exists(folder));
    ASSERT_EQ(asideFolders().size(), 1);
    const QString aside = scene.root + u'/' + asideFolders().first();

    // This Tallix starts meanwhile: its launch run and a window's scan.
    EXPECT_TRUE(await(pending.finishOnce({}, {}, git).result()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(aside + QStringLiteral("/.env")));
    EXPECT_EQ(pending.entries().size(), 1);
    EXPECT_TRUE(pending.stuck().isEmpty());
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_TRUE(scanner.currentSnapshot().stuckRemovals.isEmpty());
    // Its row says why its folder is not there, on its card and in its details.
    const QString rowID = item(scene.repository, "worktree", folder);
    expectKeptAside(scanner, rowID, "Kept aside: Tallix is clearing it in another window",
                    "Tallix is clearing it in another window; its files are kept aside until that clearing "
                    "ends.");

    // Killed there, the other lets go at once: the next settling puts the worktree back.
    killOther();
    EXPECT_EQ(pending.stuck().size(), 1);
    scene.scan(scanner);
    expectKeptAside(scanner, rowID, "Kept aside: it will be put back at the next start",
                    "A clearing was cut short and kept its files aside; they will be put back at the next "
                    "start.");
    await(pending.settle(git));
    EXPECT_EQ(filesIn(folder), filesBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_TRUE(asideFolders().isEmpty());
    EXPECT_TRUE(pending.entries().isEmpty());
    EXPECT_TRUE(holdMarks().isEmpty());
    // The stand-in git, if it outlived the other, goes now.
    const int opened = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_NONBLOCK);
    if (opened >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(opened, "go\n", 3);
        ::close(opened);
    }
}

struct OtherHold {
    const char* name;
    const char* mode;
};

class SecondTallixHoldTest : public SecondTallixTest, public ::testing::WithParamInterface<OtherHold> {};

TEST_P(SecondTallixHoldTest, AnEntryTheOtherHoldsIsNeitherSweptNorListedUntilItEnds) {
    writeFile(folder + QStringLiteral("/big/file.txt"), "x\n");
    const FolderRemoval::MovedFolder moved = moveAsideAndNote(folder, pending);
    QStringList arguments{QString::fromLatin1(GetParam().mode), moved.path};
    if (arguments.first() == QStringLiteral("entry"))
        arguments.append(QString::number(moved.inode));
    holdInOther(arguments);

    EXPECT_TRUE(pending.stuck().isEmpty());
    EXPECT_TRUE(pending.finishNow().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(moved.path + QStringLiteral("/big/file.txt")));
    EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{{moved.path, moved.inode}}));

    killOther();
    EXPECT_EQ(pending.stuck(), (QList<PendingRemovals::Entry>{{moved.path, moved.inode}}));
    EXPECT_TRUE(pending.finishNow().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(moved.path));
    EXPECT_TRUE(pending.entries().isEmpty());
    EXPECT_TRUE(holdMarks().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Holds, SecondTallixHoldTest,
                         ::testing::Values(OtherHold{"AClearingDeletingIt", "entry"},
                                           OtherHold{"APutOffLaunchRun", "put-off"}),
                         [](const ::testing::TestParamInfo<OtherHold>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tallix
