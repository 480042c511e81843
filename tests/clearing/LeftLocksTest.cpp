// Which locks left in a repository are Tallix's to remove: only a plain file of one link that its
// killed git made while its step could run, holding what that git writes there, that no program
// holds open while no git is at work in the repository; and only the very file judged.
#include "core/git/clearing/LeftLocks.h"
#include "core/git/clearing/BranchSections.h"

#include "git/GitTestSupport.h"
#include "support/HangGuard.h"
#include "support/Mounts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix {

namespace LeftLocks {
void PrintTo(Fate fate, std::ostream* out) {
    static const char* const names[] = {"absent",    "removed",   "notOurs",    "held",
                                        "gitAtWork", "unchecked", "replaced",   "keptAside",
                                        "failed",    "unproven",  "leftInPlace"};
    *out << names[int(fate)];
}
} // namespace LeftLocks

namespace {

using namespace test;

constexpr qint64 minute = 60000;

RunningGits::Finding nothingRuns(const QStringList&, const QList<RunningGits::File>&) {
    return {};
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
}

// When a file was made, as a step's window compares it.
QDateTime madeAt(const QString& path) {
    struct statx info{};
    EXPECT_EQ(::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                      STATX_CTIME | STATX_BTIME, &info),
              0);
    const statx_timestamp& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
    return QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
}

// A note of one lock whose window runs a minute either side of when the lock was made.
StepNote noteAround(const StepNote::Lock& lock, qint64 from = -minute, qint64 until = minute) {
    const QDateTime made = madeAt(lock.path);
    return StepNote{QStringLiteral("branch"), made.addMSecs(from), made.addMSecs(until), {lock}, {}, {}};
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The window as offsets from the lock's own making, in milliseconds.
struct WindowCase {
    const char* name;
    qint64 from;
    qint64 until;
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
    writeFile(lock, "");
    const StepNote note = noteAround(StepNote::Lock::empty(lock), c.from, c.until);

    const QList<LeftLocks::Judged> judged = LeftLocks::settle(note, dir.path(), nothingRuns);
    ASSERT_EQ(judged.size(), 1);
    EXPECT_EQ(judged.first().fate, c.fate);
    EXPECT_EQ(entries(dir.path()), c.fate == LeftLocks::Fate::removed
                                       ? QStringList()
                                       : QStringList{QStringLiteral("config.lock")});
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LeftLocksWindowTest,
    ::testing::Values(WindowCase{"MadeWhileItsStepRan", -minute, minute, LeftLocks::Fate::removed},
                      WindowCase{"MadeTheMomentItsStepBegan", 0, minute, LeftLocks::Fate::removed},
                      WindowCase{"MadeBeforeItsStepBegan", 1, minute, LeftLocks::Fate::notOurs},
                      WindowCase{"MadeAfterItsStepCouldRun", -minute, -1, LeftLocks::Fate::notOurs}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// What a lock holds against what its step's git writes there: nothing yet, or that whole.
struct ContentCase {
    const char* name;
    StepNote::Lock::Holds holds;
    QStringList texts;
    QByteArray base;    // the file a line-wise lock replaces
    QByteArray content; // the lock's
    bool ours;
};

void PrintTo(const ContentCase& c, std::ostream* out) {
    *out << c.name;
}

class LeftLocksContentTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(LeftLocksContentTest, OnlyWhatItsGitWritesThereIsItsOwn) {
    const ContentCase c = GetParam();
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/config");
    const QString lock = base + QStringLiteral(".lock");
    writeFile(base, c.base);
    writeFile(lock, c.content);
    const StepNote note = noteAround({lock, c.holds, c.texts, base});

    const QList<LeftLocks::Judged> judged = LeftLocks::settle(note, dir.path(), nothingRuns);
    ASSERT_EQ(judged.size(), 1);
    EXPECT_EQ(judged.first().fate, c.ours ? LeftLocks::Fate::removed : LeftLocks::Fate::notOurs);
    EXPECT_EQ(contentOf(lock), c.ours ? QByteArray("missing") : c.content);
    EXPECT_EQ(contentOf(base), c.base);
}

const QByteArray config =
    "[core]\n\tbare = false\n[branch \"done\"]\n\tremote = origin\n\tmerge = refs/heads/done\n"
    "[branch \"other\"]\n\tremote = origin\n";
const QStringList doneSection = {QStringLiteral("[branch \"done\"]"), QStringLiteral("\tremote = origin"),
                                 QStringLiteral("\tmerge = refs/heads/done")};
const QByteArray withoutDone = "[core]\n\tbare = false\n[branch \"other\"]\n\tremote = origin\n";
const QStringList upstreamLines = {QStringLiteral("[branch \"new\"]"), QStringLiteral("\tremote = "),
                                   QStringLiteral("\tmerge = ")};
const QString tip = QStringLiteral("0123456789012345678901234567890123456789");

INSTANTIATE_TEST_SUITE_P(
    Contents, LeftLocksContentTest,
    ::testing::Values(
        ContentCase{"ARefLockMadeEmpty", StepNote::Lock::Holds::written, {QString(), tip}, {}, "", true},
        ContentCase{"ARefLockGivenItsTip",
                    StepNote::Lock::Holds::written,
                    {QString(), tip, tip + u'\n'},
                    {},
                    tip.toLatin1() + '\n',
                    true},
        ContentCase{"ARefLockGivenAnotherCommit",
                    StepNote::Lock::Holds::written,
                    {QString(), tip + u'\n'},
                    {},
                    "fedcba9876543210fedcba9876543210fedcba98\n",
                    false},
        ContentCase{"AHeadLockNamingTheBranch",
                    StepNote::Lock::Holds::written,
                    {QString(), QStringLiteral("ref: refs/heads/done\n")},
                    {},
                    "ref: refs/heads/done\n",
                    true},
        ContentCase{"AHeadLockNamingAnother",
                    StepNote::Lock::Holds::written,
                    {QString(), QStringLiteral("ref: refs/heads/done\n")},
                    {},
                    "ref: refs/heads/mine\n",
                    false},
        ContentCase{"AnIndex", StepNote::Lock::Holds::index, {}, {}, QByteArray("DIRC\0\0\0\2", 8), true},
        ContentCase{"NoIndex", StepNote::Lock::Holds::index, {}, {}, "the user's\n", false},
        ContentCase{"TheConfigWithoutTheBranchsSection", StepNote::Lock::Holds::linesRemoved, doneSection,
                    config, withoutDone, true},
        ContentCase{"TheConfigAsItWas", StepNote::Lock::Holds::linesRemoved, doneSection, config, config,
                    true},
        ContentCase{
            "TheConfigWithoutAnotherSection", StepNote::Lock::Holds::linesRemoved, doneSection, config,
            "[core]\n\tbare = false\n[branch \"done\"]\n\tremote = origin\n\tmerge = refs/heads/done\n",
            false},
        ContentCase{"TheConfigWithTheUpstreamAdded", StepNote::Lock::Holds::linesAdded, upstreamLines, config,
                    config + "[branch \"new\"]\n\tremote = origin\n\tmerge = refs/heads/new\n", true},
        ContentCase{"TheConfigWithMoreAdded", StepNote::Lock::Holds::linesAdded, upstreamLines, config,
                    config + "[branch \"new\"]\n\tremote = origin\n\tpushRemote = elsewhere\n", false},
        ContentCase{"TheConfigWithALineGone", StepNote::Lock::Holds::linesAdded, upstreamLines, config,
                    withoutDone + "[branch \"new\"]\n\tremote = origin\n", false},
        // Tallix's own change of the config: what it writes there, whole or in part, and only while
        // the config is still what it changed.
        ContentCase{"TallixsConfigWithoutTheBranchsSection",
                    StepNote::Lock::Holds::sectionsRemoved,
                    {BranchSections::digest(withoutDone), QStringLiteral("done")},
                    config,
                    withoutDone,
                    true},
        // Whole, it is Tallix's whatever the config came to since its read (a key set before the
        // lock was linked in).
        ContentCase{"TallixsConfigOnAConfigChangedSince",
                    StepNote::Lock::Holds::sectionsRemoved,
                    {BranchSections::digest(withoutDone), QStringLiteral("done")},
                    config + "[user]\n\tname = Tess\n",
                    withoutDone,
                    true},
        ContentCase{"TallixsConfigInPartOnAConfigChangedSince",
                    StepNote::Lock::Holds::sectionsRemoved,
                    {BranchSections::digest(withoutDone), QStringLiteral("done")},
                    config + "[user]\n\tname = Tess\n",
                    withoutDone.left(12),
                    false},
        ContentCase{"TallixsConfigWrittenInPart",
                    StepNote::Lock::Holds::sectionsRemoved,
                    {BranchSections::digest(withoutDone), QStringLiteral("done")},
                    config,
                    withoutDone.left(12),
                    true},
        // Tallix's lock comes into being holding what it writes: an empty one is another's.
        ContentCase{"TallixsConfigEmpty",
                    StepNote::Lock::Holds::sectionsRemoved,
                    {BranchSections::digest(withoutDone), QStringLiteral("done")},
                    config,
                    "",
                    false},
        ContentCase{"TallixsConfigOfAnotherConfig",
                    StepNote::Lock::Holds::sectionsRemoved,
                    {BranchSections::digest("[core]\n"), QStringLiteral("done")},
                    config,
                    withoutDone,
                    false},
        ContentCase{"TallixsConfigWithOtherBytes",
                    StepNote::Lock::Holds::sectionsRemoved,
                    {BranchSections::digest(withoutDone), QStringLiteral("done")},
                    config,
                    "[core]\n\tbare = true\n",
                    false}),
    [](const ::testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

// Where Tallix's own change of the config was ended, the draft its note names (the file it wrote
// the lock's content into before it linked it in as the lock) goes with the lock, wherever the end
// left it: alone and written in part, linked in as the lock, or linked to the config the lock took
// the place of (a power cut lost its removal). Only the draft its note names, made in the step's
// window, linked to nothing else, goes; nothing else is touched.
struct DraftCase {
    const char* name;
    enum class Linked { alone, asTheLock, asTheConfig, asTheirFile, elsewhere } linked;
    QByteArray content; // the draft's
    qint64 from;        // the window's start from the draft's making
    bool ours;
};

void PrintTo(const DraftCase& c, std::ostream* out) {
    *out << c.name;
}

class LeftLocksDraftTest : public ::testing::TestWithParam<DraftCase> {};

TEST_P(LeftLocksDraftTest, OnlyItsStepsDraftGoes) {
    const DraftCase c = GetParam();
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/config");
    const QString lock = base + QStringLiteral(".lock");
    const QString theirs = dir.path() + QStringLiteral("/notes.txt");
    const QString named =
        c.linked == DraftCase::Linked::elsewhere ? dir.path() + QStringLiteral("/sub") : dir.path();
    ASSERT_TRUE(QDir().mkpath(named));
    const QString draft = named + QStringLiteral("/.tallix-0123456789abcdef-config.lock");
    writeFile(base, config);
    writeFile(draft, c.content);
    const auto linked = [](const QString& from, const QString& to) {
        return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    if (c.linked == DraftCase::Linked::asTheLock)
        ASSERT_TRUE(linked(draft, lock));
    if (c.linked == DraftCase::Linked::asTheConfig) {
        ASSERT_TRUE(QFile::remove(base));
        ASSERT_TRUE(linked(draft, base));
    }
    if (c.linked == DraftCase::Linked::asTheirFile)
        ASSERT_TRUE(linked(draft, theirs));
    const QByteArray baseBefore = contentOf(base);
    const QDateTime made = madeAt(draft);
    const StepNote note{QStringLiteral("delete"),
                        made.addMSecs(c.from),
                        made.addMSecs(minute),
                        {StepNote::Lock::sections(lock, base, BranchSections::digest(withoutDone),
                                                  {QStringLiteral("done")}, draft)},
                        {},
                        {}};

    const QList<LeftLocks::Judged> judged = LeftLocks::settle(note, dir.path(), nothingRuns);
    EXPECT_EQ(QFileInfo::exists(draft), !c.ours);
    EXPECT_EQ(contentOf(base), baseBefore);
    if (c.linked == DraftCase::Linked::asTheLock)
        EXPECT_EQ(QFileInfo::exists(lock), !c.ours);
    if (c.linked == DraftCase::Linked::asTheirFile)
        EXPECT_EQ(contentOf(theirs), c.content);
    const auto draftJudged = std::find_if(judged.cbegin(), judged.cend(),
                                          [&](const LeftLocks::Judged& one) { return one.lock == draft; });
    if (c.linked == DraftCase::Linked::elsewhere) {
        EXPECT_EQ(draftJudged, judged.cend());
    } else {
        ASSERT_NE(draftJudged, judged.cend());
        EXPECT_EQ(draftJudged->fate, c.ours ? LeftLocks::Fate::removed : LeftLocks::Fate::notOurs);
        EXPECT_FALSE(LeftLocks::passing(draftJudged->fate));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drafts, LeftLocksDraftTest,
    ::testing::Values(
        DraftCase{"WrittenInPart", DraftCase::Linked::alone, withoutDone.left(12), -minute, true},
        DraftCase{"Empty", DraftCase::Linked::alone, "", -minute, true},
        DraftCase{"LinkedInAsTheLock", DraftCase::Linked::asTheLock, withoutDone, -minute, true},
        DraftCase{"LinkedToTheConfigItTookThePlaceOf", DraftCase::Linked::asTheConfig, withoutDone, -minute,
                  true},
        DraftCase{"MadeBeforeItsStepBegan", DraftCase::Linked::alone, withoutDone, 1, false},
        DraftCase{"LinkedInAsTheLockBeforeItsStepBegan", DraftCase::Linked::asTheLock, withoutDone, 1, false},
        DraftCase{"LinkedToTheirFile", DraftCase::Linked::asTheirFile, "the user's\n", -minute, false},
        DraftCase{"NamedOutsideTheLocksFolder", DraftCase::Linked::elsewhere, withoutDone, -minute, false}),
    [](const ::testing::TestParamInfo<DraftCase>& info) { return std::string(info.param.name); });

// A lock another user owns is never Tallix's, whatever it holds and whenever it was made: in a
// shared repository it may be another member's live git's, which this user can't see at work.
// Shown through a view that gives this user's files to another (bindfs --map), as another
// member's files show.
TEST(LeftLocks, AnotherUsersLockStays) {
    const uid_t other = ::geteuid() == 65534 ? 65533 : 65534;
    const test::FuseFolder shown(
        {QStringLiteral("map=%1/%2").arg(::geteuid()).arg(other), QStringLiteral("attr_timeout=0")});
    if (!shown.skipped().isEmpty())
        GTEST_SKIP() << shown.skipped().toStdString();
    const QString& view = shown.path();
    const QString base = view + QStringLiteral("/config");
    const QString lock = base + QStringLiteral(".lock");
    writeFile(base, config);
    struct stat owned{};
    ASSERT_EQ(::stat(QFile::encodeName(base).constData(), &owned), 0);
    ASSERT_EQ(owned.st_uid, other);
    const struct {
        const char* name;
        StepNote::Lock lock;
        QByteArray content;
    } cases[] = {
        {"a ref lock", StepNote::Lock::ref(lock, tip), tip.toLatin1() + '\n'},
        {"an empty lock", StepNote::Lock::empty(lock), ""},
        {"an index", StepNote::Lock::index(lock), QByteArray("DIRC\0\0\0\2", 8)},
        {"the config with a section taken out",
         StepNote::Lock::lines(lock, StepNote::Lock::Holds::linesRemoved, base, doneSection), withoutDone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(lock, c.content);
        const QList<LeftLocks::Judged> judged = LeftLocks::settle(noteAround(c.lock), view, nothingRuns);
        ASSERT_EQ(judged.size(), 1);
        EXPECT_EQ(judged.first().fate, LeftLocks::Fate::notOurs);
        EXPECT_EQ(contentOf(lock), c.content);
        EXPECT_EQ(contentOf(base), config);
        ASSERT_TRUE(QFile::remove(lock));
    }
}

// On a file system that renames nothing without replacing (FUSE refuses RENAME_NOREPLACE), a lock
// the note proves the killed git's goes all the same, with what a removal cut short left under
// Tallix's aside name; a lock a git took in its place while the look ran is put back under its name
// byte for byte, and nothing else is left.
TEST(LeftLocks, RemovedOnAFileSystemWithoutRenamesThatReplaceNothing) {
    const test::FuseFolder fuse;
    if (!fuse.skipped().isEmpty())
        GTEST_SKIP() << fuse.skipped().toStdString();
    const QString& view = fuse.path();
    const QString lock = view + QStringLiteral("/index.lock");
    const QString leftAside = view + QStringLiteral("/.tallix-index.lock");
    const struct {
        const char* name;
        bool takenMeanwhile;
        LeftLocks::Fate fate;
        QStringList left;
    } cases[] = {
        {"the killed git's", false, LeftLocks::Fate::removed, {}},
        {"a git's taken while the look ran", true, LeftLocks::Fate::replaced, {QStringLiteral("index.lock")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(lock, "");
        writeFile(leftAside, "");
        const QList<LeftLocks::Judged> judged =
            LeftLocks::settle(noteAround(StepNote::Lock::empty(lock)), view,
                              [&](const QStringList&, const QList<RunningGits::File>&) {
                                  if (c.takenMeanwhile) {
                                      EXPECT_TRUE(QFile::remove(lock));
                                      writeFile(lock, QByteArray("DIRC\0\0\0\2", 8));
                                  }
                                  return RunningGits::Finding{};
                              });
        ASSERT_EQ(judged.size(), 1);
        EXPECT_EQ(judged.first().fate, c.fate) << judged.first().why.toStdString();
        EXPECT_EQ(entries(view), c.left);
        if (c.takenMeanwhile)
            EXPECT_EQ(contentOf(lock), QByteArray("DIRC\0\0\0\2", 8));
        QFile::remove(lock);
    }
}

// Tallix killed right after it linked its draft in as the lock, on a FUSE file system whose
// attributes the kernel caches, as users mount them (bindfs; a plain view of a folder): the draft
// goes, then the lock, whatever link count the cache still gives it once the draft's name went. So
// for its own change of the config, and for a Restore's key written with no value.
TEST(LeftLocks, ItsOwnLockLinkedInGoesWhereAttributesAreCached) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "FUSE is not available here (no /dev/fuse)";
    const struct {
        const char* name;
        QString program; // none: bindfs
    } systems[] = {{"bindfs", {}}, {"a plain view", QStringLiteral(TALLIX_PASSTHROUGH_FS)}};
    const QByteArray withFlag =
        QByteArray(config).replace("\tmerge = refs/heads/done\n", "\tmerge = refs/heads/done\n\tflag\n");
    for (const auto& system : systems) {
        SCOPED_TRACE(system.name);
        // FUSE's own cache times: none given.
        const test::FuseFolder fuse(QStringList(), system.program);
        ASSERT_EQ(fuse.skipped(), QString());
        const QString& view = fuse.path();
        const QString base = view + QStringLiteral("/config");
        const QString lock = base + QStringLiteral(".lock");
        const QString draft = view + QStringLiteral("/.tallix-0123456789abcdef-config.lock");
        const struct {
            const char* name;
            StepNote::Lock lock;
            QByteArray content;
        } cases[] = {
            {"the clearing's change",
             StepNote::Lock::sections(lock, base, BranchSections::digest(withoutDone),
                                      {QStringLiteral("done")}, draft),
             withoutDone},
            {"a Restore's key",
             StepNote::Lock::lines(lock, StepNote::Lock::Holds::linesAdded, base,
                                   {QStringLiteral("[branch \"done\"]"), QStringLiteral("\tflag")}, draft),
             withFlag},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            writeFile(base, config);
            writeFile(draft, c.content);
            ASSERT_EQ(::link(QFile::encodeName(draft).constData(), QFile::encodeName(lock).constData()), 0);
            const QList<LeftLocks::Judged> judged = LeftLocks::settle(noteAround(c.lock), view, nothingRuns);
            ASSERT_EQ(judged.size(), 2);
            EXPECT_EQ(judged[0].lock, lock);
            EXPECT_EQ(judged[0].fate, LeftLocks::Fate::removed);
            EXPECT_EQ(judged[1].lock, draft);
            EXPECT_EQ(judged[1].fate, LeftLocks::Fate::removed);
            EXPECT_EQ(entries(view), QStringList{QStringLiteral("config")});
            EXPECT_EQ(contentOf(base), config);
            QFile::remove(lock);
            QFile::remove(draft);
        }
    }
}

// Where the file system makes no hard links and no rename that replaces nothing (a FUSE file
// system without links), a lock taken away could not be put back whole were a live git to take it
// meanwhile: the lock its note proves the killed git's stays where it is, said, its note waiting for
// the user to remove it, and a lock a git takes while the look runs stays its git's, byte for byte.
// Nothing else is made there.
TEST(LeftLocks, ALockStaysWhereTheFileSystemCantPutItBack) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "FUSE is not available here (no /dev/fuse)";
    const test::FuseFolder fuse({QStringLiteral("nolinks")}, QStringLiteral(TALLIX_PASSTHROUGH_FS));
    ASSERT_EQ(fuse.skipped(), QString());
    const QString& view = fuse.path();
    const QString lock = view + QStringLiteral("/index.lock");
    const QByteArray index("DIRC\0\0\0\2", 8);
    for (const bool takenMeanwhile : {false, true}) {
        SCOPED_TRACE(takenMeanwhile ? "a git's taken while the look ran" : "the killed git's");
        writeFile(lock, "");
        const QList<LeftLocks::Judged> judged =
            LeftLocks::settle(noteAround(StepNote::Lock::empty(lock)), view,
                              [&](const QStringList&, const QList<RunningGits::File>&) {
                                  if (takenMeanwhile) {
                                      EXPECT_TRUE(QFile::remove(lock));
                                      writeFile(lock, index);
                                  }
                                  return RunningGits::Finding{};
                              });
        ASSERT_EQ(judged.size(), 1);
        EXPECT_EQ(judged.first().fate, LeftLocks::Fate::leftInPlace) << judged.first().why.toStdString();
        EXPECT_TRUE(LeftLocks::passing(judged.first().fate));
        EXPECT_EQ(
            LeftLocks::inTheWay(judged.first()),
            QStringLiteral("This file system can't put back a lock Tallix takes away, so Tallix left %1, "
                           "which a stopped Git left. If no Git is at work there, remove that file, then "
                           "try again.")
                .arg(lock));
        EXPECT_EQ(entries(view), QStringList{QStringLiteral("index.lock")});
        EXPECT_EQ(contentOf(lock), takenMeanwhile ? index : QByteArray());
        QFile::remove(lock);
    }
}

// Where git took over Tallix's own change of the config (its file system makes no hard links), an
// empty lock may be that git's, killed, or a user's: nothing tells, so it stays, said, its note
// waiting; what that git writes there is its own. A lock Tallix makes itself is never empty, and
// a git's own step (no change of Tallix's before it) is taken at its word.
TEST(LeftLocks, AnEmptyLockProvesNothingWhereGitTookOver) {
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/config");
    const QString lock = base + QStringLiteral(".lock");
    const QString draft = dir.path() + QStringLiteral("/.tallix-0123456789abcdef-config.lock");
    StepNote::Lock tookOver =
        StepNote::Lock::lines(lock, StepNote::Lock::Holds::linesRemoved, base, doneSection);
    tookOver.tookOver = true;
    const struct {
        const char* name;
        StepNote::Lock lock;
        QByteArray content;
        LeftLocks::Fate fate;
    } cases[] = {
        {"git's that took over, empty", tookOver, "", LeftLocks::Fate::unproven},
        {"git's that took over, written", tookOver, withoutDone, LeftLocks::Fate::removed},
        {"Tallix's own for a Restore's key, empty",
         StepNote::Lock::lines(lock, StepNote::Lock::Holds::linesAdded, base,
                               {QStringLiteral("[branch \"done\"]"), QStringLiteral("\tflag")}, draft),
         "", LeftLocks::Fate::notOurs},
        {"git's own step's, empty",
         StepNote::Lock::lines(lock, StepNote::Lock::Holds::linesRemoved, base, doneSection), "",
         LeftLocks::Fate::removed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(base, config);
        writeFile(lock, c.content);
        const QList<LeftLocks::Judged> judged =
            LeftLocks::settle(noteAround(c.lock), dir.path(), nothingRuns);
        ASSERT_EQ(judged.size(), 1);
        EXPECT_EQ(judged.first().fate, c.fate);
        EXPECT_EQ(contentOf(lock), c.fate == LeftLocks::Fate::removed ? QByteArray("missing") : c.content);
        EXPECT_EQ(contentOf(base), config);
        if (c.fate == LeftLocks::Fate::unproven) {
            EXPECT_TRUE(LeftLocks::passing(c.fate));
            EXPECT_EQ(LeftLocks::inTheWay(judged.first()), LeftLocks::busy(lock));
        }
        QFile::remove(lock);
    }
}

// Tallix run as root gives the lock of its own change the owner of the config it replaces: that
// lock, and its draft, are its own; a git's lock of that owner is not.
TEST(LeftLocks, AsRootItsOwnLockHasTheConfigsOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a file to another user";
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/config");
    const QString lock = base + QStringLiteral(".lock");
    const QString draft = dir.path() + QStringLiteral("/.tallix-0123456789abcdef-config.lock");
    const auto theirs = [](const QString& path, const QByteArray& content) {
        writeFile(path, content);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    };
    theirs(base, config);
    theirs(lock, withoutDone);
    theirs(draft, withoutDone.left(7));
    const QList<LeftLocks::Judged> own =
        LeftLocks::settle(noteAround(StepNote::Lock::sections(lock, base, BranchSections::digest(withoutDone),
                                                              {QStringLiteral("done")}, draft)),
                          dir.path(), nothingRuns);
    ASSERT_EQ(own.size(), 2);
    EXPECT_EQ(own[0].fate, LeftLocks::Fate::removed);
    EXPECT_EQ(own[1].fate, LeftLocks::Fate::removed);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("config")});

    theirs(lock, withoutDone);
    const QList<LeftLocks::Judged> gits = LeftLocks::settle(
        noteAround(StepNote::Lock::lines(lock, StepNote::Lock::Holds::linesRemoved, base, doneSection)),
        dir.path(), nothingRuns);
    ASSERT_EQ(gits.size(), 1);
    EXPECT_EQ(gits[0].fate, LeftLocks::Fate::notOurs);
    EXPECT_EQ(contentOf(lock), withoutDone);
}

// A lock that is a link, hard or symbolic, to a file of the user's stays, and so does that file,
// whatever it holds.
TEST(LeftLocks, ALinkToAUsersFileStays) {
    QTemporaryDir dir;
    const QString users = dir.path() + QStringLiteral("/notes.txt");
    writeFile(users, "");
    const QString hard = dir.path() + QStringLiteral("/index.lock");
    const QString symbolic = dir.path() + QStringLiteral("/HEAD.lock");
    ASSERT_EQ(::link(QFile::encodeName(users).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(users).constData(), QFile::encodeName(symbolic).constData()), 0);
    StepNote note = noteAround(StepNote::Lock::empty(hard));
    note.locks.append(StepNote::Lock::empty(symbolic));

    const QList<LeftLocks::Judged> judged = LeftLocks::settle(note, dir.path(), nothingRuns);
    ASSERT_EQ(judged.size(), 2);
    EXPECT_EQ(judged[0].fate, LeftLocks::Fate::notOurs);
    EXPECT_EQ(judged[1].fate, LeftLocks::Fate::notOurs);
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("HEAD.lock"), QStringLiteral("index.lock"),
                                                QStringLiteral("notes.txt")}));
    EXPECT_EQ(QFileInfo(symbolic).symLinkTarget(), users);
    EXPECT_EQ(
        LeftLocks::inTheWay(judged[0]),
        QStringLiteral("Git is busy in this repository: %1 exists. If no Git is at work there, remove that "
                       "file, then try again.")
            .arg(hard));
}

// Whatever it holds, a lock stays where a program holds it open, where a git is at work in the
// repository, or where what runs can't be told; each said with what to do.
TEST(LeftLocks, ALockOfALiveProgramOrGitOrThatCantBeToldStays) {
    QTemporaryDir dir;
    const QString lock = dir.path() + QStringLiteral("/index.lock");
    writeFile(lock, "");
    const StepNote note = noteAround(StepNote::Lock::empty(lock));
    const QList<FolderUsers::User> sh = {{4242, QStringLiteral("sh")}};
    const QList<FolderUsers::User> git = {{4343, QStringLiteral("git")}};
    const struct {
        const char* name;
        RunningGits::Finding found;
        LeftLocks::Fate fate;
        QString said;
    } cases[] = {
        {"held",
         {sh, {}, {}},
         LeftLocks::Fate::held,
         QStringLiteral(
             "Something running (sh) holds Git's lock %1, so Tallix left it. Once that is done, try "
             "again.")
             .arg(lock)},
        {"a git at work",
         {{}, git, {}},
         LeftLocks::Fate::gitAtWork,
         QStringLiteral(
             "Git is at work in this repository (git), so Tallix left %1 as it is. Once Git is done, "
             "try again.")
             .arg(lock)},
        {"can't be told",
         {{}, {}, QStringLiteral("Why.")},
         LeftLocks::Fate::unchecked,
         QStringLiteral("Tallix couldn't check what holds %1, so it left it. Why.").arg(lock)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<RunningGits::File> asked;
        const QList<LeftLocks::Judged> judged = LeftLocks::settle(
            note, dir.path(), [&](const QStringList&, const QList<RunningGits::File>& files) {
                asked = files;
                return c.found;
            });
        ASSERT_EQ(judged.size(), 1);
        EXPECT_EQ(judged.first().fate, c.fate);
        EXPECT_TRUE(LeftLocks::passing(c.fate));
        EXPECT_EQ(LeftLocks::inTheWay(judged.first()), c.said);
        EXPECT_EQ(contentOf(lock), QByteArray());
        // Asked about the lock by its identity.
        struct stat info{};
        ASSERT_EQ(::stat(QFile::encodeName(lock).constData(), &info), 0);
        EXPECT_EQ(asked, (QList<RunningGits::File>{{quint64(info.st_dev), quint64(info.st_ino)}}));
    }
}

// A shell at work in the repository (the user's, in a session of its own) is no git, however it
// works there: in its main worktree, given git's variables naming it, or holding a file of its
// worktree open. The lock its note proves the killed git's goes all the same.
TEST(LeftLocks, AShellInTheRepositoryIsNoGit) {
    QTemporaryDir dir;
    const QString app = dir.path() + QStringLiteral("/app");
    const QString repository = app + QStringLiteral("/.git");
    const QString lock = repository + QStringLiteral("/config.lock");
    const QString notes = app + QStringLiteral("/notes.txt");
    writeFile(notes, "notes\n");
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString gate = dir.path() + QStringLiteral("/gate");
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    const auto linksTo = [](const QString& link, const QString& target) {
        return QFileInfo(link).symLinkTarget() == target;
    };
    const struct {
        const char* name;
        QString start;
        QStringList environment;
        const char* script; // $1 the gate, $2 the file of the worktree
        // Working there as the look will see it, in its entries of /proc.
        std::function<bool(const QString& process)> atWork;
    } cases[] = {
        {"in its main worktree",
         app,
         {},
         "read line < \"$1\"",
         [&](const QString& process) { return linksTo(process + QStringLiteral("/cwd"), app); }},
        {"given GIT_DIR naming it",
         elsewhere,
         {QStringLiteral("GIT_DIR=") + repository},
         "read line < \"$1\"",
         [&](const QString& process) {
             return contentOf(process + QStringLiteral("/environ")).contains(QFile::encodeName(repository));
         }},
        {"holding a file of its worktree open",
         elsewhere,
         {},
         "exec 3< \"$2\"; read line < \"$1\"",
         [&](const QString& process) { return linksTo(process + QStringLiteral("/fd/3"), notes); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(lock, "");
        QProcess shell;
        shell.setWorkingDirectory(c.start);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : c.environment)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        shell.setProcessEnvironment(environment);
        shell.setChildProcessModifier([] { ::setsid(); });
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QLatin1String(c.script), QStringLiteral("sh"), gate, notes});
        ASSERT_TRUE(shell.waitForStarted());
        const QString process = QStringLiteral("/proc/%1").arg(shell.processId());
        ASSERT_TRUE(spinUntil([&] { return c.atWork(process); }));

        const QList<LeftLocks::Judged> judged =
            LeftLocks::settle(noteAround(StepNote::Lock::empty(lock)), repository);
        ASSERT_EQ(judged.size(), 1);
        EXPECT_EQ(judged.first().fate, LeftLocks::Fate::removed);

        const int release = ::open(QFile::encodeName(gate).constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(release, 0);
        ::close(release);
        EXPECT_TRUE(shell.waitForFinished(hangGuardMs));
    }
}

// A git started in a folder outside the repository and pointed at it by its options or git's
// variables (in a session of its own, as the user's): at work there, in this mount namespace or one
// of its own, whichever way it names the repository, relative names taken from where its -C
// options led or else where it started, through whatever links, wherever it went on to, and
// whatever name it was run by, a copy of git's program too; one pointed at another repository is
// not.
TEST(RunningGits, AGitPointedAtTheRepositoryFromElsewhereIsAtWorkThere) {
    QTemporaryDir dir;
    // Names no other test's repository has: while a git here waits, a look of another test that
    // can't tell where it started takes it for at work in any repository its names could lead to.
    const QString appName = QStringLiteral("app-") + QFileInfo(dir.path()).fileName();
    const QString otherName = QStringLiteral("other-") + QFileInfo(dir.path()).fileName();
    const QString app = dir.path() + u'/' + appName;
    const QString other = dir.path() + u'/' + otherName;
    for (const QString& repository : {app, other}) {
        ASSERT_TRUE(QDir().mkpath(repository));
        git(repository, {QStringLiteral("init"), QStringLiteral("-q")});
    }
    for (const QString& folder :
         {QStringLiteral("elsewhere"), QStringLiteral("elsewhere/sub"), otherName + QStringLiteral("/sub"),
          QStringLiteral("plain"), QStringLiteral("links")})
        ASSERT_TRUE(QDir().mkpath(dir.path() + u'/' + folder));
    // git under another name, through a link to it, and a copy of it as a tool that bundles git keeps.
    const QString linkedGit = dir.path() + QStringLiteral("/links/g");
    ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable(QStringLiteral("git")), linkedGit));
    const QString copiedGit = dir.path() + QStringLiteral("/copies/g");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copiedGit).path()));
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("git")), copiedGit));
    // The repository's folder reached through a link.
    const QString linkedApp = appName + QStringLiteral("-linked");
    ASSERT_TRUE(QFile::link(app, dir.path() + u'/' + linkedApp));
    const QString name = QFileInfo(dir.path()).fileName();
    const QString parent = QFileInfo(dir.path()).path();
    const QString gitFolder = app + QStringLiteral("/.git");
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    const QString plain = dir.path() + QStringLiteral("/plain");
    // A command that works in the work tree, which git goes into before it waits for its input.
    const QStringList inWorkTree = {QStringLiteral("checkout-index"), QStringLiteral("--stdin")};
    const struct {
        const char* name;
        bool ownMounts; // in a mount namespace of its own
        QString start;  // where it starts, under the test's folder
        QStringList options;
        QStringList environment;
        bool atWork;
        QStringList command = {QStringLiteral("cat-file"), QStringLiteral("--batch")};
        QString program = QStringLiteral("git");
    } cases[] = {
        {"its git folder", false, "elsewhere", {QStringLiteral("--git-dir=") + gitFolder}, {}, true},
        {"its folders, apart",
         false,
         "elsewhere",
         {QStringLiteral("--git-dir"), gitFolder, QStringLiteral("--work-tree"), app},
         {},
         true},
        {"relative to where its -C options led",
         false,
         "elsewhere",
         {QStringLiteral("-C"), parent, QStringLiteral("-C"), name, QStringLiteral("--git-dir"),
          appName + QStringLiteral("/.git")},
         {},
         true},
        {"relative to where it started",
         false,
         "elsewhere",
         {QStringLiteral("--git-dir=../") + appName + QStringLiteral("/.git")},
         {},
         true},
        {"relative, from a folder of another repository",
         false,
         otherName + QStringLiteral("/sub"),
         {QStringLiteral("--git-dir=../../") + appName + QStringLiteral("/.git")},
         {},
         true},
        {"relative to where relative -C options in a row led",
         false,
         "elsewhere/sub",
         {QStringLiteral("-C"), QStringLiteral(".."), QStringLiteral("-C"), QStringLiteral(".."),
          QStringLiteral("--git-dir=") + appName + QStringLiteral("/.git")},
         {},
         true},
        {"GIT_DIR relative to where it started",
         false,
         "elsewhere/sub",
         {},
         {QStringLiteral("GIT_DIR=../../") + appName + QStringLiteral("/.git")},
         true},
        {"GIT_DIR relative to where its -C options led",
         false,
         "elsewhere",
         {QStringLiteral("-C"), parent, QStringLiteral("-C"), name},
         {QStringLiteral("GIT_DIR=") + appName + QStringLiteral("/.git")},
         true},
        {"GIT_DIR and GIT_WORK_TREE relative",
         false,
         "elsewhere",
         {},
         {QStringLiteral("GIT_DIR=../") + appName + QStringLiteral("/.git"),
          QStringLiteral("GIT_WORK_TREE=../") + appName},
         true},
        // git goes on into a work tree it starts inside of: its working folder is that one then.
        {"relative to where it started, below the work tree it went into",
         false,
         "elsewhere/sub",
         {QStringLiteral("--git-dir=../../") + appName + QStringLiteral("/.git"),
          QStringLiteral("--work-tree=..")},
         {},
         true},
        {"GIT_DIR relative to where it started, below the work tree it went into",
         false,
         "elsewhere/sub",
         {},
         {QStringLiteral("GIT_DIR=../../") + appName + QStringLiteral("/.git"),
          QStringLiteral("GIT_WORK_TREE=..")},
         true},
        {"its git folder, from its own mounts",
         true,
         "elsewhere",
         {QStringLiteral("--git-dir=") + gitFolder},
         {},
         true},
        {"relative to where its -C led, from its own mounts",
         true,
         "elsewhere",
         {QStringLiteral("-C"), dir.path(), QStringLiteral("--git-dir=") + appName + QStringLiteral("/.git")},
         {},
         true},
        {"relative to where it started, from its own mounts",
         true,
         "elsewhere",
         {QStringLiteral("--git-dir=../") + appName + QStringLiteral("/.git")},
         {},
         true},
        {"relative to where relative -C options led, from its own mounts",
         true,
         "elsewhere/sub",
         {QStringLiteral("-C"), QStringLiteral(".."), QStringLiteral("-C"), QStringLiteral(".."),
          QStringLiteral("--git-dir=") + appName + QStringLiteral("/.git")},
         {},
         true},
        {"GIT_DIR relative, from its own mounts",
         true,
         "elsewhere/sub",
         {},
         {QStringLiteral("GIT_DIR=../../") + appName + QStringLiteral("/.git")},
         true},
        {"GIT_DIR absolute, from its own mounts",
         true,
         "elsewhere",
         {},
         {QStringLiteral("GIT_DIR=") + gitFolder},
         true},
        {"another repository",
         false,
         "elsewhere",
         {QStringLiteral("--git-dir=") + other + QStringLiteral("/.git")},
         {},
         false},
        {"another repository, GIT_DIR relative",
         false,
         "elsewhere/sub",
         {},
         {QStringLiteral("GIT_DIR=../../") + otherName + QStringLiteral("/.git")},
         false},
        {"another repository, below the work tree it went into",
         false,
         "elsewhere/sub",
         {QStringLiteral("--git-dir=../../") + otherName + QStringLiteral("/.git"),
          QStringLiteral("--work-tree=..")},
         {},
         false},
        {"relative to where it started, below the work tree it went into, from its own mounts",
         true,
         "elsewhere/sub",
         {QStringLiteral("--git-dir=../../") + appName + QStringLiteral("/.git"),
          QStringLiteral("--work-tree=..")},
         {},
         true},
        {"another repository, from its own mounts",
         true,
         "elsewhere",
         {QStringLiteral("-C"), other, QStringLiteral("--git-dir=.git")},
         {},
         false},
        {"another repository, GIT_DIR relative, from its own mounts",
         true,
         "elsewhere",
         {},
         {QStringLiteral("GIT_DIR=../") + otherName + QStringLiteral("/.git")},
         false},
        // git takes a relative git folder from where it started, then goes on into the work tree it
        // names (at once where it started inside it, else for a command that works there), where
        // it then is.
        {"GIT_DIR relative, below an absolute work tree it went into",
         false,
         "elsewhere/sub",
         {},
         {QStringLiteral("GIT_DIR=../../") + appName + QStringLiteral("/.git"),
          QStringLiteral("GIT_WORK_TREE=") + elsewhere},
         true},
        {"relative, below an absolute work tree it went into",
         false,
         "elsewhere/sub",
         {QStringLiteral("--git-dir=../../") + appName + QStringLiteral("/.git"),
          QStringLiteral("--work-tree=") + elsewhere},
         {},
         true},
        {"relative, below a relative work tree it went into",
         false,
         "elsewhere/sub",
         {QStringLiteral("--git-dir=../../") + appName + QStringLiteral("/.git"),
          QStringLiteral("--work-tree=../../elsewhere")},
         {},
         true},
        {"relative, and the relative work tree it went into for its command",
         false,
         "elsewhere",
         {QStringLiteral("--git-dir=../") + appName + QStringLiteral("/.git"),
          QStringLiteral("--work-tree=sub")},
         {},
         true,
         inWorkTree},
        {"GIT_DIR relative, and a work tree up and over it went into for its command",
         false,
         "elsewhere/sub",
         {},
         {QStringLiteral("GIT_DIR=../../") + appName + QStringLiteral("/.git"),
          QStringLiteral("GIT_WORK_TREE=../../plain")},
         true,
         inWorkTree},
        {"relative to where a relative -C led, and an absolute work tree it went into for its command",
         false,
         "elsewhere",
         {QStringLiteral("-C"), QStringLiteral("sub"),
          QStringLiteral("--git-dir=../../") + appName + QStringLiteral("/.git"),
          QStringLiteral("--work-tree=") + plain},
         {},
         true,
         inWorkTree},
        {"GIT_DIR relative, below an absolute work tree it went into, from its own mounts",
         true,
         "elsewhere/sub",
         {},
         {QStringLiteral("GIT_DIR=../../") + appName + QStringLiteral("/.git"),
          QStringLiteral("GIT_WORK_TREE=") + elsewhere},
         true},
        {"another repository, GIT_DIR relative, below an absolute work tree it went into",
         false,
         "elsewhere/sub",
         {},
         {QStringLiteral("GIT_DIR=../../") + otherName + QStringLiteral("/.git"),
          QStringLiteral("GIT_WORK_TREE=") + elsewhere},
         false},
        {"another repository, and an absolute work tree it went into for its command",
         false,
         "elsewhere",
         {QStringLiteral("--git-dir=../") + otherName + QStringLiteral("/.git"),
          QStringLiteral("--work-tree=") + plain},
         {},
         false,
         inWorkTree},
        // Known by its program, not the name it was run by.
        {"run through a link under another name",
         false,
         "elsewhere",
         {QStringLiteral("--git-dir=") + gitFolder},
         {},
         true,
         {QStringLiteral("cat-file"), QStringLiteral("--batch")},
         linkedGit},
        {"a copy under another name, in the main worktree",
         false,
         appName,
         {},
         {},
         true,
         {QStringLiteral("cat-file"), QStringLiteral("--batch")},
         copiedGit},
        {"a copy under another name, pointed at it from its own mounts",
         true,
         "elsewhere",
         {QStringLiteral("--git-dir=") + gitFolder},
         {},
         true,
         {QStringLiteral("cat-file"), QStringLiteral("--batch")},
         copiedGit},
        {"a copy under another name, in another repository",
         false,
         otherName,
         {},
         {},
         false,
         {QStringLiteral("cat-file"), QStringLiteral("--batch")},
         copiedGit},
        // Relative names go through links as git goes through them.
        {"GIT_DIR relative through a linked folder, below an absolute work tree it went into",
         false,
         "elsewhere/sub",
         {},
         {QStringLiteral("GIT_DIR=../../") + linkedApp + QStringLiteral("/.git"),
          QStringLiteral("GIT_WORK_TREE=") + elsewhere},
         true},
        {"relative through a linked folder, below an absolute work tree it went into, from its own mounts",
         true,
         "elsewhere/sub",
         {QStringLiteral("--git-dir=../../") + linkedApp + QStringLiteral("/.git"),
          QStringLiteral("--work-tree=") + elsewhere},
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess waiting;
        waiting.setWorkingDirectory(dir.path() + u'/' + c.start);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : c.environment)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        waiting.setProcessEnvironment(environment);
        waiting.setChildProcessModifier([] { ::setsid(); });
        const QStringList command = c.options + c.command;
        if (c.ownMounts)
            waiting.start(QStringLiteral("unshare"),
                          QStringList{QStringLiteral("-Urm"), c.program} + command);
        else
            waiting.start(c.program, command);
        ASSERT_TRUE(waiting.waitForStarted());
        // Running git, its folder options read, waiting for its input.
        const QString process = QStringLiteral("/proc/%1/").arg(waiting.processId());
        ASSERT_TRUE(spinUntil([&] {
            const QByteArray stat = contentOf(process + QStringLiteral("stat"));
            const qsizetype named = stat.lastIndexOf(") ");
            return waiting.state() == QProcess::NotRunning ||
                   (contentOf(process + QStringLiteral("comm")) ==
                        QFile::encodeName(QFileInfo(c.program).fileName()) + '\n' &&
                    named > 0 && stat.mid(named + 2, 1) == "S");
        }));
        ASSERT_EQ(waiting.state(), QProcess::Running) << waiting.readAllStandardError().toStdString();
        if (c.ownMounts) {
            struct stat own{};
            struct stat theirs{};
            ASSERT_EQ(::stat("/proc/self/ns/mnt", &own), 0);
            ASSERT_EQ(::stat(QFile::encodeName(process + QStringLiteral("ns/mnt")).constData(), &theirs), 0);
            ASSERT_NE(own.st_ino, theirs.st_ino);
        }

        const std::optional<QStringList> folders = RunningGits::folders(gitFolder);
        ASSERT_TRUE(folders);
        const RunningGits::Finding found = RunningGits::look(*folders, {});
        EXPECT_EQ(found.uncheckedBecause, std::nullopt);
        const bool seen =
            std::any_of(found.gits.cbegin(), found.gits.cend(),
                        [&](const FolderUsers::User& user) { return user.id == waiting.processId(); });
        EXPECT_EQ(seen, c.atWork);
        waiting.closeWriteChannel();
        EXPECT_TRUE(waiting.waitForFinished(hangGuardMs));
    }
}

// The stale lock goes away while it is judged (its git's own end, or the user), and a live git
// takes the lock anew before the removal: the new one is never removed, and stays where it is.
TEST(LeftLocks, ALockALiveGitTakesMeanwhileStays) {
    QTemporaryDir dir;
    const QString lock = dir.path() + QStringLiteral("/refs/heads/done.lock");
    writeFile(lock, "");
    const StepNote note = noteAround(StepNote::Lock::empty(lock));
    const auto takenAnew = [&](const QStringList&, const QList<RunningGits::File>&) {
        EXPECT_TRUE(QFile::remove(lock));
        writeFile(lock, "a live git's\n");
        return RunningGits::Finding{};
    };
    const QList<LeftLocks::Judged> judged = LeftLocks::settle(note, dir.path(), takenAnew);
    ASSERT_EQ(judged.size(), 1);
    EXPECT_EQ(judged.first().fate, LeftLocks::Fate::replaced);
    EXPECT_EQ(contentOf(lock), QByteArray("a live git's\n"));
    EXPECT_EQ(entries(dir.path() + QStringLiteral("/refs/heads")), QStringList{QStringLiteral("done.lock")});
}

} // namespace
} // namespace tallix
