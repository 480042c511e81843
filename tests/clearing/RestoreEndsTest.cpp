// A Restore ended at every git it runs and at every file it writes, for every kind of record a
// clearing leaves: a batch of branches, restored in one run; a worktree whose branch went; one
// whose branch stayed, then was moved to an orphan, an older or a later commit, or deleted; one
// whose deleted branch's name another branch took; a detached one; one with settings of its own.
// After the next start and a Restore of what is left, every ref and tip, every config key, what
// git keeps per worktree and every worktree's files are as a Restore with no end leaves them, each
// record restored once, every row listed again and nothing locked with a Restore's mark.
#include "clearing/ClearingScene.h"
#include "clearing/EndsScene.h"
#include "clearing/RestoreScene.h"
#include "clearing/WorktreeOwnSettings.h"

#include "core/branches/BranchesBoard.h"
#include "core/branches/BranchesScanner.h"
#include "core/git/RepositoryLocator.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tallix {
namespace {

using namespace test;

// A branch's upstream and a section of its own: a description, a key of two values and a key set
// with no value, which git itself never writes.
void withSection(ClearingScene& scene, const QString& branch) {
    scene.pushWithUpstream(branch);
    git(scene.app,
        {QStringLiteral("config"), QStringLiteral("branch.") + branch + QStringLiteral(".description"),
         QStringLiteral("What ") + branch + QStringLiteral(" was for")});
    scene.keysOfItsOwn(branch);
}

// A merged branch with a worktree of its own at the scene's root/name.
void worktreeOf(ClearingScene& scene, const QString& name) {
    scene.mergedBranch(name);
    scene.addWorktree(scene.root + u'/' + name, name);
}

// How git lists the worktree at path once it is back at commit, with no branch or on branch.
QString listedAt(QString worktrees, const QString& path, const QString& commit, const QString& branch = {}) {
    QStringList blocks = worktrees.split(QStringLiteral("\n\n"));
    for (QString& block : blocks) {
        if (!block.startsWith(QStringLiteral("worktree ") + path + u'\n'))
            continue;
        QStringList lines = block.split(u'\n');
        for (QString& line : lines) {
            if (line.startsWith(QStringLiteral("HEAD ")))
                line = QStringLiteral("HEAD ") + commit;
            else if (line.startsWith(QStringLiteral("branch ")) || line == QStringLiteral("detached"))
                line = branch.isEmpty() ? QStringLiteral("detached")
                                        : QStringLiteral("branch refs/heads/") + branch;
        }
        block = lines.join(u'\n');
    }
    return blocks.join(QStringLiteral("\n\n"));
}

struct RecordKind {
    const char* name;
    // The rows to clear, made in the clone before its main is pushed: the folders compared.
    QStringList (*rows)(ClearingScene& scene);
    // The clearing finds a lock in its branch's way once the folder went: the record keeps the
    // branch.
    bool branchKept = false;
    // What the user does between the clearing and the Restore.
    void (*meanwhile)(ClearingScene& scene) = nullptr;
    // The worktree at root/name comes back at its recorded tip with no branch, or on the branch
    // at the commit it holds now (movedOn); refs and config are as the user left them.
    const char* detached = nullptr;
    const char* movedOn = nullptr;
    // The deleted branch's record stays in Recently Deleted until its name is free.
    bool branchStays = false;
    // Cases its ends are dealt to, so that none runs much longer than the others.
    int slices = 1;
};

// A worktree of a branch with its upstream and a section of its own.
QStringList worktreeWithSection(ClearingScene& scene) {
    worktreeOf(scene, QStringLiteral("w"));
    withSection(scene, QStringLiteral("w"));
    return {QStringLiteral("w")};
}

// A worktree of a branch with its upstream, which its clearing keeps.
QStringList keptWorktree(ClearingScene& scene) {
    worktreeOf(scene, QStringLiteral("k"));
    scene.pushWithUpstream(QStringLiteral("k"));
    return {QStringLiteral("k")};
}

// The kept branch moved to another commit.
void keptAt(ClearingScene& scene, const char* commitOf, std::initializer_list<const char*> making) {
    const QString commit = making.size() > 0 ? QString::fromUtf8(git(scene.app, args(making))).trimmed()
                                             : QLatin1String(commitOf);
    git(scene.app, {QStringLiteral("branch"), QStringLiteral("-f"), QStringLiteral("k"), commit});
}

const RecordKind kinds[] = {
    {.name = "ABatchOfBranches",
     .rows =
         [](ClearingScene& scene) {
             for (const QString& branch : {QStringLiteral("b1"), QStringLiteral("b2")}) {
                 scene.mergedBranch(branch);
                 withSection(scene, branch);
             }
             return QStringList();
         },
     .slices = 2},
    {.name = "AWorktreeAndItsBranch", .rows = worktreeWithSection, .slices = 2},
    {.name = "AWorktreeThatKeptItsBranch", .rows = keptWorktree, .branchKept = true},
    {.name = "ItsKeptBranchAtAnOrphan",
     .rows = keptWorktree,
     .branchKept = true,
     // On git's empty tree, which every repository has.
     .meanwhile =
         [](ClearingScene& scene) {
             keptAt(scene, nullptr,
                    {"commit-tree", "-m", "orphan", "4b825dc642cb6eb9a060e54bf8d69288fbee4904"});
         },
     .detached = "k"},
    {.name = "ItsKeptBranchAtAnOlderCommit",
     .rows = keptWorktree,
     .branchKept = true,
     .meanwhile = [](ClearingScene& scene) { keptAt(scene, "k~1", {}); },
     .detached = "k"},
    {.name = "ItsKeptBranchAtALaterCommit",
     .rows = keptWorktree,
     .branchKept = true,
     .meanwhile =
         [](ClearingScene& scene) {
             keptAt(scene, nullptr, {"commit-tree", "-p", "k", "-m", "later", "k^{tree}"});
         },
     .movedOn = "k"},
    {.name = "ItsKeptBranchGone",
     .rows = keptWorktree,
     .branchKept = true,
     .meanwhile = [](ClearingScene& scene) { git(scene.app, args({"branch", "-D", "k"})); },
     .detached = "k"},
    {.name = "ItsDeletedBranchsNameTaken",
     .rows = worktreeWithSection,
     .meanwhile = [](ClearingScene& scene) { git(scene.app, args({"branch", "w", "main"})); },
     .detached = "w",
     .branchStays = true},
    {.name = "ADetachedWorktree",
     .rows =
         [](ClearingScene& scene) {
             worktreeOf(scene, QStringLiteral("d"));
             git(scene.root + QStringLiteral("/d"), args({"checkout", "-q", "--detach"}));
             git(scene.app, args({"branch", "-D", "d"}));
             return QStringList{QStringLiteral("d")};
         }},
    {.name = "AWorktreeWithSettingsOfItsOwn",
     .rows =
         [](ClearingScene& scene) {
             worktreeOf(scene, QStringLiteral("done"));
             scene.pushWithUpstream(QStringLiteral("done"));
             giveOwnSettings(scene.root + QStringLiteral("/done"));
             return QStringList{QStringLiteral("done")};
         },
     .slices = 2},
};

// One case: a kind, and the slice of its ends it takes.
struct RestoreCase {
    const RecordKind* kind;
    int slice;
};

void PrintTo(const RestoreCase& c, std::ostream* out) {
    *out << c.kind->name;
    if (c.kind->slices > 1)
        *out << ", slice " << c.slice + 1 << " of " << c.kind->slices;
}

std::vector<RestoreCase> restoreCases() {
    std::vector<RestoreCase> cases;
    for (const RecordKind& kind : kinds)
        for (int slice = 0; slice < kind.slices; ++slice)
            cases.push_back({&kind, slice});
    return cases;
}

// The kind's rows cleared, and what the user did since: the world its Restore starts from.
class RestoreWorld : public EndsScene {
  public:
    const RecordKind& kind;
    WorldState before;    // the clearing's
    WorldState meanwhile; // the Restore's
    QList<DeletionRecord> cleared;
    // What a Restore of every record brings back, and what the log then holds.
    WorldState wanted;
    QList<DeletionRecord> staying;

    explicit RestoreWorld(const RecordKind& kind) : EndsScene(QStringLiteral("restore-run")), kind(kind) {
        scene.makeClone();
        compared = kind.rows(scene);
        scene.push(QStringLiteral("main"));
        QDir().mkpath(scene.support);
        before = state();
        clear();
        if (kind.meanwhile)
            kind.meanwhile(scene);
        meanwhile = state();
        pack();
        wanted = before;
        if (kind.detached || kind.movedOn || kind.branchStays) {
            wanted.refs = meanwhile.refs;
            wanted.config = meanwhile.config;
        }
        for (const DeletionRecord& record : std::as_const(cleared)) {
            const QString path = record.worktreePath.value_or(QString());
            if (kind.detached && path == scene.root + u'/' + QLatin1String(kind.detached))
                wanted.worktrees = listedAt(wanted.worktrees, path, *record.tip);
            if (kind.movedOn && path == scene.root + u'/' + QLatin1String(kind.movedOn))
                wanted.worktrees =
                    listedAt(wanted.worktrees, path, headOf(scene.app, *record.branch), *record.branch);
            if (kind.branchStays)
                staying.append(branchPartOf(record));
        }
    }

    // A Restore of every record in one run, ended at end (none: the whole run). The next start
    // finishes any it cut short, a Restore of what is left brings the rest back, and the world is
    // as wanted.
    void expectRestoredAfter(const std::optional<ClearingEnd>& end) {
        reset();
        const Ended ended = runChild(end);
        if (end) {
            ASSERT_EQ(ended.status, QProcess::CrashExit) << "not ended there: " << ended.said;
            ASSERT_EQ(ended.code, SIGKILL);
        } else {
            ASSERT_EQ(ended.status, QProcess::NormalExit) << ended.said;
            ASSERT_EQ(ended.code, 0) << ended.said;
        }
        // The next start's settling, as at a login that opens no window.
        BranchesScanner start(scene.clearingEnvironment());
        await(start.settleRecords());
        // What the start offers: each record once, as cleared or as the Restore left it, none of
        // them restoring.
        const QList<DeletionRecord> left = start.currentSnapshot().deletions;
        QSet<QUuid> ids;
        QSet<QUuid> clearedIds;
        for (const DeletionRecord& record : std::as_const(cleared))
            clearedIds.insert(record.id);
        for (const DeletionRecord& record : left) {
            SCOPED_TRACE(record.displayName.toStdString());
            EXPECT_TRUE(clearedIds.contains(record.id));
            EXPECT_FALSE(ids.contains(record.id));
            ids.insert(record.id);
            EXPECT_FALSE(record.restoring) << record.unfinishedBecause.value_or(QString()).toStdString();
            EXPECT_FALSE(record.underWay);
        }
        EXPECT_EQ(scene.logOnDisk().value_or(QList<DeletionRecord>()).size(), left.size());
        for (const DeletionRecord& record : left) {
            if (std::find(staying.cbegin(), staying.cend(), record) != staying.cend())
                continue;
            const RestoreOutcome outcome = await(start.undo(record));
            EXPECT_TRUE(outcome.isDone())
                << record.displayName.toStdString() << ": " << outcome.sentence().toStdString();
        }
        expectWorld(wanted);
        EXPECT_EQ(scene.logOnDisk().value_or(QList<DeletionRecord>()), staying);
        // Every row listed again, in a lane.
        scene.scan(start);
        const BranchesSnapshot snapshot = start.currentSnapshot();
        for (const DeletionRecord& record : std::as_const(cleared)) {
            SCOPED_TRACE(record.displayName.toStdString());
            if (!record.worktreePath) {
                EXPECT_FALSE(laneRowsOf(snapshot, *record.branch).isEmpty());
                continue;
            }
            const QString place = RepositoryLocator::normalized(*record.worktreePath);
            EXPECT_TRUE(std::any_of(snapshot.items.begin(), snapshot.items.end(), [&](const WorkItem& item) {
                return item.worktreePath && RepositoryLocator::normalized(*item.worktreePath) == place &&
                       BranchesBoard::lane(item);
            }));
        }
        EXPECT_EQ(snapshot.deletions, staying);
        // Once its name is free, the deleted branch comes back with its whole section.
        for (const DeletionRecord& record : std::as_const(staying)) {
            git(scene.app, {QStringLiteral("branch"), QStringLiteral("-D"), *record.branch});
            EXPECT_EQ(await(start.undo(record)), RestoreOutcome::restored());
        }
        if (!staying.isEmpty()) {
            WorldState whole = wanted;
            whole.refs = before.refs;
            whole.config = before.config;
            expectWorld(whole);
            EXPECT_EQ(scene.logOnDisk().value_or(QList<DeletionRecord>()), QList<DeletionRecord>());
        }
    }

  private:
    // Every row but the main checkout's, cleared in one batch.
    void clear() {
        BranchesScanner::Environment environment = scene.clearingEnvironment();
        const QString armed = scene.root + QStringLiteral("/armed");
        if (kind.branchKept) {
            writeFile(armed, "");
            environment.git = GitClient(
                scene.gitDoing({{QStringLiteral("*' worktree remove '*"), armed,
                                 QStringLiteral("touch '%1/refs/heads/k.lock'").arg(scene.repository)}},
                               true));
        }
        BranchesScanner clearing(environment);
        scene.scan(clearing);
        QList<WorkItem> rows;
        for (const WorkItem& item : clearing.currentSnapshot().items)
            if (!item.facts.isMainCopy)
                rows.append(item);
        ASSERT_FALSE(rows.isEmpty());
        const BranchesScanner::Clearing done = scene.clear(clearing, rows);
        await(clearing.removalsDone());
        ASSERT_EQ(done.outcomes.size(), rows.size());
        if (kind.branchKept) {
            ASSERT_FALSE(QFileInfo::exists(armed));
            ASSERT_TRUE(QFile::remove(scene.repository + QStringLiteral("/refs/heads/k.lock")));
        }
        cleared = scene.logOnDisk().value_or(QList<DeletionRecord>());
        ASSERT_EQ(cleared.size(), rows.size());
        for (const DeletionRecord& record : std::as_const(cleared)) {
            ASSERT_FALSE(record.underWay);
            ASSERT_EQ(record.branchWasDeleted, !kind.branchKept && record.branch.has_value());
            ASSERT_EQ(record.worktreePath.has_value(), !compared.isEmpty());
        }
        for (const QString& folder : std::as_const(compared))
            ASSERT_FALSE(QFileInfo::exists(scene.root + u'/' + folder));
    }

    void expectWorld(const WorldState& world) const {
        const WorldState now = state();
        EXPECT_EQ(now.refs, world.refs);
        EXPECT_EQ(now.config, world.config);
        EXPECT_EQ(now.worktrees, world.worktrees);
        EXPECT_EQ(now.ownFiles, world.ownFiles);
        EXPECT_EQ(now.files, world.files);
        EXPECT_EQ(locksIn(scene.repository), QStringList());
    }
};

class RestoreEndsTest : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreEndsTest, EndedBeforeOrAfterAnyCallEverythingComesBack) {
    const RecordKind& kind = *GetParam().kind;
    RestoreWorld world(kind);
    if (::testing::Test::HasFatalFailure())
        return;
    {
        SCOPED_TRACE("not ended");
        world.expectRestoredAfter(std::nullopt);
    }
    const QList<ClearingCall> calls = world.calls();
    ASSERT_FALSE(calls.isEmpty());
    int ended = 0;
    for (const ClearingCall& call : calls) {
        for (const EndHow how : {EndHow::killBefore, EndHow::killAfter}) {
            const ClearingEnd end{call, how};
            if (sliceOf(end, kind.slices) != GetParam().slice)
                continue;
            SCOPED_TRACE(describeEnd(end));
            world.expectRestoredAfter(end);
            if (::testing::Test::HasFatalFailure())
                return;
            ++ended;
        }
    }
    std::cout << "Ended at " << ended << " of the Restore's " << calls.size() * 2 << " ends\n";
}

INSTANTIATE_TEST_SUITE_P(Ends, RestoreEndsTest, ::testing::ValuesIn(restoreCases()),
                         [](const ::testing::TestParamInfo<RestoreCase>& info) {
                             return std::string(info.param.kind->name) +
                                    (info.param.kind->slices > 1
                                         ? "Slice" + std::to_string(info.param.slice + 1)
                                         : std::string());
                         });

} // namespace
} // namespace tallix
