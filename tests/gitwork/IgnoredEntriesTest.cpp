// What a look at a worktree's ignored entries measures, as a clearing compares it with its review:
// a file added to an ignored folder, one removed or rewritten (as long as it was) is a change; a
// folder git lists whole under a cache name goes by its name, a file in a folder of such a name by
// its contents; a link is measured as a link; what a look can't walk whole, or in its time, can't
// be told. And what a cache keeps of it.
#include "core/git/IgnoredEntries.h"
#include "core/files/LookWatch.h"
#include "core/git/FolderSize.h"
#include "core/git/WorkItem.h"
#include "core/git/reading/GitParsing.h"

#include "git/GitTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tallix;
using tallix::test::writeFile;

namespace {

// As git lists them: build/ is a folder it tracks, so its ignored file is listed alone.
const QStringList listed = {QStringLiteral("config/"), QStringLiteral("keep.env"),
                            QStringLiteral("node_modules/"), QStringLiteral("build/local.env")};

struct Change {
    const char* name;
    std::function<void(const QString& folder)> make;
    QStringList now; // the entries git's status lists then
    IgnoredEntries::Since since;
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

class IgnoredEntriesTest : public ::testing::TestWithParam<Change> {};

// Returns once a file made now in folder (one beside the entries) takes a change time past every
// time the look saw, so that a change made after it is told apart by its time.
void passTheLook(const QString& folder, const IgnoredLook& look) {
    qint64 seen = 0;
    for (const IgnoredEntry& entry : std::as_const(look.entries))
        seen = std::max(seen, entry.newestChangeNs);
    const QByteArray beside = QFile::encodeName(folder + QStringLiteral("/beside"));
    writeFile(folder + QStringLiteral("/beside"), "");
    ASSERT_TRUE(tallix::test::spinUntil([&] {
        struct stat info{};
        return ::utimensat(AT_FDCWD, beside.constData(), nullptr, 0) == 0 &&
               ::stat(beside.constData(), &info) == 0 &&
               qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec > seen;
    }));
    QFile::remove(folder + QStringLiteral("/beside"));
}

TEST_P(IgnoredEntriesTest, TellsAChangeSinceTheReview) {
    const Change change = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.path();
    writeFile(folder + QStringLiteral("/config/app.conf"), "port=1\n");
    writeFile(folder + QStringLiteral("/config/deep/keys.pem"), "key\n");
    writeFile(folder + QStringLiteral("/keep.env"), "KEY=1\n");
    writeFile(folder + QStringLiteral("/node_modules/x/index.js"), "x\n");
    writeFile(folder + QStringLiteral("/build/Makefile"), "all:\n");
    writeFile(folder + QStringLiteral("/build/local.env"), "TOKEN=1\n");
    const IgnoredEntries::Reviewed reviewed{listed, IgnoredEntries::look(folder, listed)};
    ASSERT_EQ(reviewed.look.unmeasured, IgnoredLook::Unmeasured::none);
    // The cache folder goes by its name alone.
    EXPECT_EQ(reviewed.look.entries.keys().size(), 3);
    EXPECT_EQ(reviewed.look.entries.value(QStringLiteral("config/")).files, 4);
    EXPECT_EQ(reviewed.look.entries.value(QStringLiteral("keep.env")).bytes, 6);
    // A change from here on is told by its change time.
    passTheLook(folder, reviewed.look);

    change.make(folder);
    const IgnoredLook now = IgnoredEntries::look(folder, change.now);
    EXPECT_EQ(IgnoredEntries::compared(reviewed, change.now, now), change.since);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, IgnoredEntriesTest,
    ::testing::Values(
        Change{"Nothing", [](const QString&) {}, listed, IgnoredEntries::Since::same},
        Change{
            "AFileAddedToAFolder",
            [](const QString& folder) { writeFile(folder + QStringLiteral("/config/deep/more.pem"), "k\n"); },
            listed, IgnoredEntries::Since::changed},
        Change{"AFileRemovedFromAFolder",
               [](const QString& folder) { QFile::remove(folder + QStringLiteral("/config/app.conf")); },
               listed, IgnoredEntries::Since::changed},
        Change{"AFileRewrittenAsLongAsItWas",
               [](const QString& folder) { writeFile(folder + QStringLiteral("/keep.env"), "KEY=2\n"); },
               listed, IgnoredEntries::Since::changed},
        Change{"AFileInABuildFolderRewritten",
               [](const QString& folder) {
                   writeFile(folder + QStringLiteral("/build/local.env"), "TOKEN=2\n");
               },
               listed, IgnoredEntries::Since::changed},
        Change{"ACacheFolderFilled",
               [](const QString& folder) {
                   writeFile(folder + QStringLiteral("/node_modules/y/index.js"), "y\n");
               },
               listed, IgnoredEntries::Since::same},
        Change{"AnEntryGone",
               [](const QString& folder) { QFile::remove(folder + QStringLiteral("/keep.env")); },
               {QStringLiteral("config/"), QStringLiteral("node_modules/")},
               IgnoredEntries::Since::same},
        Change{"AnEntryNew",
               [](const QString& folder) { writeFile(folder + QStringLiteral("/new.env"), "N\n"); },
               listed + QStringList{QStringLiteral("new.env")}, IgnoredEntries::Since::added},
        Change{"TooDeepToTell",
               [](const QString& folder) {
                   QString deep = folder + QStringLiteral("/config");
                   for (int level = 0; level <= IgnoredEntries::depthBound; ++level)
                       deep += QStringLiteral("/d");
                   ASSERT_TRUE(QDir().mkpath(deep));
               },
               listed, IgnoredEntries::Since::cantTell}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// A look walks a bounded number of entries: past it, the entry it was in can't be told, and says
// so; a link inside an entry is measured as the link, not what it leads to.
TEST(IgnoredEntries, ALookIsBoundedAndFollowsNoLink) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    for (int i = 0; i < 5; ++i)
        writeFile(folder + QStringLiteral("/data/%1.bin").arg(i), "x\n");
    const IgnoredLook pastBound = IgnoredEntries::look(folder, {QStringLiteral("data/")}, 4);
    EXPECT_EQ(pastBound.unmeasured, IgnoredLook::Unmeasured::tooMany);
    EXPECT_EQ(pastBound.unmeasuredEntry, QStringLiteral("data/"));
    EXPECT_EQ(
        pastBound.cantTell(),
        QStringLiteral("Tallix can't tell whether data/, which Git ignores, changes before it's cleared: it "
                       "holds more than 100,000 files and folders."));
    const IgnoredLook within = IgnoredEntries::look(folder, {QStringLiteral("data/")}, 6);
    EXPECT_EQ(within.unmeasured, IgnoredLook::Unmeasured::none);
    EXPECT_EQ(within.entries.value(QStringLiteral("data/")).files, 6);
    // Each entry on its own: two within it are measured, whatever they hold together.
    for (int i = 0; i < 5; ++i)
        writeFile(folder + QStringLiteral("/env/%1.py").arg(i), "x\n");
    const IgnoredLook both =
        IgnoredEntries::look(folder, {QStringLiteral("data/"), QStringLiteral("env/")}, 6);
    EXPECT_EQ(both.unmeasured, IgnoredLook::Unmeasured::none);
    EXPECT_EQ(both.entries.value(QStringLiteral("data/")).files, 6);
    EXPECT_EQ(both.entries.value(QStringLiteral("env/")).files, 6);

    QTemporaryDir elsewhere;
    for (int i = 0; i < 10; ++i)
        writeFile(elsewhere.path() + QStringLiteral("/%1").arg(i), "y\n");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/linked")));
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder + QStringLiteral("/linked/out")));
    const IgnoredLook linked = IgnoredEntries::look(folder, {QStringLiteral("linked/")}, 4);
    EXPECT_EQ(linked.unmeasured, IgnoredLook::Unmeasured::none);
    EXPECT_EQ(linked.entries.value(QStringLiteral("linked/")).files, 2);
    // Nor on the way to an entry.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/data"), folder + QStringLiteral("/through")));
    EXPECT_EQ(IgnoredEntries::look(folder, {QStringLiteral("through/0.bin")}).unmeasured,
              IgnoredLook::Unmeasured::unreadable);
}

// A look whose time is up ends in the entry it was walking and names it: its time is a token the
// caller cancels (at its bound on its clock), here as the look comes to the second entry.
TEST(IgnoredEntries, ALookWhoseTimeIsUpSaysWhereItWas) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    writeFile(folder + QStringLiteral("/data/a.bin"), "x\n");
    writeFile(folder + QStringLiteral("/env/b.py"), "y\n");
    const QStringList entries = {QStringLiteral("data/"), QStringLiteral("node_modules/"),
                                 QStringLiteral("env/")};

    static CancelToken timeUp;
    static QString at;
    timeUp = CancelToken();
    at = folder + QStringLiteral("/env/");
    detail::lookWatch = [](const QString& path) {
        if (path == at)
            timeUp.cancel();
    };
    const IgnoredLook looked = IgnoredEntries::look(folder, entries, IgnoredEntries::lookBound, timeUp);
    detail::lookWatch = nullptr;
    EXPECT_EQ(looked.entries.value(QStringLiteral("data/")).files, 2);
    EXPECT_FALSE(looked.entries.contains(QStringLiteral("env/")));
    EXPECT_EQ(looked.unmeasured, IgnoredLook::Unmeasured::tooSlow);
    EXPECT_EQ(looked.unmeasuredEntry, QStringLiteral("env/"));
    EXPECT_EQ(
        looked.cantTell(),
        QStringLiteral("Tallix can't tell whether env/, which Git ignores, changes before it's cleared: "
                       "looking through it takes more than 15 seconds."));
    // Up before it began: the first entry judged by its contents is where it was.
    EXPECT_EQ(IgnoredEntries::look(folder, entries, IgnoredEntries::lookBound, timeUp).unmeasuredEntry,
              QStringLiteral("data/"));
}

// Files git lists one by one in folders it tracks under a cache's name (a build/ with a Makefile, a
// deploy/out/ with a README) are the user's: listed as kept, measured, and a rewrite seen. Only the
// folder git lists whole goes by its name.
TEST(IgnoredEntries, IgnoredFilesInTrackedCacheFoldersAreTheUsers) {
    test::isolateGit();
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/repo");
    test::makeRepository(folder);
    writeFile(folder + QStringLiteral("/.gitignore"), "*.env\n*.json\nnotes.txt\nnode_modules/\n");
    writeFile(folder + QStringLiteral("/build/Makefile"), "all:\n");
    writeFile(folder + QStringLiteral("/deploy/out/README"), "out\n");
    writeFile(folder + QStringLiteral("/src/target/keep.rs"), "fn main() {}\n");
    test::git(folder, {QStringLiteral("add"), QStringLiteral(".")});
    test::git(folder, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("tracked")});
    writeFile(folder + QStringLiteral("/build/local.env"), "TOKEN=1\n");
    writeFile(folder + QStringLiteral("/deploy/out/credentials.json"), "{}\n");
    writeFile(folder + QStringLiteral("/src/target/notes.txt"), "mine\n");
    writeFile(folder + QStringLiteral("/node_modules/x/index.js"), "x\n");
    const auto ignoredNow = [&folder] {
        return GitParsing::statusCounts(
                   test::git(folder, {QStringLiteral("status"), QStringLiteral("--porcelain=v1"),
                                      QStringLiteral("-z"), QStringLiteral("--ignored"),
                                      QStringLiteral("--untracked-files=normal")}))
            .ignored;
    };
    const QStringList mine = {QStringLiteral("build/local.env"),
                              QStringLiteral("deploy/out/credentials.json"),
                              QStringLiteral("src/target/notes.txt")};

    WorkItem row;
    row.ignoredFiles = ignoredNow();
    QStringList kept = row.irreplaceableIgnored();
    kept.sort();
    EXPECT_EQ(kept, mine);
    const IgnoredEntries::Reviewed reviewed{*row.ignoredFiles,
                                            IgnoredEntries::look(folder, *row.ignoredFiles)};
    QStringList measured = reviewed.look.entries.keys();
    measured.sort();
    EXPECT_EQ(measured, mine);

    passTheLook(folder, reviewed.look);
    writeFile(folder + QStringLiteral("/src/target/notes.txt"), "gone\n");
    const QStringList now = ignoredNow();
    EXPECT_EQ(IgnoredEntries::compared(reviewed, now, IgnoredEntries::look(folder, now)),
              IgnoredEntries::Since::changed);
}

// A cache keeps what was measured; a size of an earlier build, which measured none of its ignored
// entries or listed folders without their "/", holds for no folder where one goes by its contents,
// so it is measured again.
TEST(IgnoredEntries, ACachedSizeKeepsItsLook) {
    FolderSize size;
    size.measuredAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    size.ignored = {QStringLiteral("config/"), QStringLiteral("node_modules/")};
    size.folder = FolderSize::Folder{1, 2, 3, 4};
    size.ignoredLook.entries.insert(QStringLiteral("config/"), IgnoredEntry{4, 12, 1700000000123456789});
    size.ignoredLook.unmeasured = IgnoredLook::Unmeasured::tooDeep;
    size.ignoredLook.unmeasuredEntry = QStringLiteral("data/");
    EXPECT_EQ(FolderSize::fromJson(size.toJson()), size);

    QJsonObject earlier = size.toJson();
    earlier.remove(QStringLiteral("ignoredLook"));
    const std::optional<FolderSize> read = FolderSize::fromJson(earlier);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->folder);
    earlier.insert(QStringLiteral("ignored"), QJsonArray{QStringLiteral("node_modules/")});
    EXPECT_TRUE(FolderSize::fromJson(earlier)->folder);

    // "node_modules" from a build that listed folders without their "/": a file, or a cache?
    QJsonObject unslashed = size.toJson();
    unslashed.remove(QStringLiteral("ignoredAsListed"));
    unslashed.insert(QStringLiteral("ignored"), QJsonArray{QStringLiteral("node_modules")});
    const std::optional<FolderSize> unsure = FolderSize::fromJson(unslashed);
    ASSERT_TRUE(unsure);
    EXPECT_FALSE(unsure->folder);

    size.ignoredLook.unmeasured = IgnoredLook::Unmeasured::tooSlow;
    EXPECT_EQ(FolderSize::fromJson(size.toJson()), size);
}

} // namespace
