// How Tallix deletes branches, on real repositories: exactly the branches reviewed, each at the tip
// reviewed, and nothing a symbolic ref names; what changes around the transaction costs the
// branch it touches alone; only a branch git no longer lists counts as deleted, its record keeps
// its whole settings section, and its settings go only once it is gone.
#include "clearing/ClearingScene.h"
#include "clearing/RestoreScene.h"
#include "support/HangGuard.h"
#include "support/UnansweredLook.h"

#include "core/branches/BoardText.h"
#include "core/branches/BranchesBoard.h"
#include "core/git/WorkRules.h"
#include "core/git/clearing/LeftLocks.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/clearing/WorkRestorer.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix {
namespace {

using namespace test;

// git in folder, whatever it answers: its output, and "!" when it failed.
QString answer(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    process.closeWriteChannel();
    if (!process.waitForFinished(test::hangGuardMs))
        return QStringLiteral("hung");
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitCode() == 0 ? out : out + u'!';
}

struct RefsScene : ClearingScene {
    QString standIn = root + QStringLiteral("/bin/git");
    QString armed = root + QStringLiteral("/armed");

    // Every ref with its commit, upstream and what it names when symbolic; and the branches'
    // settings, by key (within a section, git's order of keys counts for nothing but a key's own
    // values).
    struct State {
        QString refs;
        QStringList settings;
        friend bool operator==(const State&, const State&) = default;
        friend void PrintTo(const State& state, std::ostream* out) {
            *out << state.refs.toStdString() << state.settings.join(u'|').toStdString();
        }
    };
    State state() const {
        QMap<QString, QStringList> byKey;
        // None set is git's failure too.
        QString listed = answer(app, args({"config", "--local", "-z", "--get-regexp", "^branch\\."}));
        listed.remove(QRegularExpression(QStringLiteral("!$")));
        for (const QString& entry : listed.split(QChar(0), Qt::SkipEmptyParts))
            byKey[entry.section(u'\n', 0, 0)].append(entry);
        State state{QString::fromUtf8(git(app, args({"for-each-ref", "--format=%(refname) %(objectname) "
                                                                     "%(upstream) %(symref)"}))),
                    {}};
        for (const QStringList& entries : std::as_const(byKey))
            state.settings += entries;
        return state;
    }
    // state without the branch and its settings.
    static State without(State state, const QString& branch, const QString& tip) {
        state.refs.remove(QStringLiteral("refs/heads/") + branch + u' ' + tip +
                          QStringLiteral(" refs/remotes/origin/") + branch + QStringLiteral(" \n"));
        state.settings.removeIf([&](const QString& entry) {
            return entry.startsWith(QStringLiteral("branch.") + branch + u'.');
        });
        return state;
    }
    QString sectionOf(const QString& branch) const {
        return answer(app,
                      {QStringLiteral("config"), QStringLiteral("--local"), QStringLiteral("--get-regexp"),
                       QStringLiteral("^branch\\.") + branch + QStringLiteral("\\.")});
    }
    // A merged branch pushed with its upstream, described, and pushed where to by a setting of its own.
    QString mergedWithSettings(const QString& branch) {
        const QString tip = mergedBranch(branch);
        pushWithUpstream(branch);
        git(app,
            {QStringLiteral("config"), QStringLiteral("branch.") + branch + QStringLiteral(".description"),
             QStringLiteral("Work on ") + branch + QStringLiteral("\nsecond line")});
        git(app,
            {QStringLiteral("config"), QStringLiteral("branch.") + branch + QStringLiteral(".pushRemote"),
             QStringLiteral("origin")});
        return tip;
    }
    // Every worktree's HEAD resolves to a commit.
    void expectEveryHeadResolves() const {
        for (const QString& line : worktrees().split(u'\n'))
            if (line.startsWith(QStringLiteral("worktree "))) {
                const QString folder = line.mid(9);
                EXPECT_FALSE(answer(folder, args({"rev-parse", "--verify", "HEAD"})).endsWith(u'!'))
                    << folder.toStdString();
            }
    }
    // A git that, the first time after armed is made that it is asked to run a command matching
    // when (a shell case pattern), runs action in the repository first; then, with afterwards, does
    // afterwards in place of its end, after the command where it runs. Its list of the tips (the
    // for-each-ref of the deletion's re-read) fails once <armed>.reads is made.
    GitClient gitDoing(const QString& when, const QString& action, const QString& afterwards = {},
                       bool runs = true) {
        QString run = QStringLiteral("exec /usr/bin/git \"$@\"");
        if (!afterwards.isEmpty())
            run = (runs ? QStringLiteral("/usr/bin/git \"$@\"; ") : QString()) + afterwards;
        writeFile(standIn,
                  QStringLiteral("#!/bin/sh\n"
                                 "case \" $* \" in *'%(objectname) %(refname)'*)\n"
                                 "  [ -e '%1.reads' ] && exit 1;;\nesac\n"
                                 "case \" $* \" in\n  %2)\n"
                                 "    if [ -e '%1' ]; then rm '%1'; (cd '%3' && %4) </dev/null; %5; fi\n"
                                 "    ;;\nesac\nexec /usr/bin/git \"$@\"\n")
                      .arg(armed, when, app, action, run)
                      .toUtf8());
        QFile::setPermissions(standIn, QFile::ReadOwner | QFile::ExeOwner);
        return GitClient(standIn);
    }

    // A clone with "done" merged, settings and all, and main pushed: done's tip.
    QString withDone() {
        makeClone();
        const QString tip = mergedWithSettings(QStringLiteral("done"));
        push(QStringLiteral("main"));
        return tip;
    }

    // The reviewed "done" cleared beside pressed: done goes, pressed stays.
    BranchesScanner::Clearing clearDoneBeside(BranchesScanner& scanner, const WorkItem& done,
                                              const WorkItem& pressed) {
        const BranchesScanner::Clearing clearing = clear(scanner, {done, pressed});
        await(scanner.removalsDone());
        EXPECT_EQ(clearing.outcomes.size(), 2);
        if (clearing.outcomes.size() == 2) {
            EXPECT_EQ(clearing.outcomes[0].kind(), DeletionOutcome::Kind::deleted)
                << clearing.outcomes[0].reason().toStdString();
            EXPECT_NE(clearing.outcomes[1].kind(), DeletionOutcome::Kind::deleted);
        }
        return clearing;
    }
};

// A branch under refs/heads/ that is a symbolic ref: not offered, its card naming its branch, and
// however it comes to be cleared (pressed as though offered, or handed to the deletion itself),
// nothing but the reviewed branch goes and every worktree's HEAD still resolves.
struct Alias {
    const char* name;
    const char* alias;
    const char* target;
    bool listed; // the scan lists it (a dangling one git passes over)
    void (*make)(RefsScene& scene);
};

void PrintTo(const Alias& alias, std::ostream* out) {
    *out << alias.name;
}

class SymbolicRefTest : public ::testing::TestWithParam<Alias> {};

TEST_P(SymbolicRefTest, IsNotOfferedAndNothingItNamesIsDeleted) {
    const Alias c = GetParam();
    const QString alias = QString::fromLatin1(c.alias);
    RefsScene scene;
    const QString doneTip = scene.withDone();
    c.make(scene);
    const RefsScene::State before = scene.state();
    const auto names = [&] {
        return answer(scene.app, {QStringLiteral("symbolic-ref"), QStringLiteral("refs/heads/") + alias});
    };
    const QString aliasNames = names();
    const QString aliasID = item(scene.repository, "branch", alias);
    const QString doneID = item(scene.repository, "branch", QStringLiteral("done"));

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    const BranchesBoard board = BranchesBoard::make(snapshot, {}, {}, scene.clock->now());
    ASSERT_TRUE(offered(board, doneID));
    EXPECT_FALSE(offered(board, aliasID));
    const WorkItem* shown = row(snapshot, aliasID);
    ASSERT_EQ(shown != nullptr, c.listed);
    // As an earlier scan would have offered it: its branch's tip, nothing of its own.
    WorkItem pressed = *row(snapshot, doneID);
    pressed.id = aliasID;
    pressed.branch = alias;
    pressed.tip = headOf(scene.app, QStringLiteral("main"));
    if (shown) {
        EXPECT_EQ(BoardText::reason(*shown).value_or(BoardText::Reason{}).text,
                  WorkRules::aliasRefusal(QString::fromLatin1(c.target)));
        EXPECT_EQ(shown->statusExplanation(), WorkRules::aliasRefusal(QString::fromLatin1(c.target)));
        pressed = *shown;
        pressed.facts.aliasOf.reset();
    }

    scene.clearDoneBeside(scanner, *row(snapshot, doneID), pressed);
    // Handed to the deletion itself, past every re-check.
    const WorkDeleter::BranchesDeletion handed = await(
        WorkDeleter::performBranches(*GitClient::find(), {pressed}, scene.repository, scene.clock->now()));
    ASSERT_EQ(handed.outcomes.size(), 1);
    EXPECT_EQ(handed.outcomes[0].kind(), DeletionOutcome::Kind::failed);
    EXPECT_EQ(handed.outcomes[0].reason(), WorkRules::aliasRefusal(QString::fromLatin1(c.target)));

    EXPECT_EQ(scene.state(), RefsScene::without(before, QStringLiteral("done"), doneTip));
    EXPECT_EQ(scene.sectionOf(QStringLiteral("done")), QStringLiteral("!"));
    scene.expectEveryHeadResolves();
    EXPECT_EQ(names(), aliasNames);

    // Its Restore brings back the branch and its settings as they were.
    const QList<DeletionRecord> records = scanner.currentSnapshot().deletions;
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(await(scanner.undo(records.first())), RestoreOutcome::restored());
    EXPECT_EQ(scene.state(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Aliases, SymbolicRefTest,
    ::testing::Values(
        Alias{"OfMain", "master", "main", true,
              [](RefsScene& scene) {
                  git(scene.app, args({"symbolic-ref", "refs/heads/master", "refs/heads/main"}));
              }},
        Alias{"OfABranchCheckedOutInALinkedWorktree", "old-work", "work", true,
              [](RefsScene& scene) {
                  scene.mergedBranch(QStringLiteral("work"));
                  scene.addWorktree(scene.root + QStringLiteral("/wt"), QStringLiteral("work"));
                  git(scene.app, args({"symbolic-ref", "refs/heads/old-work", "refs/heads/work"}));
                  // Another worktree on it through the alias.
                  git(scene.app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                                  QStringLiteral("--detach"), scene.root + QStringLiteral("/via")});
                  git(scene.root + QStringLiteral("/via"),
                      args({"symbolic-ref", "HEAD", "refs/heads/old-work"}));
              }},
        Alias{"AChainOfTwo", "trunk", "main", true,
              [](RefsScene& scene) {
                  git(scene.app, args({"symbolic-ref", "refs/heads/master", "refs/heads/main"}));
                  git(scene.app, args({"symbolic-ref", "refs/heads/trunk", "refs/heads/master"}));
              }},
        Alias{"Dangling", "old", "gone", false,
              [](RefsScene& scene) {
                  git(scene.app, args({"symbolic-ref", "refs/heads/old", "refs/heads/gone"}));
              }},
        // Kept as a link (core.preferSymlinkRefs), which for-each-ref passes over.
        Alias{"OfMainAsALink", "master", "main", true,
              [](RefsScene& scene) {
                  git(scene.app, args({"-c", "core.preferSymlinkRefs=true", "symbolic-ref",
                                       "refs/heads/master", "refs/heads/main"}));
              }},
        Alias{"ALinkToAnAliasInAFolder", "old/main", "main", true,
              [](RefsScene& scene) {
                  git(scene.app, args({"symbolic-ref", "refs/heads/master", "refs/heads/main"}));
                  git(scene.app, args({"-c", "core.preferSymlinkRefs=true", "symbolic-ref",
                                       "refs/heads/old/main", "refs/heads/master"}));
              }},
        Alias{"ADanglingLink", "old", "gone", false,
              [](RefsScene& scene) {
                  git(scene.app, args({"-c", "core.preferSymlinkRefs=true", "symbolic-ref", "refs/heads/old",
                                       "refs/heads/gone"}));
              }}),
    [](const ::testing::TestParamInfo<Alias>& info) { return std::string(info.param.name); });

// The main branch found by a name that is a symbolic ref (`main` kept as another name of
// `master`, a remote's HEAD or one of the names Tallix takes for main naming an alias), with the
// main checkout on another branch: the branch that name leads to is the main branch. Its row is
// the main copy, and pressed from a review that did not know it, the clearing deletes nothing
// of it and every ref still resolves.
struct BaseAlias {
    const char* name;
    const char* base; // the branch the base's name leads to
    bool inWorktree;  // checked out in a linked worktree
    void (*make)(RefsScene& scene);
};

void PrintTo(const BaseAlias& c, std::ostream* out) {
    *out << c.name;
}

// The main branch renamed to base, the main checkout moved to a branch of its own, and origin's
// main and HEAD gone, so only what make adds names the main branch.
void renameMain(RefsScene& scene, const char* base) {
    git(scene.app,
        {QStringLiteral("branch"), QStringLiteral("-m"), QStringLiteral("main"), QString::fromLatin1(base)});
    scene.checkout(QStringLiteral("other"), true);
    git(scene.app, args({"remote", "set-head", "origin", "-d"}));
    git(scene.app, args({"update-ref", "-d", "refs/remotes/origin/main"}));
}

class BaseAliasTest : public ::testing::TestWithParam<BaseAlias> {};

TEST_P(BaseAliasTest, TheBranchItNamesIsTheMainCopyAndStays) {
    const BaseAlias c = GetParam();
    const QString base = QString::fromLatin1(c.base);
    RefsScene scene;
    const QString doneTip = scene.withDone();
    c.make(scene);
    const QString worktree = scene.root + QStringLiteral("/wt");
    if (c.inWorktree)
        scene.addWorktree(worktree, base);
    const RefsScene::State before = scene.state();
    const QString baseID =
        c.inWorktree ? item(scene.repository, "worktree", worktree) : item(scene.repository, "branch", base);
    const QString doneID = item(scene.repository, "branch", QStringLiteral("done"));

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    const BranchesBoard board = BranchesBoard::make(snapshot, {}, {}, scene.clock->now());
    ASSERT_TRUE(offered(board, doneID));
    const WorkItem* shown = row(snapshot, baseID);
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(offered(board, baseID));
    EXPECT_EQ(shown->status(), WorkStatus::mainCopy);
    EXPECT_EQ(shown->statusExplanation(), QStringLiteral("This is the repository's main copy."));
    for (const WorkItem& other : snapshot.items)
        if (other.id != doneID)
            EXPECT_FALSE(offered(board, other.id)) << other.id.toStdString();

    // As a review that did not take it for the main branch would have offered it.
    WorkItem pressed = *shown;
    pressed.facts.isMainCopy = false;
    pressed.facts.changedFiles = 0;
    pressed.facts.untrackedFiles = 0;
    pressed.facts.ownCommits = 0;
    pressed.facts.commitsAtRisk = 0;
    ASSERT_TRUE(pressed.eligibility().isEligible()) << pressed.eligibility().reason().toStdString();
    const BranchesScanner::Clearing clearing =
        scene.clearDoneBeside(scanner, *row(snapshot, doneID), pressed);
    ASSERT_EQ(clearing.outcomes.size(), 2);
    EXPECT_EQ(clearing.outcomes[1].reason(), QStringLiteral("This is the main copy of the repository."));

    EXPECT_EQ(scene.state(), RefsScene::without(before, QStringLiteral("done"), doneTip));
    EXPECT_EQ(answer(scene.app, args({"fsck", "--no-progress"})).endsWith(u'!'), false);
    scene.expectEveryHeadResolves();
    if (c.inWorktree)
        EXPECT_TRUE(QFileInfo::exists(worktree + QStringLiteral("/a.txt")));
}

INSTANTIATE_TEST_SUITE_P(
    Aliases, BaseAliasTest,
    ::testing::Values(
        BaseAlias{"MainAnAliasOfMaster", "master", false,
                  [](RefsScene& scene) {
                      renameMain(scene, "master");
                      git(scene.app, args({"symbolic-ref", "refs/heads/main", "refs/heads/master"}));
                  }},
        BaseAlias{"TheRemotesHeadNamingAnAlias", "master", true,
                  [](RefsScene& scene) {
                      renameMain(scene, "master");
                      git(scene.app, args({"symbolic-ref", "refs/heads/trunk", "refs/heads/master"}));
                      git(scene.app, args({"update-ref", "refs/remotes/origin/trunk", "master"}));
                      git(scene.app,
                          args({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/trunk"}));
                  }},
        BaseAlias{"ANameTallixTakesForMainAnAlias", "trunk", false,
                  [](RefsScene& scene) {
                      renameMain(scene, "trunk");
                      git(scene.app, args({"symbolic-ref", "refs/heads/master", "refs/heads/trunk"}));
                  }},
        BaseAlias{"AChainOfTwo", "master", true,
                  [](RefsScene& scene) {
                      renameMain(scene, "master");
                      git(scene.app, args({"symbolic-ref", "refs/heads/middle", "refs/heads/master"}));
                      git(scene.app, args({"symbolic-ref", "refs/heads/main", "refs/heads/middle"}));
                  }},
        // Aliases kept as links (core.preferSymlinkRefs), which for-each-ref passes over.
        BaseAlias{"MainALinkToMaster", "master", true,
                  [](RefsScene& scene) {
                      renameMain(scene, "master");
                      git(scene.app, args({"-c", "core.preferSymlinkRefs=true", "symbolic-ref",
                                           "refs/heads/main", "refs/heads/master"}));
                  }},
        BaseAlias{"TheRemotesHeadNamingALink", "master", false,
                  [](RefsScene& scene) {
                      renameMain(scene, "master");
                      git(scene.app, args({"-c", "core.preferSymlinkRefs=true", "symbolic-ref",
                                           "refs/heads/trunk", "refs/heads/master"}));
                      git(scene.app, args({"update-ref", "refs/remotes/origin/trunk", "master"}));
                      git(scene.app,
                          args({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/trunk"}));
                  }},
        BaseAlias{"ALinkToALink", "master", true,
                  [](RefsScene& scene) {
                      renameMain(scene, "master");
                      git(scene.app, args({"-c", "core.preferSymlinkRefs=true", "symbolic-ref",
                                           "refs/heads/middle", "refs/heads/master"}));
                      git(scene.app, args({"-c", "core.preferSymlinkRefs=true", "symbolic-ref",
                                           "refs/heads/main", "refs/heads/middle"}));
                  }}),
    [](const ::testing::TestParamInfo<BaseAlias>& info) { return std::string(info.param.name); });

// Three merged branches, each pushed with its upstream and settings of its own, cleared together
// while a stand-in git changes the repository around the transaction or fails. Each branch ends
// as it should, and every ref, tip and settings section says so, before and after the next start
// and the Restores.
struct Around {
    const char* name;
    const char* when;       // the git run it happens at (a shell case pattern)
    const char* action;     // in the repository, before that run ($ROOT: the scene's folder)
    const char* afterwards; // in place of that run's end; nothing: it runs as it is
    bool runs;              // the run is made before afterwards
    bool readsFail;         // git's list of the tips fails from then on
    // b0 b1 b2: (d)eleted with its record, (s)tayed, (l)eft for the next start, or left for it
    // (u)ndeleted, which it finds so
    const char* ends;
    const char* b1Reason; // how b1's row begins, where it stayed or was left
    const char* b1Now;    // b1 at the end: "tip" (its own), "moved", "gone", "alias"
    const char* made;     // the ref the action makes, as listed ($B1: b1's tip), or nothing
};

void PrintTo(const Around& around, std::ostream* out) {
    *out << around.name;
}

class AroundTheTransactionTest : public ::testing::TestWithParam<Around> {};

TEST_P(AroundTheTransactionTest, EachBranchEndsAsGitLeftIt) {
    const Around c = GetParam();
    RefsScene scene;
    scene.makeClone();
    QStringList tips;
    QStringList ids;
    for (const char* name : {"b0", "b1", "b2"}) {
        tips.append(scene.mergedWithSettings(QString::fromLatin1(name)));
        ids.append(item(scene.repository, "branch", QString::fromLatin1(name)));
    }
    scene.push(QStringLiteral("main"));
    const RefsScene::State before = scene.state();
    QString action = QString::fromLatin1(c.action);
    action.replace(QStringLiteral("$ROOT"), scene.root);
    QString afterwards = QString::fromLatin1(c.afterwards ? c.afterwards : "");
    if (c.readsFail)
        afterwards = QStringLiteral("touch '%1.reads'; ").arg(scene.armed) + afterwards;
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git = scene.gitDoing(QString::fromLatin1(c.when), action, afterwards, c.runs);
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, ids);
    writeFile(scene.armed, "");

    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 3);
    EXPECT_FALSE(QFileInfo::exists(scene.armed));
    RefsScene::State expected = before;
    for (qsizetype i = 0; i < 3; ++i) {
        const QString branch = QStringLiteral("b%1").arg(i);
        const DeletionOutcome& outcome = clearing.outcomes[i];
        SCOPED_TRACE(branch.toStdString());
        switch (c.ends[i]) {
        case 'd':
            EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
            expected = RefsScene::without(expected, branch, tips[i]);
            break;
        case 's':
            EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
            EXPECT_FALSE(outcome.record());
            EXPECT_FALSE(outcome.isLeftForNextStart());
            break;
        case 'l':
            EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
            EXPECT_TRUE(outcome.isLeftForNextStart());
            // Gone, its settings left for the next start to remove.
            expected.refs.remove(QStringLiteral("refs/heads/") + branch + u' ' + tips[i] +
                                 QStringLiteral(" refs/remotes/origin/") + branch + QStringLiteral(" \n"));
            break;
        case 'u':
            EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
            EXPECT_TRUE(outcome.isLeftForNextStart());
            break;
        }
        if (i == 1 && c.b1Reason)
            EXPECT_TRUE(outcome.reason().startsWith(QString::fromLatin1(c.b1Reason)))
                << outcome.reason().toStdString();
    }
    const QString b1Line =
        QStringLiteral("refs/heads/b1 ") + tips[1] + QStringLiteral(" refs/remotes/origin/b1 \n");
    const QString b1Now = QString::fromLatin1(c.b1Now);
    if (b1Now == u"moved") {
        expected.refs.replace(b1Line, QStringLiteral("refs/heads/b1 ") +
                                          headOf(scene.app, QStringLiteral("main")) +
                                          QStringLiteral(" refs/remotes/origin/b1 \n"));
    }
    if (c.made) {
        QStringList lines = expected.refs.split(u'\n', Qt::SkipEmptyParts);
        lines.append(QString::fromLatin1(c.made).replace(QStringLiteral("$B1"), tips[1]));
        lines.sort();
        expected.refs = lines.join(u'\n') + u'\n';
    }
    EXPECT_EQ(scene.state(), expected);
    scene.expectEveryHeadResolves();

    // The next start settles what was left, as git says; each record then brings back its branch
    // with its settings.
    BranchesScanner next(scene.clearingEnvironment());
    scene.scan(next);
    for (qsizetype i = 0; i < 3; ++i)
        if (c.ends[i] == 'l')
            expected = RefsScene::without(expected, QStringLiteral("b%1").arg(i), tips[i]);
    EXPECT_EQ(scene.state(), expected);
    const QList<DeletionRecord> records = next.currentSnapshot().deletions;
    EXPECT_EQ(scene.logOnDisk(), records);
    EXPECT_EQ(records.size(),
              QString::fromLatin1(c.ends).count(u'd') + QString::fromLatin1(c.ends).count(u'l'));
    for (const DeletionRecord& record : records) {
        EXPECT_FALSE(record.underWay);
        EXPECT_EQ(await(next.undo(record)), RestoreOutcome::restored());
    }
    // As before, but for what the action changed.
    RefsScene::State restored = before;
    if (b1Now == u"moved" || c.made)
        restored.refs = scene.state().refs;
    EXPECT_EQ(scene.state(), restored);
}

INSTANTIATE_TEST_SUITE_P(
    Transactions, AroundTheTransactionTest,
    ::testing::Values(
        // A branch moves, and the transaction fails naming no ref: what moved stayed, as did the rest.
        Around{"ABranchMovesAndGitFailsNamingNone", "*' update-ref --stdin '*",
               "/usr/bin/git update-ref refs/heads/b1 main", "echo 'error: simulated' >&2; exit 1", false,
               false, "sss", "The branch changed, so it was left alone.", "moved", nullptr},
        // Git deletes them all, then fails: gone, each with its record, and their settings with them.
        Around{"GitDeletesThenFails", "*' update-ref --stdin '*", ":", "echo 'error: simulated' >&2; exit 1",
               true, false, "ddd", nullptr, "gone", nullptr},
        // ... and git's list fails after it: nobody can tell here. At the next start what moved is
        // at another tip, and its ref's log still holds the one reviewed: never deleted.
        Around{"ABranchMovesAndGitFailsNamingNoneAndItsListFails", "*' update-ref --stdin '*",
               "/usr/bin/git update-ref refs/heads/b1 main", "echo 'error: simulated' >&2; exit 1", false,
               true, "uuu", "Git couldn't delete the branch", "moved", nullptr},
        // ... and git's list fails too: nobody can tell here; the next start settles from git's answer.
        Around{"GitDeletesThenFailsAndItsListFails", "*' update-ref --stdin '*", ":",
               "echo 'error: simulated' >&2; exit 1", true, true, "lll", "Git couldn't delete the branch",
               "gone", nullptr},
        // A worktree checks b1 out right before the transaction: b1 is put back at once.
        Around{"AWorktreeChecksABranchOutRightBeforeTheTransaction", "*' update-ref --stdin '*",
               "/usr/bin/git worktree add -q $ROOT/other b1", nullptr, true, false, "dsd",
               "Tallix put it back right after deleting it. It's checked out in a worktree now.", "tip",
               nullptr},
        // One checks it out through an alias of it before the look: b1 stays.
        Around{
            "AWorktreeChecksABranchOutThroughAnAlias", "*' rev-list --parents --stdin --not '*",
            "/usr/bin/git symbolic-ref refs/heads/via refs/heads/b1 && /usr/bin/git worktree add -q --detach "
            "$ROOT/other && /usr/bin/git -C $ROOT/other symbolic-ref HEAD refs/heads/via",
            nullptr, true, false, "dsd", "It's checked out in a worktree now.", "tip",
            "refs/heads/via $B1  refs/heads/b1"},
        // b1 becomes an alias of another branch at its tip right before the transaction: the alias
        // alone goes.
        Around{"ABranchBecomesAnAliasRightBeforeTheTransaction", "*' update-ref --stdin '*",
               "/usr/bin/git branch keep b1 && /usr/bin/git symbolic-ref refs/heads/b1 refs/heads/keep",
               nullptr, true, false, "ddd", nullptr, "alias", "refs/heads/keep $B1  "}),
    [](const ::testing::TestParamInfo<Around>& info) { return std::string(info.param.name); });

// A record a clearing left under way whose branch is at another tip at the next start: gone only
// where it was made again since: its ref's log, whole from the branch's making, never held the
// reviewed tip (git deletes a ref's log with the ref), or, where no log can tell (none, or one
// that lost entries), the reviewed tip is not in its history. One that moved on stays, and a
// worktree row's record then says its branch stayed.
struct AnotherTip {
    const char* name;
    const char* change; // in the repository ($TIP: the branch's reviewed tip, $OTHER: main's, which
                        // merged it; $OTHER~1 does not hold it)
    bool deleted;       // the record says the branch was deleted
};

void PrintTo(const AnotherTip& c, std::ostream* out) {
    *out << c.name;
}

class SettledAtAnotherTipTest : public ::testing::TestWithParam<AnotherTip> {};

TEST_P(SettledAtAnotherTipTest, IsGoneOnlyWhereGitSaysItWasMadeAgain) {
    const AnotherTip c = GetParam();
    RefsScene scene;
    scene.makeClone();
    const QString tip = scene.mergedBranch(QStringLiteral("b"));
    QString change = QString::fromLatin1(c.change);
    change.replace(QStringLiteral("$TIP"), tip)
        .replace(QStringLiteral("$OTHER"), headOf(scene.app, QStringLiteral("main")));
    QProcess shell;
    shell.setWorkingDirectory(scene.app);
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), change});
    ASSERT_TRUE(shell.waitForFinished(test::hangGuardMs));
    ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    ASSERT_TRUE(scene.hasBranch(QStringLiteral("b")));

    DeletionRecord record;
    record.id = QUuid::createUuid();
    record.repositoryDirectory = scene.repository;
    record.repositoryName = QStringLiteral("app");
    record.displayName = QStringLiteral("b");
    record.branch = QStringLiteral("b");
    record.tip = tip;
    record.branchWasDeleted = true;
    record.underWay = true;
    record.deletedAt = scene.clock->now();
    const WorkDeleter::Settled many = await(WorkDeleter::settleMany(*GitClient::find(), {record}));
    ASSERT_EQ(many.settled.size(), 1);
    EXPECT_EQ(many.settled.first().has_value(), c.deleted);
    if (c.deleted && many.settled.first()) {
        EXPECT_FALSE(many.settled.first()->underWay);
        EXPECT_TRUE(many.settled.first()->branchWasDeleted);
    }
    // A worktree row's, its worktree gone: its folder's record stays, saying what became of it.
    DeletionRecord worktree = record;
    worktree.id = QUuid::createUuid();
    worktree.worktreePath = scene.root + QStringLiteral("/wt");
    const std::optional<DeletionRecord> settled = await(WorkDeleter::settle(*GitClient::find(), worktree));
    ASSERT_TRUE(settled);
    EXPECT_FALSE(settled->underWay);
    EXPECT_EQ(settled->worktreePath, worktree.worktreePath);
    EXPECT_EQ(settled->branchWasDeleted, c.deleted);
}

INSTANTIATE_TEST_SUITE_P(
    Tips, SettledAtAnotherTipTest,
    ::testing::Values(
        AnotherTip{"MovedOn", "git update-ref refs/heads/b $OTHER", false},
        AnotherTip{"DeletedAndMadeAgain", "git update-ref -d refs/heads/b && git branch b $OTHER", true},
        AnotherTip{
            "DeletedMadeAgainAndMovedOn",
            "git update-ref -d refs/heads/b && git branch b $OTHER~1 && git update-ref refs/heads/b $OTHER",
            true},
        // Its log's entry of the reviewed tip expired: the next one starts there.
        AnotherTip{"MovedOnLongAgo",
                   "git update-ref refs/heads/b $OTHER && tail -n 1 .git/logs/refs/heads/b > log && "
                   "mv log .git/logs/refs/heads/b",
                   false},
        // No log (core.logAllRefUpdates off, as in a bare repository), or one whose start is gone:
        // its history tells.
        AnotherTip{"MovedOnWithoutALog", "git update-ref refs/heads/b $OTHER && rm .git/logs/refs/heads/b",
                   false},
        AnotherTip{"MadeAgainWithoutALog",
                   "git update-ref -d refs/heads/b && git -c core.logAllRefUpdates=false branch b $OTHER~1",
                   true},
        // Made again where the reviewed work is in its history: it may have moved on.
        AnotherTip{"MadeAgainOnItsWorkWithoutALog",
                   "git update-ref -d refs/heads/b && git -c core.logAllRefUpdates=false branch b $OTHER",
                   false},
        AnotherTip{"ALogWhoseStartIsGone",
                   "git update-ref refs/heads/b $OTHER~1 && git update-ref refs/heads/b $OTHER && "
                   "tail -n 1 .git/logs/refs/heads/b > log && mv log .git/logs/refs/heads/b",
                   false},
        // Moved back to before the reviewed work: the record keeps the tip no branch holds.
        AnotherTip{"MovedBackAndItsLogsStartIsGone",
                   "git update-ref refs/heads/b $OTHER && git update-ref refs/heads/b $OTHER~1 && "
                   "tail -n 1 .git/logs/refs/heads/b > log && mv log .git/logs/refs/heads/b",
                   true},
        // A log that lost its last entries keeps the branch's making, yet proves no new making.
        AnotherTip{"ALogCutToItsMaking",
                   "git update-ref refs/heads/b $OTHER && head -n 1 .git/logs/refs/heads/b > log && "
                   "mv log .git/logs/refs/heads/b",
                   false},
        AnotherTip{"ALogWhoseLastEntriesWereDeleted",
                   "git update-ref refs/heads/b $OTHER && git reflog delete refs/heads/b@{0} && "
                   "git reflog delete refs/heads/b@{0}",
                   false},
        AnotherTip{"ALogCutMidLine",
                   "git update-ref refs/heads/b $OTHER && { head -n 1 .git/logs/refs/heads/b; sed -n 2p "
                   ".git/logs/refs/heads/b | head -c 60; } > log && mv log .git/logs/refs/heads/b",
                   false},
        AnotherTip{"ALogMissingEntriesBetween",
                   "next=$(git commit-tree -p $OTHER -m next $OTHER^{tree}) && "
                   "git update-ref refs/heads/b $OTHER && git update-ref refs/heads/b $next && "
                   "git reflog delete refs/heads/b@{1} && git reflog delete refs/heads/b@{1}",
                   false}),
    [](const ::testing::TestParamInfo<AnotherTip>& info) { return std::string(info.param.name); });

// Each look of a batch's deletion into the repository's git folder gets no answer in turn (the
// locks and the config before the records, what holds the branches before the transaction and
// right after it, the config's one change): before the transaction every row stays untouched; after
// it none is said done: the rows are left under way, or their settings left, for the next start,
// which settles each as git says.
TEST(BatchLooksTest, ALookThatGetsNoAnswerLeavesEveryRowUntouchedOrForTheNextStart) {
    struct Case {
        const char* name;
        int unanswered;
        const char* ends; // (s)tayed, (l)eft under way, (d)eleted with its settings left
    };
    for (const Case& c : {Case{"Prepared", 1, "ss"}, Case{"HoldsBefore", 2, "ss"},
                          Case{"HoldsAfter", 3, "ll"}, Case{"TheConfigsChange", 4, "dd"}}) {
        SCOPED_TRACE(c.name);
        RefsScene scene;
        scene.makeClone();
        QStringList ids;
        for (const char* name : {"b0", "b1"}) {
            scene.mergedWithSettings(QString::fromLatin1(name));
            ids.append(item(scene.repository, "branch", QString::fromLatin1(name)));
        }
        scene.push(QStringLiteral("main"));
        const RefsScene::State before = scene.state();
        BranchesScanner scanner(scene.clearingEnvironment());
        scene.scan(scanner);
        const QList<WorkItem> reviewed = scene.review(scanner, ids);
        const RepositoryReader::LookAside look = tallix::test::UnansweredLook{c.unanswered}.look();
        QList<DeletionRecord> saved;
        const WorkDeleter::BranchesDeletion deletion = await(WorkDeleter::performBranches(
            *GitClient::find(), reviewed, scene.repository, scene.clock->now(),
            [&saved](QList<DeletionRecord> records) -> QCoro::Task<std::optional<QString>> {
                saved += records;
                co_return std::nullopt;
            },
            look));
        ASSERT_EQ(deletion.outcomes.size(), 2);
        for (qsizetype i = 0; i < 2; ++i) {
            const DeletionOutcome& outcome = deletion.outcomes[i];
            EXPECT_EQ(outcome.kind(),
                      c.ends[i] == 'd' ? DeletionOutcome::Kind::deleted : DeletionOutcome::Kind::failed);
            EXPECT_EQ(outcome.isLeftForNextStart(), c.ends[i] == 'l');
            if (c.ends[i] != 'd')
                EXPECT_EQ(outcome.reason(), WorkRules::diskRefusal());
            else
                EXPECT_TRUE(outcome.record()->settingsLeft);
        }
        if (c.ends[0] == 's') {
            EXPECT_EQ(scene.state(), before);
            continue;
        }
        EXPECT_FALSE(scene.hasBranch(QStringLiteral("b0")));
        EXPECT_FALSE(scene.hasBranch(QStringLiteral("b1")));
        EXPECT_EQ(deletion.leftInFlight.size(), c.ends[0] == 'l' ? 2 : 0);
        // The next start, from the log as the clearing left it.
        QList<DeletionRecord> log;
        for (qsizetype i = 0; i < 2; ++i)
            log.append(c.ends[i] == 'l' ? saved[i] : *deletion.outcomes[i].record());
        const WorkDeleter::Settled settled = await(WorkDeleter::settleMany(
            *GitClient::find(), log,
            [](QList<std::pair<DeletionRecord, DeletionRecord>>) -> QCoro::Task<bool> { co_return true; }));
        for (const std::optional<DeletionRecord>& record : settled.settled) {
            ASSERT_TRUE(record);
            EXPECT_FALSE(record->underWay);
            EXPECT_FALSE(record->settingsLeft);
            EXPECT_EQ(await(WorkRestorer::undo(*GitClient::find(), *record)), RestoreOutcome::restored());
        }
        EXPECT_EQ(scene.state(), before);
    }
}

// The settings of a batch's branches go in one change of the config that leaves every other byte
// as git's own branch deletion would, an empty section and the old form of a section
// (`[branch.Name]`) taken too; where the config holds what Tallix doesn't read as git does (an
// include) or is another user's, which Tallix can't write as git does, git removes them branch by
// branch; where a user's git holds the config's lock, they stay for the next start, said on each
// row. Either way each record keeps what went of its branch's section.
struct SettingsCase {
    const char* name;
    bool include;              // the config includes another file
    bool anothersConfig;       // the config is another user's and group's (a shared repository's)
    bool lockMeanwhile;        // a user's git holds config.lock from the transaction on
    int removals;              // git's runs of `config --remove-section` (-1: not counted)
    bool worktreeRows = false; // the branches of the empty and the old-form sections go with worktrees
};

void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.name;
}

class BranchSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

// Gives folder and all it holds to user and group.
void giveAll(const QString& folder, uid_t user, gid_t group) {
    ASSERT_EQ(::lchown(QFile::encodeName(folder).constData(), user, group), 0);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ASSERT_EQ(::lchown(QFile::encodeName(it.next()).constData(), user, group), 0);
}

TEST_P(BranchSettingsTest, GoAsGitsOwnBranchDeletionTakesThemEachRecordKeepingWhatWent) {
    const SettingsCase c = GetParam();
    if (c.anothersConfig && ::geteuid() != 0)
        GTEST_SKIP() << "only root can give the config to another user";
    RefsScene scene;
    scene.makeClone();
    QStringList ids;
    for (const char* name : {"b0", "b1", "b2"}) {
        scene.mergedWithSettings(QString::fromLatin1(name));
        ids.append(item(scene.repository, "branch", QString::fromLatin1(name)));
    }
    // An empty section, and the old form of a name in capitals, which git's own deletion takes.
    for (const char* name : {"bare", "Mixed"}) {
        const QString branch = QString::fromLatin1(name);
        scene.mergedBranch(branch);
        const QString folder = scene.root + QStringLiteral("/wt-") + branch;
        if (c.worktreeRows)
            scene.addWorktree(folder, branch);
        ids.append(c.worktreeRows ? item(scene.repository, "worktree", folder)
                                  : item(scene.repository, "branch", branch));
    }
    scene.push(QStringLiteral("main"));
    // A comment and a section of another branch's, which stay as they are.
    git(scene.app, args({"config", "branch.keep.note", "mine"}));
    const QString configPath = scene.repository + QStringLiteral("/config");
    QFile config(configPath);
    ASSERT_TRUE(config.open(QIODevice::Append));
    config.write("[branch \"bare\"]\n[branch.Mixed]\n\tremote = origin\n\tdescription = old form\n# mine\n");
    if (c.include)
        config.write("[include]\n\tpath = extra\n");
    config.close();
    const QByteArray before = fileBytes(configPath);
    // What git's own removal leaves, in a copy.
    const QString copy = scene.root + QStringLiteral("/copy");
    git(scene.root, {QStringLiteral("clone"), QStringLiteral("-q"), scene.app, copy});
    QFile::remove(copy + QStringLiteral("/.git/config"));
    QFile::copy(configPath, copy + QStringLiteral("/.git/config"));
    for (const char* name : {"b0", "b1", "b2", "bare", "Mixed"})
        git(copy, {QStringLiteral("config"), QStringLiteral("--remove-section"),
                   QStringLiteral("branch.") + QString::fromLatin1(name)});
    const QByteArray expected = fileBytes(copy + QStringLiteral("/.git/config"));

    BranchesScanner scanner(scene.clearingEnvironment(true));
    scene.scan(scanner);
    const QList<WorkItem> reviewed = scene.review(scanner, ids);
    scene.counting.reset();
    // The rows in one batch, its records kept here.
    QList<DeletionRecord> saved;
    const auto batch = [&](const GitClient& git) {
        return await(WorkDeleter::performBranches(
                         git, reviewed, scene.repository, scene.clock->now(),
                         [&saved](QList<DeletionRecord> records) -> QCoro::Task<std::optional<QString>> {
                             saved += records;
                             co_return std::nullopt;
                         }))
            .outcomes;
    };
    QList<DeletionOutcome> outcomes;
    if (c.lockMeanwhile) {
        writeFile(scene.armed, "");
        outcomes = batch(scene.gitDoing(QStringLiteral("*' update-ref --stdin '*"),
                                        QStringLiteral("touch .git/config.lock")));
    } else if (c.anothersConfig) {
        giveAll(scene.root, 65534, 65534);
        const QByteArray file = QFile::encodeName(configPath);
        ASSERT_EQ(::chown(file.constData(), 65533, 65533), 0);
        ASSERT_EQ(::chmod(file.constData(), 0664), 0);
        {
            // The process as the other user, its gits too; its saved ids root's, to come back.
            ASSERT_EQ(::setresgid(65534, 65534, 0), 0);
            ASSERT_EQ(::setresuid(65534, 65534, 0), 0);
            const auto asRoot = qScopeGuard([] {
                EXPECT_EQ(::setresuid(0, 0, 0), 0);
                EXPECT_EQ(::setresgid(0, 0, 0), 0);
                ::prctl(PR_SET_DUMPABLE, 1);
            });
            outcomes = batch(scene.counting.client);
        }
        // Git wrote it as the user's, as its own removal does.
        struct stat info{};
        ASSERT_EQ(::lstat(file.constData(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u);
        giveAll(scene.root, 0, 0);
    } else {
        outcomes = scene.clear(scanner, reviewed).outcomes;
    }
    // The folders cleared are deleted in the background: done before the scanner goes.
    await(scanner.removalsDone());

    const QMap<QString, qsizetype> entries{{QStringLiteral("b0"), 4},
                                           {QStringLiteral("b1"), 4},
                                           {QStringLiteral("b2"), 4},
                                           {QStringLiteral("bare"), 0},
                                           {QStringLiteral("Mixed"), 2}};
    ASSERT_EQ(outcomes.size(), entries.size());
    for (const DeletionOutcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.name().toStdString() + ": " + outcome.reason().toStdString());
        ASSERT_TRUE(outcome.record() && outcome.record()->settings);
        EXPECT_TRUE(outcome.record()->branchWasDeleted);
        EXPECT_EQ(outcome.record()->settings->size(), entries.value(outcome.name(), -1));
        if (c.lockMeanwhile) {
            EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
            EXPECT_EQ(
                outcome.reason(),
                QStringLiteral("The branch was deleted, but its settings stay in the config for now. ") +
                    LeftLocks::busy(scene.repository + QStringLiteral("/config.lock")));
            EXPECT_TRUE(outcome.record()->settingsLeft);
        } else {
            EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
            EXPECT_FALSE(outcome.record()->settingsLeft);
        }
    }
    if (c.lockMeanwhile) {
        // Once the user's git let go, the next start takes them.
        EXPECT_EQ(fileBytes(configPath), before);
        ASSERT_TRUE(QFile::remove(configPath + QStringLiteral(".lock")));
        QList<DeletionRecord> log;
        for (const DeletionOutcome& outcome : outcomes)
            log.append(*outcome.record());
        const WorkDeleter::Settled settled = await(WorkDeleter::settleMany(
            *GitClient::find(), log,
            [](QList<std::pair<DeletionRecord, DeletionRecord>>) -> QCoro::Task<bool> { co_return true; }));
        for (const std::optional<DeletionRecord>& record : settled.settled) {
            ASSERT_TRUE(record);
            EXPECT_FALSE(record->settingsLeft);
        }
    }
    EXPECT_EQ(fileBytes(configPath), expected);
    if (c.removals >= 0)
        EXPECT_EQ(scene.runsOf(QStringLiteral("config --local --remove-section")), c.removals);
    // Tallix reads what they had from the file itself, git's list of them not needed.
    if (!c.lockMeanwhile)
        EXPECT_EQ(scene.runsOf(QStringLiteral("config --local -z --get-regexp")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BranchSettingsTest,
    ::testing::Values(SettingsCase{"InOneChange", false, false, false, 0},
                      SettingsCase{"ByGitWhereTheConfigIncludesAnother", true, false, false, 5},
                      SettingsCase{"ByGitWhereTheConfigIsAnothers", false, true, false, 5},
                      SettingsCase{"ForTheNextStartWhereAUsersGitHoldsTheLock", false, false, true, -1},
                      SettingsCase{"WithTheirWorktrees", false, false, false, 0, true}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// A setting the user writes into a branch's section while its row goes (a worktree row's between
// its first read and its branch's deletion, a batch's right before its transaction) goes with the
// section or stays: the record keeps the section as it went, and its Restore brings it back.
struct WrittenMeanwhile {
    const char* name;
    bool worktree;    // a worktree row, else a batch's branch row
    bool include;     // the config includes another file: git removes the section
    const char* when; // the git run the user's setting is written at
};

void PrintTo(const WrittenMeanwhile& c, std::ostream* out) {
    *out << c.name;
}

class RecordedSectionTest : public ::testing::TestWithParam<WrittenMeanwhile> {};

TEST_P(RecordedSectionTest, IsWhatWentOfIt) {
    const WrittenMeanwhile c = GetParam();
    RefsScene scene;
    scene.withDone();
    const QString folder = scene.root + QStringLiteral("/wt");
    if (c.worktree)
        scene.addWorktree(folder, QStringLiteral("done"));
    if (c.include) {
        QFile config(scene.repository + QStringLiteral("/config"));
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write("[include]\n\tpath = extra\n");
    }
    BranchesScanner::Environment environment = scene.clearingEnvironment();
    environment.git = scene.gitDoing(QString::fromLatin1(c.when),
                                     QStringLiteral("/usr/bin/git config branch.done.note mine"));
    BranchesScanner scanner(environment);
    scene.scan(scanner);
    const QList<WorkItem> reviewed =
        scene.review(scanner, {c.worktree ? item(scene.repository, "worktree", folder)
                                          : item(scene.repository, "branch", "done")});
    writeFile(scene.armed, "");
    const BranchesScanner::Clearing clearing = scene.clear(scanner, reviewed);
    ASSERT_EQ(clearing.outcomes.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(scene.armed));
    ASSERT_TRUE(clearing.outcomes.first().record()) << clearing.outcomes.first().reason().toStdString();

    // The next start takes what was left.
    BranchesScanner next(scene.clearingEnvironment());
    scene.scan(next);
    ASSERT_EQ(next.currentSnapshot().deletions.size(), 1);
    const DeletionRecord record = next.currentSnapshot().deletions.first();
    ASSERT_TRUE(record.settings);
    EXPECT_TRUE(record.settings->contains(BranchSetting{QStringLiteral("note"), QStringLiteral("mine")}));
    EXPECT_FALSE(record.settingsLeft);
    EXPECT_EQ(scene.sectionOf(QStringLiteral("done")), QStringLiteral("!"));
    EXPECT_EQ(await(next.undo(record)), RestoreOutcome::restored());
    EXPECT_EQ(answer(scene.app, args({"config", "branch.done.note"})), QStringLiteral("mine\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, RecordedSectionTest,
    ::testing::Values(WrittenMeanwhile{"AWorktreeRowsByTallix", true, false, "*' worktree remove '*"},
                      WrittenMeanwhile{"AWorktreeRowsByGit", true, true, "*' worktree remove '*"},
                      WrittenMeanwhile{"ABatchsByTallix", false, false, "*' update-ref --stdin '*"},
                      WrittenMeanwhile{"ABatchsByGit", false, true, "*' update-ref --stdin '*"}),
    [](const ::testing::TestParamInfo<WrittenMeanwhile>& info) { return std::string(info.param.name); });

// A branch's Restore brings back its whole settings section where the branch lacks a key (every
// value of a key, a key with no value as it was), and makes nothing through a symbolic ref: where
// its name is one now, nothing is restored.
TEST(BranchRestoreTest, SetsWhatTheBranchLacksAndNothingThroughAnAlias) {
    RefsScene scene;
    scene.makeClone();
    const QString tip = scene.mergedWithSettings(QStringLiteral("done"));
    scene.keysOfItsOwn(QStringLiteral("done"));
    // A second value of the upstream's own key.
    git(scene.app, args({"config", "--add", "branch.done.merge", "refs/heads/other"}));
    scene.push(QStringLiteral("main"));
    const RefsScene::State before = scene.state();
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    ASSERT_EQ(
        scene
            .clear(scanner, scene.review(scanner, {item(scene.repository, "branch", QStringLiteral("done"))}))
            .outcomes.first()
            .kind(),
        DeletionOutcome::Kind::deleted);
    const DeletionRecord record = scanner.currentSnapshot().deletions.value(0);
    ASSERT_TRUE(record.settings);
    EXPECT_EQ(record.settings->size(), 8);
    EXPECT_EQ(scene.sectionOf(QStringLiteral("done")), QStringLiteral("!"));

    // Its name is another's now, dangling or not: nothing is made through it.
    for (const char* target : {"refs/heads/nowhere", "refs/heads/main"}) {
        SCOPED_TRACE(target);
        git(scene.app,
            {QStringLiteral("symbolic-ref"), QStringLiteral("refs/heads/done"), QString::fromLatin1(target)});
        const RefsScene::State aliased = scene.state();
        const RestoreOutcome refused = await(WorkRestorer::undo(*GitClient::find(), record));
        EXPECT_EQ(refused.kind(), RestoreOutcome::Kind::failed);
        EXPECT_TRUE(refused.sentence().startsWith(QStringLiteral("done is another name for ")))
            << refused.sentence().toStdString();
        EXPECT_EQ(scene.state(), aliased);
        EXPECT_EQ(answer(scene.app, args({"rev-parse", "--verify", "--quiet", "refs/heads/nowhere"})),
                  QStringLiteral("!"));
        git(scene.app, args({"update-ref", "-d", "--no-deref", "refs/heads/done"}));
    }

    // Made again by the user, with a description of their own: it stays, and the rest comes back.
    git(scene.app, {QStringLiteral("branch"), QStringLiteral("done"), tip});
    git(scene.app, args({"config", "branch.done.description", "mine"}));
    EXPECT_EQ(await(scanner.undo(record)), RestoreOutcome::restored());
    EXPECT_EQ(answer(scene.app, args({"config", "--get-all", "branch.done.description"})),
              QStringLiteral("mine\n"));
    EXPECT_EQ(answer(scene.app, args({"config", "--get-all", "branch.done.note"})),
              QStringLiteral("one\ntwo\n"));
    RefsScene::State mine = before;
    for (QString& entry : mine.settings)
        if (entry.startsWith(QStringLiteral("branch.done.description\n")))
            entry = QStringLiteral("branch.done.description\nmine");
    EXPECT_EQ(scene.state(), mine);
}

} // namespace
} // namespace tallix
