// A clearing ended at every git it runs and at every file it writes (a lock, the log, a note, a
// folder moved aside), killed or quit as the app quits, in a repository of worktree rows and
// branch rows that each have an upstream, a description and keys of their own: after the next
// start and a Restore of every record, every ref and tip, every config key and every worktree's
// files are as they were. The points are read from a first run's trace, so a new step is ended
// at too.
#include "clearing/ClearingScene.h"
#include "clearing/EndsScene.h"
#include "clearing/RestoreScene.h"
#include "support/HangGuard.h"
#include "support/ProcessChecks.h"

#include "core/branches/BranchesScanner.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace tallix {
namespace {

using namespace test;

// Two worktree rows and two branch rows, merged and pushed with their upstreams, each branch with a
// description, a key of its own and a key of two values: one batch takes them all, in one order
// (the larger worktree first). The repository lives beside its worktrees, or on a FUSE file system
// of its own (fuse).
class EndsWorld : public EndsScene {
  public:
    const QStringList worktreeBranches{QStringLiteral("w1"), QStringLiteral("w2")};
    WorldState before;

    explicit EndsWorld(std::unique_ptr<FuseFolder> fuse = {})
        : EndsScene(QStringLiteral("clear-all"), std::move(fuse)) {
        scene.makeClone();
        const QStringList branches =
            worktreeBranches + QStringList{QStringLiteral("b1"), QStringLiteral("b2")};
        for (const QString& branch : branches)
            scene.mergedBranch(branch);
        scene.checkout(QStringLiteral("w1"));
        commit(scene.app, {{QStringLiteral("docs/large.txt"), QByteArray(64 * 1024, 'x')}},
               QStringLiteral("More of w1"));
        scene.checkout(QStringLiteral("main"));
        git(scene.app, args({"merge", "-q", "--no-ff", "-m", "Merge w1 again", "w1"}));
        scene.push(QStringLiteral("main"));
        for (const QString& branch : branches) {
            scene.pushWithUpstream(branch);
            const QString section = QStringLiteral("branch.") + branch + u'.';
            git(scene.app, {QStringLiteral("config"), section + QStringLiteral("description"),
                            QStringLiteral("What ") + branch + QStringLiteral(" was for")});
            git(scene.app, {QStringLiteral("config"), section + QStringLiteral("agentSession"),
                            QStringLiteral("session-") + branch});
            for (const char* note : {"one", "two"})
                git(scene.app, {QStringLiteral("config"), QStringLiteral("--add"),
                                section + QStringLiteral("note"), QString::fromLatin1(note)});
        }
        for (const QString& branch : worktreeBranches)
            scene.addWorktree(scene.root + u'/' + branch, branch);
        compared = worktreeBranches;
        QDir().mkpath(scene.support);
        pack();
        before = state();
    }

    // The calls of a whole clearing, as a first run of it in this process traced them; the
    // clearing cleared every row, and a Restore of each brought everything back.
    const QList<ClearingCall>& traced() {
        if (!m_traced.isEmpty())
            return m_traced;
        reset();
        const Ended ended = runChild(std::nullopt);
        EXPECT_EQ(ended.status, QProcess::NormalExit) << ended.said;
        EXPECT_EQ(ended.code, 3) << ended.said;
        EXPECT_EQ(ended.said, "Deleted 4 items.\n");
        m_traced = calls();
        EXPECT_FALSE(m_traced.isEmpty());
        expectBroughtBack();
        return m_traced;
    }

    // The traced call of that kind whose key ends with these words, its occurrence'th.
    ClearingCall call(const char* kind, const char* endsWith, int occurrence) {
        for (const ClearingCall& call : traced())
            if (call.kind == QLatin1String(kind) && call.key.endsWith(QLatin1String(endsWith)) &&
                call.occurrence == occurrence)
                return call;
        ADD_FAILURE() << "no call " << kind << ' ' << endsWith << " #" << occurrence;
        return {};
    }

    // The next start (the launch's run, then a scan), then a Restore of every record it offers:
    // the world is as it was (or as expected says), and nothing is left of the clearing. started:
    // sees the start's scanner, before the Restores.
    void expectBroughtBack(const std::function<void(WorldState&)>& expected = {},
                           const std::function<void(BranchesScanner&)>& started = {}) {
        // What the launch's run does, which runs once per file in a process.
        const PendingRemovals pending(pendingFile);
        await(pending.settle(GitClient(QStringLiteral("/usr/bin/git"))));
        EXPECT_TRUE(await(pending.finish()).isEmpty());
        BranchesScanner scanner(scene.clearingEnvironment());
        scene.scan(scanner);
        if (started)
            started(scanner);
        for (const DeletionRecord& record : scanner.currentSnapshot().deletions) {
            EXPECT_FALSE(record.underWay) << record.displayName.toStdString();
            EXPECT_EQ(await(scanner.undo(record)), RestoreOutcome::restored())
                << record.displayName.toStdString();
        }
        WorldState wanted = before;
        if (expected)
            expected(wanted);
        const WorldState after = state();
        EXPECT_EQ(after.refs, wanted.refs);
        EXPECT_EQ(after.config, wanted.config);
        EXPECT_EQ(after.worktrees, wanted.worktrees);
        EXPECT_EQ(after.ownFiles, wanted.ownFiles);
        EXPECT_EQ(after.files, wanted.files);
        EXPECT_EQ(scene.logOnDisk().value_or(QList<DeletionRecord>()), QList<DeletionRecord>());
        EXPECT_EQ(locksIn(scene.repository), QStringList());
        EXPECT_TRUE(pending.entries().isEmpty());
        EXPECT_EQ(QDir(scene.root).entryList({FolderRemoval::asidePrefix + u'*'}, QDir::Dirs | QDir::Hidden),
                  QStringList());
    }

  private:
    QList<ClearingCall> m_traced;
};

// Built once per process.
EndsWorld* endsWorld = nullptr;

class ClearingEndsScene : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { endsWorld = new EndsWorld; }
    static void TearDownTestSuite() {
        delete endsWorld;
        endsWorld = nullptr;
    }
};

// The ends, dealt to slices (sliceOf).
constexpr int endSlices = 8;

class EveryEndTest : public ClearingEndsScene, public ::testing::WithParamInterface<int> {};

TEST_P(EveryEndTest, KilledBeforeOrAfterAnyCallEverythingComesBack) {
    EndsWorld& world = *endsWorld;
    const QList<ClearingCall> calls = world.traced();
    int ended = 0;
    for (const ClearingCall& call : calls) {
        for (const EndHow how : {EndHow::killBefore, EndHow::killAfter}) {
            const ClearingEnd end{call, how};
            if (sliceOf(end, endSlices) != GetParam())
                continue;
            SCOPED_TRACE(describeEnd(end));
            world.reset();
            const EndsWorld::Ended killed = world.runChild(end);
            ASSERT_EQ(killed.status, QProcess::CrashExit) << "not ended there: " << killed.said;
            ASSERT_EQ(killed.code, SIGKILL);
            world.expectBroughtBack();
            ++ended;
        }
    }
    std::cout << "Ended at " << ended << " of the clearing's " << calls.size() * 2 << " ends\n";
}

INSTANTIATE_TEST_SUITE_P(Ends, EveryEndTest, ::testing::Range(0, endSlices));

// The config lock's whole life where the repository is on a FUSE file system, as on a network
// mount: bindfs, whose attributes the kernel caches (a link count among them, stale once a second
// name of the file went), and one that makes no hard links, where git's own removal takes over.
// Killed before and after each of its calls (the draft linked in as the lock, or that link
// refused; the lock renamed over the config; git's removal), for a worktree row's branch and for
// the batch: the next start leaves git free to change the config, and a Restore of every record
// brings back every ref, tip, config key and worktree file. A user's lock is never taken for one.
struct FuseEnd {
    const char* name;
    QStringList options;
    const char* program; // none: bindfs
    int links;           // the draft's links in (made or refused) the clearing makes
    int renames;         // its renames over the config
    int gits;            // git's removals that take over
};

void PrintTo(const FuseEnd& end, std::ostream* out) {
    *out << end.name;
}

// One world per file system, built once per process.
std::map<std::string, EndsWorld*> fuseEndsWorlds;

// The ends of each file system, dealt to slices as EveryEndTest's are.
constexpr int fuseEndSlices = 2;

class FuseEndTest : public ::testing::TestWithParam<std::tuple<FuseEnd, int>> {
  protected:
    static void TearDownTestSuite() {
        for (const auto& [name, world] : fuseEndsWorlds)
            delete world;
        fuseEndsWorlds.clear();
    }
};

TEST_P(FuseEndTest, KilledAtEachCallOfTheConfigLockEverythingComesBack) {
    const auto& [c, slice] = GetParam();
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "FUSE is not available here (no /dev/fuse)";
    EndsWorld*& made = fuseEndsWorlds[c.name];
    if (!made) {
        auto fuse =
            std::make_unique<FuseFolder>(c.options, c.program ? QString::fromUtf8(c.program) : QString());
        ASSERT_EQ(fuse->skipped(), QString());
        made = new EndsWorld(std::move(fuse));
    }
    EndsWorld& world = *made;
    QList<ClearingCall> calls;
    for (const ClearingCall& call : world.traced())
        if ((call.kind == u"name" && (call.key.endsWith(QStringLiteral("/app/.git/config.lock")) ||
                                      call.key.endsWith(QStringLiteral("/app/.git/config")))) ||
            (call.kind == u"git" && call.key.contains(QStringLiteral(" --remove-section "))))
            calls.append(call);
    const auto count = [&calls](const char* kind, const char* endsWith) {
        return std::count_if(calls.cbegin(), calls.cend(), [&](const ClearingCall& call) {
            return call.kind == QLatin1String(kind) && call.key.endsWith(QLatin1String(endsWith));
        });
    };
    // Two worktree rows' branches, then the batch's.
    EXPECT_EQ(count("name", "/config.lock"), c.links);
    EXPECT_EQ(count("name", "/config"), c.renames);
    EXPECT_EQ(count("git", ""), c.gits);
    int ended = 0;
    for (const ClearingCall& call : calls) {
        for (const EndHow how : {EndHow::killBefore, EndHow::killAfter}) {
            const ClearingEnd end{call, how};
            if (sliceOf(end, fuseEndSlices) != slice)
                continue;
            ++ended;
            SCOPED_TRACE(describeEnd(end));
            world.reset();
            const EndsWorld::Ended killed = world.runChild(end);
            ASSERT_EQ(killed.status, QProcess::CrashExit) << "not ended there: " << killed.said;
            ASSERT_EQ(killed.code, SIGKILL);
            // git changes the config once the next start is over, as the user would.
            world.expectBroughtBack(
                [](WorldState& state) { state.config += QStringLiteral("user.probe=changed\n"); },
                [&world](BranchesScanner&) {
                    git(world.scene.app, args({"config", "user.probe", "changed"}));
                });
        }
    }
    // Where git takes over, an empty config lock a user's git left (killed as Tallix was) while
    // Tallix's git waited to run proves nothing: it stays, named in the record, until the user
    // removes it; the next look then finishes.
    std::cout << "Ended at " << ended << " of its config lock's " << calls.size() * 2 << " ends\n";
    const auto gits = std::find_if(calls.cbegin(), calls.cend(),
                                   [](const ClearingCall& call) { return call.kind == u"git"; });
    if (gits == calls.cend() || slice != fuseEndSlices - 1)
        return;
    SCOPED_TRACE("a user's empty lock after the kill");
    world.reset();
    const EndsWorld::Ended killed = world.runChild(ClearingEnd{*gits, EndHow::killBefore});
    ASSERT_EQ(killed.status, QProcess::CrashExit) << "not ended there: " << killed.said;
    const QString lock = world.scene.repository + QStringLiteral("/config.lock");
    writeFile(lock, "");
    world.expectBroughtBack({}, [&](BranchesScanner& scanner) {
        EXPECT_TRUE(QFileInfo::exists(lock));
        EXPECT_EQ(fileBytes(lock), QByteArray());
        const QList<DeletionRecord> log = world.scene.logOnDisk().value_or(QList<DeletionRecord>());
        EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(), [&](const DeletionRecord& record) {
            return record.step && record.step->lockPaths().contains(lock);
        }));
        ASSERT_TRUE(QFile::remove(lock));
        world.scene.scan(scanner);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FuseEndTest,
    ::testing::Combine(
        ::testing::Values(
            FuseEnd{"Bindfs", {}, nullptr, 3, 3, 0},
            FuseEnd{"WithoutHardLinks", {QStringLiteral("nolinks")}, TALLIX_PASSTHROUGH_FS, 3, 0, 4}),
        ::testing::Range(0, fuseEndSlices)),
    [](const ::testing::TestParamInfo<std::tuple<FuseEnd, int>>& info) {
        return std::string(std::get<0>(info.param).name) + std::to_string(std::get<1>(info.param));
    });

// A second Tallix clears the rows while the first, its record of the first row saved under way,
// waits right before it moves that row's folder aside, and then ends. The second's records say
// what went; the first's, settled at the next start, is not listed beside it, where its Restore
// would find the folder back at its place and stay in Recently Deleted for good.
TEST_F(ClearingEndsScene, ARowASecondTallixClearedIsRecordedOnce) {
    EndsWorld& world = *endsWorld;
    const ClearingEnd end{world.call("name", "/.tallix-removing-*", 1), EndHow::stopBefore};
    world.reset();
    QProcess first;
    world.startChild(first, end);
    const qint64 held = first.processId();
    ASSERT_TRUE(spinUntil([held] { return processState(held) == 'T'; }, hangGuardMs));
    // The second's own mark of its clearing begun.
    ASSERT_TRUE(QFile::remove(world.mark));
    const EndsWorld::Ended second = world.runChild(std::nullopt);
    EXPECT_EQ(second.said, "Deleted 4 items.\n");
    const QList<DeletionRecord> log = world.scene.logOnDisk().value_or(QList<DeletionRecord>());
    EXPECT_EQ(std::count_if(log.cbegin(), log.cend(),
                            [](const DeletionRecord& record) {
                                return record.branch == QLatin1String("w1") && record.underWay;
                            }),
              1);
    ::kill(pid_t(held), SIGKILL);
    const EndsWorld::Ended ended = world.waitFor(first);
    ASSERT_EQ(ended.status, QProcess::CrashExit);
    world.expectBroughtBack();
}

// An end at a named call, with what happens after it and what the log then holds.
struct NamedEnd {
    const char* name;
    const char* kind;     // of the call
    const char* endsWith; // its key
    int occurrence;
    EndHow how;
    QList<std::tuple<const char*, const char*, int, const char*>> gates; // a call and its lines
    std::function<void(const EndsWorld&)> meanwhile;                     // before the next start
    std::function<void(WorldState&)> expected;                           // changed from before
    std::function<void(const QList<DeletionRecord>&)> logAfter;          // as the end left it
};

void PrintTo(const NamedEnd& end, std::ostream* out) {
    *out << end.name;
}

const DeletionRecord* recordOf(const QList<DeletionRecord>& log, const char* branch) {
    for (const DeletionRecord& record : log)
        if (record.branch == QLatin1String(branch))
            return &record;
    return nullptr;
}

// A record the log holds as finished, with its branch's whole section.
void expectFinished(const QList<DeletionRecord>& log, const char* branch) {
    SCOPED_TRACE(branch);
    const DeletionRecord* record = recordOf(log, branch);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->underWay);
    EXPECT_TRUE(record->branchWasDeleted);
    EXPECT_EQ(record->settings.value_or(QList<BranchSetting>()).size(), 6);
}

void expectUnderWay(const QList<DeletionRecord>& log, const char* branch) {
    SCOPED_TRACE(branch);
    const DeletionRecord* record = recordOf(log, branch);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->underWay);
}

class NamedEndTest : public ClearingEndsScene, public ::testing::WithParamInterface<NamedEnd> {};

TEST_P(NamedEndTest, EverythingComesBack) {
    const NamedEnd& named = GetParam();
    EndsWorld& world = *endsWorld;
    const ClearingEnd end{world.call(named.kind, named.endsWith, named.occurrence), named.how};
    QList<EndsWorld::Gate> gates;
    for (const auto& [kind, endsWith, occurrence, lines] : named.gates)
        gates.append({world.call(kind, endsWith, occurrence), QString::fromUtf8(lines)});
    world.reset();
    const EndsWorld::Ended ended = world.runChild(end, gates);
    if (named.how == EndHow::killBefore || named.how == EndHow::killAfter) {
        ASSERT_EQ(ended.status, QProcess::CrashExit) << ended.said;
        ASSERT_EQ(ended.code, SIGKILL);
    } else {
        // Quit as the app quits: the clearing, still under way, cut short (its row's git then
        // dies with it), or, after the last call, over first.
        ASSERT_EQ(ended.status, QProcess::NormalExit) << ended.said;
        if (named.how == EndHow::quitDuring)
            ASSERT_EQ(ended.code, 0) << ended.said;
        else
            ASSERT_TRUE(ended.code == 0 || ended.code == 3) << ended.said;
    }
    if (named.logAfter)
        named.logAfter(world.scene.logOnDisk().value_or(QList<DeletionRecord>()));
    if (named.meanwhile)
        named.meanwhile(world);
    world.expectBroughtBack(named.expected);
}

const char* const refsUpdate = " update-ref --stdin";
const char* const configFile = "/app/.git/config";
// The second worktree row is begun before the first row's end (its save carries the first row's
// record saying its branch went): its folder goes once the first row's settings went, whose end
// then waits for a later write, which only the quit makes.
const std::tuple<const char*, const char*, int, const char*> secondFolderAfterFirstBranch = {
    "git", " worktree remove -- %root/w2", 1,
    "while grep -q '^\\[branch \"w1\"\\]' '%root/app/.git/config'; do sleep 0.01; done"};

INSTANTIATE_TEST_SUITE_P(
    Ends, NamedEndTest,
    ::testing::Values(
        NamedEnd{"QuitWhileTheNextRowsFolderGoes",
                 "git",
                 " worktree remove -- %root/w2",
                 1,
                 EndHow::quitDuring,
                 {secondFolderAfterFirstBranch},
                 {},
                 {},
                 [](const QList<DeletionRecord>& log) {
                     expectFinished(log, "w1");
                     expectUnderWay(log, "w2");
                 }},
        NamedEnd{"QuitWhileTheBatchsBranchesGo",
                 "git",
                 refsUpdate,
                 3,
                 EndHow::quitDuring,
                 {},
                 {},
                 {},
                 [](const QList<DeletionRecord>& log) {
                     expectFinished(log, "w1");
                     expectFinished(log, "w2");
                     expectUnderWay(log, "b1");
                     expectUnderWay(log, "b2");
                 }},
        NamedEnd{"QuitWhileAFolderGoes", "git", " worktree remove -- %root/w1", 1, EndHow::quitDuring},
        NamedEnd{"QuitAfterAWorktreeRowsSettingsWent", "name", configFile, 1, EndHow::quitAfter},
        NamedEnd{"QuitAfterTheBatchsSettingsWent", "name", configFile, 3, EndHow::quitAfter},
        // Killed holding its config lock, linked in once the config changed since Tallix read it
        // (a key set by the user right before the row's branch went): the lock holds what Tallix
        // wrote, which its note proves, and goes at the next start; the key stays.
        NamedEnd{"KilledHoldingItsLockOnAConfigChangedSinceItsRead",
                 "name",
                 "/app/.git/config.lock",
                 1,
                 EndHow::killAfter,
                 {{"git", refsUpdate, 1, "/usr/bin/git -C '%root/app' config user.probe changed"}},
                 {},
                 [](WorldState& state) { state.config += QStringLiteral("user.probe=changed\n"); }},
        // What the config holds of the section after the end, a key set again since, goes at the
        // next start beside what the record kept.
        NamedEnd{"KilledAfterTheSettingsWentThenAKeySetAgain",
                 "name",
                 configFile,
                 1,
                 EndHow::killAfter,
                 {},
                 [](const EndsWorld& world) {
                     git(world.scene.app, args({"config", "branch.w1.agentSession", "session-again"}));
                 },
                 [](WorldState& state) {
                     state.config.replace(QStringLiteral("branch.w1.agentsession=session-w1"),
                                          QStringLiteral("branch.w1.agentsession=session-again"));
                 }}),
    [](const ::testing::TestParamInfo<NamedEnd>& info) { return std::string(info.param.name); });

// Killed once a row's branch and its settings went, the branch then made again by an agent where
// its ref keeps no log (a bare repository's default): at its reviewed tip, or on a commit holding
// it. The next start says the branch was deleted, whatever its history, and its record keeps the
// whole section, which only it holds now. A Restore brings it back: onto the branch at its tip at
// once; where another branch has its name, once that one is out of the way.
struct MadeAgain {
    const char* name;
    int configChange; // the change of the config the clearing is killed right after
    std::vector<const char*> branches;
    bool onItsWork; // made at main, which merged the reviewed tip, else at that tip
};

void PrintTo(const MadeAgain& made, std::ostream* out) {
    *out << made.name;
}

class MadeAgainTest : public ClearingEndsScene, public ::testing::WithParamInterface<MadeAgain> {};

TEST_P(MadeAgainTest, TheRecordKeepsTheBranchsSettings) {
    const MadeAgain& made = GetParam();
    EndsWorld& world = *endsWorld;
    const QString& app = world.scene.app;
    const ClearingEnd end{world.call("name", configFile, made.configChange), EndHow::killAfter};
    world.reset();
    QHash<QString, QString> tips;
    for (const char* branch : made.branches)
        tips.insert(QString::fromLatin1(branch), headOf(app, QString::fromLatin1(branch)));
    const EndsWorld::Ended killed = world.runChild(end);
    ASSERT_EQ(killed.status, QProcess::CrashExit) << killed.said;
    for (auto it = tips.cbegin(); it != tips.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_FALSE(world.scene.hasBranch(it.key()));
        // Its settings went with it.
        ASSERT_FALSE(QString::fromUtf8(git(app, args({"config", "--local", "--list"})))
                         .contains(QStringLiteral("branch.") + it.key() + u'.'));
        git(app, {QStringLiteral("-c"), QStringLiteral("core.logAllRefUpdates=false"),
                  QStringLiteral("branch"), it.key(), made.onItsWork ? QStringLiteral("main") : it.value()});
        ASSERT_FALSE(
            QFileInfo::exists(world.scene.repository + QStringLiteral("/logs/refs/heads/") + it.key()));
    }
    world.expectBroughtBack({}, [&](BranchesScanner& scanner) {
        const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
        for (auto it = tips.cbegin(); it != tips.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const auto record =
                std::find_if(offered.cbegin(), offered.cend(),
                             [&](const DeletionRecord& one) { return one.branch == it.key(); });
            ASSERT_NE(record, offered.cend());
            EXPECT_TRUE(record->branchWasDeleted);
            EXPECT_EQ(record->tip, it.value());
            // Its section as the world before had it, key by key.
            const QString prefix = QStringLiteral("branch.") + it.key() + u'.';
            QStringList kept;
            for (const BranchSetting& setting : record->settings.value_or(QList<BranchSetting>()))
                kept.append(prefix + setting.key.toLower() + u'=' + setting.value.value_or(QString()));
            QStringList was;
            for (const QString& line : world.before.config.split(u'\n', Qt::SkipEmptyParts))
                if (line.startsWith(prefix))
                    was.append(line);
            kept.sort();
            was.sort();
            EXPECT_EQ(kept, was);
            if (!made.onItsWork)
                continue;
            // A branch row's Restore leaves the other branch of its name alone, and its record stays
            // with the section.
            if (!record->worktreePath) {
                EXPECT_EQ(await(scanner.undo(*record)).kind(), RestoreOutcome::Kind::failed);
                EXPECT_EQ(headOf(app, it.key()), headOf(app, QStringLiteral("main")));
                const QList<DeletionRecord> log = world.scene.logOnDisk().value_or(QList<DeletionRecord>());
                const auto still = std::find_if(log.cbegin(), log.cend(), [&](const DeletionRecord& one) {
                    return one.id == record->id;
                });
                ASSERT_NE(still, log.cend());
                EXPECT_EQ(still->settings, record->settings);
            }
            // The user moves it out of the way.
            git(app, {QStringLiteral("branch"), QStringLiteral("-D"), it.key()});
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Ends, MadeAgainTest,
                         ::testing::Values(MadeAgain{"AWorktreeRowsBranchAtItsTip", 1, {"w1"}, false},
                                           MadeAgain{"AWorktreeRowsBranchOnItsWork", 1, {"w1"}, true},
                                           MadeAgain{"TheBatchsBranchesAtTheirTips", 3, {"b1", "b2"}, false},
                                           MadeAgain{"TheBatchsBranchesOnTheirWork", 3, {"b1", "b2"}, true}),
                         [](const ::testing::TestParamInfo<MadeAgain>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tallix
