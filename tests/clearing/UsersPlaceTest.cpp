// A restore cut short while the user then makes things at its worktree's place (between the kill
// and the next start lies a logout, a crash or a power cut): the next start touches only what
// the step's note proves its own. The user's worktree, record and files stay byte for byte, and
// the restore says why it isn't finished; a file at a path the branch holds is never
// overwritten by the checkout that finishes it.
#include "clearing/RestoreScene.h"
#include "clearing/WorktreeOwnSettings.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace tallix {
namespace {

using namespace test;

// Where the user makes things, and what stays theirs.
struct UsersPlace {
    QString folder;     // the worktree's place
    QString repository; // its git folder
    QString root;       // the scene's folder, where the user keeps other things
    // Runs git in the main worktree.
    std::function<void(const QStringList&)> git;
};

struct PlaceCase {
    const char* name;
    bool ownSettings; // the worktree had settings of its own, so Tallix checks it out itself
    std::function<QByteArray(const QString& root)>
        killing;                                       // the restore's stand-in git, given the scene's folder
    std::function<void(const UsersPlace& place)> make; // what the user makes after the kill
    QStringList theirs;                                // folders whose files stay as they are
    QString why;                                       // the start's reason, after the folder's path
    bool ownTakenBack;                                 // the add's own half-made record goes
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}

const QString takenAgain =
    QStringLiteral("The branch is back. Something is at %1 again, so its folder wasn't "
                   "restored.");

// Git's add killed before it wrote anything but its own folder, or before it recorded the place.
QByteArray addKilledBefore(const char* file) {
    return gitKilledAt("*' worktree add '*", file, "before");
}

// The restore killed right before its git's add, its branch back.
QByteArray killedBeforeTheAdd(const QString& root) {
    return restoreInterruptingGit({"BeforeTheAdd", "*' worktree add '*", false, false}, root);
}

const PlaceCase placeCases[] = {
    {"TheirOwnWorktreeWithTheirFile",
     false,
     [](const QString&) { return addKilledBefore("/worktrees/wt/locked"); },
     [](const UsersPlace& place) {
         place.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("--no-checkout"), QStringLiteral("-b"), QStringLiteral("mine"),
                    place.folder});
         writeFile(place.folder + QStringLiteral("/done.txt"), "mine\n");
     },
     {QStringLiteral("%folder"), QStringLiteral("%records/wt1")},
     takenAgain,
     true},
    {"TheirLockedWorktreeOnADiskThatIsGone",
     false,
     [](const QString&) { return addKilledBefore("/worktrees/wt/locked"); },
     [](const UsersPlace& place) {
         place.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("-b"), QStringLiteral("mine"), place.folder});
         place.git({QStringLiteral("worktree"), QStringLiteral("lock"), QStringLiteral("--reason"),
                    QStringLiteral("on the usb disk"), place.folder});
         ASSERT_TRUE(QDir().rename(place.folder, place.root + QStringLiteral("/unplugged")));
     },
     {QStringLiteral("%records/wt1"), QStringLiteral("%root/unplugged")},
     QStringLiteral(
         "The branch is back. Git couldn't restore the folder: fatal: '%1' is a missing but locked "
         "worktree;"),
     true},
    {"AGitFileLeadingToAnotherOfTheirWorktrees",
     false,
     [](const QString&) { return addKilledBefore("/worktrees/wt/gitdir"); },
     [](const UsersPlace& place) {
         place.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("--no-checkout"), QStringLiteral("-b"), QStringLiteral("mine"),
                    place.root + QStringLiteral("/other")});
         writeFile(place.folder + QStringLiteral("/.git"),
                   "gitdir: " + QFile::encodeName(place.repository) + "/worktrees/other\n");
     },
     {QStringLiteral("%folder"), QStringLiteral("%records/other"), QStringLiteral("%root/other")},
     takenAgain,
     true},
    {"TheirHalfMadeAddAfterTheRestoresBranch",
     false,
     [](const QString& root) {
         return restoreInterruptingGit({"AfterTheBranchIsBack", "*' update-ref --no-deref '*", true, false},
                                       root);
     },
     [](const UsersPlace& place) {
         place.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("--no-checkout"), QStringLiteral("--lock"), QStringLiteral("--reason"),
                    QStringLiteral("initializing"), QStringLiteral("-b"), QStringLiteral("mine"),
                    place.folder});
     },
     {QStringLiteral("%folder"), QStringLiteral("%records/wt")},
     takenAgain,
     false},
    // The user's own worktree of the very branch, made at the place in the add's window: a record
    // that names the place, made then, holding what git's add writes. Without the add's mark it is
    // theirs, moved away or not, and nothing is written into it.
    {"TheirWorktreeOfTheBranchMovedAway",
     false,
     killedBeforeTheAdd,
     [](const UsersPlace& place) {
         place.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), place.folder,
                    QStringLiteral("done")});
         ASSERT_TRUE(QDir().rename(place.folder, place.root + QStringLiteral("/moved")));
     },
     {QStringLiteral("%records/wt"), QStringLiteral("%root/moved")},
     QStringLiteral(
         "The branch is back. Git couldn't restore the folder: fatal: '%1' is a missing but already "
         "registered worktree;"),
     false},
    {"TheirWorktreeOfTheBranchWithoutItsFiles",
     false,
     killedBeforeTheAdd,
     [](const UsersPlace& place) {
         place.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("--no-checkout"), place.folder, QStringLiteral("done")});
     },
     {QStringLiteral("%folder"), QStringLiteral("%records/wt")},
     takenAgain,
     false},
    // Git's add killed once it locked its record with the mark, before it named the place: the user's
    // worktree of the branch made there beside it stays, and the add's own record goes.
    {"TheirWorktreeOfTheBranchBesideTheAddsOwn",
     false,
     [](const QString&) { return addKilledBefore("/worktrees/wt/gitdir"); },
     [](const UsersPlace& place) {
         place.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    QStringLiteral("--no-checkout"), place.folder, QStringLiteral("done")});
     },
     {QStringLiteral("%folder"), QStringLiteral("%records/wt1")},
     takenAgain,
     true},
    // Their worktree of the very branch made at the place after the restore ended before its add,
    // checked out at the recorded tip, or locked with a reason of their own: no mark of the add's,
    // so it is theirs, and the record stays to say why its folder isn't back.
    {"TheirCheckedOutWorktreeOfTheBranch",
     false,
     killedBeforeTheAdd,
     [](const UsersPlace& place) {
         place.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), place.folder,
                    QStringLiteral("done")});
     },
     {QStringLiteral("%folder"), QStringLiteral("%records/wt")},
     takenAgain,
     false},
    {"TheirWorktreeOfTheBranchLockedWithTheirReason",
     false,
     killedBeforeTheAdd,
     [](const UsersPlace& place) {
         place.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), place.folder,
                    QStringLiteral("done")});
         place.git({QStringLiteral("worktree"), QStringLiteral("lock"), QStringLiteral("--reason"),
                    QStringLiteral("mine, keep it"), place.folder});
     },
     {QStringLiteral("%folder"), QStringLiteral("%records/wt")},
     takenAgain,
     false},
    // Git's add killed once its mark was in, before it named the place: the user checks the branch
    // out in the empty folder it made. Their worktree stays, the add's own record goes.
    {"TheirCheckedOutWorktreeBesideTheAddsOwn",
     false,
     [](const QString&) { return addKilledBefore("/worktrees/wt/gitdir"); },
     [](const UsersPlace& place) {
         place.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), place.folder,
                    QStringLiteral("done")});
     },
     {QStringLiteral("%folder"), QStringLiteral("%records/wt1")},
     takenAgain,
     true},
    // Git's add killed once it made its lock, before the mark was in: that empty record goes, a
    // record of the user's left as empty (another add of theirs killed so) stays.
    {"TheirEmptyRecordBesideTheAddsEmptyOne",
     false,
     [](const QString&) { return gitKilledAt("*' worktree add '*", "/worktrees/wt/locked", "after"); },
     [](const UsersPlace& place) {
         ASSERT_TRUE(QDir().mkpath(place.repository + QStringLiteral("/worktrees/other")));
         writeFile(place.repository + QStringLiteral("/worktrees/other/locked"), "");
         writeFile(place.folder + QStringLiteral("/mine.txt"), "mine\n");
     },
     {QStringLiteral("%folder"), QStringLiteral("%records/other")},
     takenAgain,
     true},
    {"TheirFileWhereTheCheckoutGoes",
     true,
     [](const QString& root) {
         return restoreInterruptingGit({"BeforeTheCheckout", "*' reset --hard '*", false, false}, root);
     },
     [](const UsersPlace& place) { writeFile(place.folder + QStringLiteral("/done.txt"), "mine\n"); },
     {QStringLiteral("%folder")},
     QStringLiteral("The branch is back. Files at %1 differ from what the branch holds there, so Tallix left "
                    "them as they are and didn't finish the folder: done.txt. Move them out of the way, then "
                    "restore it again."),
     false},
};

class UsersPlaceTest : public RestoreScene, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(UsersPlaceTest, StaysAsTheUserMadeItAndTheRestoreSaysWhy) {
    const PlaceCase c = GetParam();
    clearedWorktree([&] {
        if (c.ownSettings)
            giveOwnSettings(folder);
    });
    runChildUntilKilled(standIn(c.killing(scene.root)), QStringLiteral("restore"));
    const UsersPlace place{folder, scene.repository, scene.root,
                           [this](const QStringList& arguments) { git(scene.app, arguments); }};
    c.make(place);
    const auto theirs = [&] {
        QMap<QString, QByteArray> files;
        for (QString where : c.theirs) {
            where.replace(QStringLiteral("%folder"), folder)
                .replace(QStringLiteral("%records"), scene.repository + QStringLiteral("/worktrees"))
                .replace(QStringLiteral("%root"), scene.root);
            const QMap<QString, QByteArray> in = filesIn(where);
            EXPECT_FALSE(in.isEmpty()) << where.toStdString();
            files.insert(in);
        }
        return files;
    };
    const QMap<QString, QByteArray> before = theirs();
    const QString worktreesBefore = scene.worktrees();

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(theirs(), before);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_TRUE(offered.first().restoring);
    const QString why = c.why.arg(folder);
    EXPECT_TRUE(offered.first().unfinishedBecause.value_or(QString()).startsWith(why))
        << offered.first().unfinishedBecause.value_or(QStringLiteral("none")).toStdString();
    EXPECT_EQ(scene.logOnDisk(), offered);
    // Nothing of an add the note proves its own is left beside the user's.
    EXPECT_EQ(QFileInfo::exists(scene.repository + QStringLiteral("/worktrees/wt")), !c.ownTakenBack);
}

INSTANTIATE_TEST_SUITE_P(Places, UsersPlaceTest, ::testing::ValuesIn(placeCases),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) {
                             return std::string(info.param.name);
                         });

using UsersFileTest = RestoreScene;

// The file in the checkout's way moved out by the user, the Restore the row offers finishes it.
TEST_F(UsersFileTest, OnceTheirFileIsMovedTheRestoreFinishes) {
    const auto [refsBefore, worktreesBefore] = clearedWorktree([&] { giveOwnSettings(folder); });
    runChildUntilKilled(standIn(restoreInterruptingGit(
                            {"BeforeTheCheckout", "*' reset --hard '*", false, false}, scene.root)),
                        QStringLiteral("restore"));
    writeFile(folder + QStringLiteral("/done.txt"), "mine\n");
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    ASSERT_TRUE(offered.first().unfinishedBecause);

    ASSERT_TRUE(
        QFile::rename(folder + QStringLiteral("/done.txt"), scene.root + QStringLiteral("/mine.txt")));
    EXPECT_EQ(await(scanner.undo(offered.first())), RestoreOutcome::restored());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(fileBytes(folder + QStringLiteral("/done.txt")), QByteArray("work\n"));
    EXPECT_EQ(fileBytes(scene.root + QStringLiteral("/mine.txt")), QByteArray("mine\n"));
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
}

} // namespace
} // namespace tallix
