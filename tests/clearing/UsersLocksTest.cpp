// Locks in a repository after a Restore or a clearing cut short, which the next start removes
// only where the killed step's note proves them its git's: every lock a real git killed holding
// it goes, and so the repository works again; a live git's transaction of the user's, a lock the
// user made after the kill inside the step's window, and a link to a user's file stay byte for
// byte, and the Restore says which lock is in its way and what to do.
#include "clearing/RestoreScene.h"
#include "clearing/WorktreeOwnSettings.h"

#include "core/branches/BoardText.h"
#include "core/git/clearing/LeftLocks.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include <unistd.h>

namespace tallix {
namespace {

using namespace test;

// The user's git holding a ref transaction open: `git update-ref --stdin` in a session of its
// own, working in folder (the main worktree, or elsewhere with options or variables naming it),
// prepared (its locks taken) and waiting for its commit or abort.
class OpenTransaction {
  public:
    OpenTransaction(const QString& folder, const QByteArray& updates, const QStringList& options = {},
                    const QStringList& environment = {}, const QString& program = QStringLiteral("git")) {
        m_git.setWorkingDirectory(folder);
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : environment)
            variables.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        m_git.setProcessEnvironment(variables);
        m_git.setChildProcessModifier([] { ::setsid(); });
        m_git.start(program, options + QStringList{QStringLiteral("update-ref"), QStringLiteral("--stdin")});
        m_git.write("start\n" + updates + "prepare\n");
        m_prepared = spinUntil([this] {
                         m_said += m_git.readAllStandardOutput();
                         return m_said.contains("prepare: ok\n") || m_git.state() == QProcess::NotRunning;
                     }) &&
                     m_said.contains("prepare: ok\n");
    }
    ~OpenTransaction() {
        if (m_git.state() != QProcess::NotRunning) {
            m_git.kill();
            m_git.waitForFinished();
        }
    }
    bool prepared() const { return m_prepared; }
    // "commit" or "abort": whether git did it.
    bool end(const QByteArray& how) {
        m_git.write(how + '\n');
        m_git.closeWriteChannel();
        if (!m_git.waitForFinished(hangGuardMs))
            return false;
        m_said += m_git.readAllStandardOutput();
        return m_git.exitCode() == 0 && m_said.contains(how + ": ok\n");
    }

  private:
    QProcess m_git;
    QByteArray m_said;
    bool m_prepared = false;
};

// git's program as run by name under scene's folder: a link to it, or a copy of it; git itself
// where name is git's.
QString gitNamed(const QString& root, const char* name, bool copied) {
    if (qstrcmp(name, "git") == 0)
        return QStringLiteral("git");
    const QString program =
        root + (copied ? QStringLiteral("/copies/") : QStringLiteral("/links/")) + QLatin1String(name);
    EXPECT_TRUE(QDir().mkpath(QFileInfo(program).path()));
    EXPECT_TRUE(copied ? QFile::copy(QStringLiteral("/usr/bin/git"), program)
                       : QFile::link(QStringLiteral("/usr/bin/git"), program));
    return program;
}

// A stand-in git that ends the program running it right before a git run.
QByteArray killedBefore(const char* command) {
    return QByteArray("#!/bin/sh\ncase \" $* \" in\n  ") + command +
           ")\n    kill -KILL \"$PPID\"; exit 1\n    ;;\nesac\nexec /usr/bin/git \"$@\"\n";
}

// How the user's lock is made: holding these bytes, or a hard or symbolic link to a file of
// theirs holding them; or by the user's own git killed right after it took it (the lock empty).
enum class Made { file, hardLink, symbolicLink, killedGit };

void make(Made how, const QString& lock, const QString& theirs, const QByteArray& bytes) {
    if (how == Made::killedGit) {
        QProcess killed;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TALLIX_GIT_KILL));
        environment.insert(QStringLiteral("GIT_KILL_AT"), u'/' + QFileInfo(lock).fileName());
        environment.insert(QStringLiteral("GIT_KILL_WHEN"), QStringLiteral("after"));
        killed.setProcessEnvironment(environment);
        killed.start(QStringLiteral("git"),
                     {QStringLiteral("--git-dir=") + QFileInfo(lock).path(), QStringLiteral("config"),
                      QStringLiteral("user.note"), QString::fromUtf8(bytes)});
        ASSERT_TRUE(killed.waitForFinished(hangGuardMs));
        ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit) << killed.readAllStandardError().toStdString();
        ASSERT_TRUE(QFileInfo::exists(lock));
        ASSERT_EQ(fileBytes(lock), QByteArray());
        return;
    }
    if (how == Made::file) {
        writeFile(lock, bytes);
        return;
    }
    writeFile(theirs, bytes);
    const QByteArray to = QFile::encodeName(lock);
    ASSERT_EQ(how == Made::hardLink ? ::link(QFile::encodeName(theirs).constData(), to.constData())
                                    : ::symlink(QFile::encodeName(theirs).constData(), to.constData()),
              0);
}

class LocksScene : public RestoreScene {
  protected:
    QString theirs = scene.root + QStringLiteral("/notes.txt");

    // What the user's lock is, link and file: all of it stays as it is.
    QString lockState(const QString& lock) const {
        const QFileInfo info(lock);
        return QString::number(info.exists() || info.isSymLink()) + u'|' + info.symLinkTarget() + u'|' +
               QString::fromUtf8(fileBytes(lock)) + u'|' + QString::fromUtf8(fileBytes(theirs));
    }
};

// A Restore's step killed before its git ran; then the user's lock at a lock that step's git may
// take, made inside its window.
struct RestoreLock {
    const char* name;
    bool ownSettings;
    const char* killedAt; // the git run the restore is killed before
    const char* lock;     // in the repository's git folder
    Made made;
    bool tip;           // the lock holds the branch's tip, as that step's git would write it
    const char* before; // what the restore says before Tallix's words on the lock
};

void PrintTo(const RestoreLock& c, std::ostream* out) {
    *out << c.name;
}

class RestoreLockTest : public LocksScene, public ::testing::WithParamInterface<RestoreLock> {};

TEST_P(RestoreLockTest, TheUsersLockStaysAndIsSaid) {
    const RestoreLock c = GetParam();
    const auto [refsBefore, worktreesBefore] = clearedWorktree([&] {
        if (c.ownSettings)
            giveOwnSettings(folder);
    });
    const QString tip = scene.logOnDisk()->first().tip.value_or(QString());
    runChildUntilKilled(standIn(killedBefore(c.killedAt)), QStringLiteral("restore"));
    const QString lock = scene.repository + QLatin1String(c.lock);
    make(c.made, lock, theirs, c.tip ? tip.toLatin1() + '\n' : QByteArray("the user's\n"));
    const QString state = lockState(lock);

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(lockState(lock), state);
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().unfinishedBecause, QLatin1String(c.before) + LeftLocks::busy(lock));

    // Once the user's lock is gone, the Restore the row offers brings everything back.
    ASSERT_TRUE(QFile::remove(lock));
    EXPECT_EQ(await(scanner.undo(offered.first())), RestoreOutcome::restored());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, RestoreLockTest,
    ::testing::Values(RestoreLock{"TheirRefLock", false, "*' update-ref --no-deref '*",
                                  "/refs/heads/done.lock", Made::file, false, ""},
                      RestoreLock{"AHardLinkAsTheRefLock", false, "*' update-ref --no-deref '*",
                                  "/refs/heads/done.lock", Made::hardLink, true, ""},
                      RestoreLock{"ASymbolicLinkAsTheRefLock", false, "*' update-ref --no-deref '*",
                                  "/refs/heads/done.lock", Made::symbolicLink, true, ""},
                      RestoreLock{"TheirConfigLock", false, "*' --set-upstream-to='*", "/config.lock",
                                  Made::file, false, "The branch and its folder are back. "},
                      RestoreLock{"TheirHeadLockInTheRestoredFolder", true, "*' symbolic-ref HEAD '*",
                                  "/worktrees/wt/HEAD.lock", Made::file, false, "The branch is back. "}),
    [](const ::testing::TestParamInfo<RestoreLock>& info) { return std::string(info.param.name); });

// Where the user's git works, and how it names the repository: in its main worktree, or from
// a folder outside it with options.
struct LiveTransaction {
    const char* name;
    const char* folder; // where it starts, named as its options are
    // Its options before its command: %app the main worktree, %appName its name, %git its git
    // folder, %root the scene's folder, %name its name and %parent the folder holding it.
    QStringList options;
    QStringList environment;     // git's variables it is given, named so too
    const char* program = "git"; // run by this name (a link to git where it isn't git)
    bool copied = false;         // a copy of git, as a tool that bundles git keeps, not a link
    const char* link = nullptr;  // a link to the main worktree made first at %root/<link>, named so too
};

void PrintTo(const LiveTransaction& c, std::ostream* out) {
    *out << c.name;
}

class LiveTransactionTest : public LocksScene, public ::testing::WithParamInterface<LiveTransaction> {
  protected:
    LiveTransactionTest() { scene.nameRepository(QStringLiteral("app-") + QFileInfo(scene.root).fileName()); }
};

// Killed before its git made the branch again, the restore finds the user's git holding the
// branch's ref lock in a transaction, as that git would have written it: it stays, the user's
// transaction then commits, and a Restore once it is done finishes.
TEST_P(LiveTransactionTest, AUsersOpenTransactionKeepsItsLockAndCommits) {
    const LiveTransaction c = GetParam();
    const auto [refsBefore, worktreesBefore] = clearedWorktree();
    const QString tip = scene.logOnDisk()->first().tip.value_or(QString());
    runChildUntilKilled(standIn(killedBefore("*' update-ref --no-deref '*")), QStringLiteral("restore"));
    const auto named = [&](const QStringList& given) {
        QStringList named;
        for (QString word : given)
            named.append(word.replace(QStringLiteral("%appName"), QFileInfo(scene.app).fileName())
                             .replace(QStringLiteral("%app"), scene.app)
                             .replace(QStringLiteral("%git"), scene.repository)
                             .replace(QStringLiteral("%root"), scene.root)
                             .replace(QStringLiteral("%name"), QFileInfo(scene.root).fileName())
                             .replace(QStringLiteral("%parent"), QFileInfo(scene.root).path()));
        return named;
    };
    const QString start = named({QString::fromLatin1(c.folder)}).first();
    ASSERT_TRUE(QDir().mkpath(start + QStringLiteral("/sub")));
    if (c.link)
        ASSERT_TRUE(QFile::link(scene.app, scene.root + u'/' + named({QLatin1String(c.link)}).first()));
    const QString program = gitNamed(scene.root, c.program, c.copied);
    OpenTransaction theirs(start,
                           "update refs/heads/done " + tip.toLatin1() + ' ' + QByteArray(40, '0') + '\n',
                           named(c.options), named(c.environment), program);
    ASSERT_TRUE(theirs.prepared());
    const QString lock = scene.repository + QStringLiteral("/refs/heads/done.lock");
    ASSERT_EQ(fileBytes(lock), tip.toLatin1() + '\n');

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(fileBytes(lock), tip.toLatin1() + '\n');
    const QList<DeletionRecord> offered = scanner.currentSnapshot().deletions;
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(
        offered.first().unfinishedBecause,
        QStringLiteral("Git is at work in this repository (%1), so Tallix left %2 as it is. Once Git is "
                       "done, try again.")
            .arg(QLatin1String(c.program), lock));
    ASSERT_TRUE(theirs.end("commit"));
    EXPECT_EQ(headOf(scene.app, QStringLiteral("done")), tip);

    EXPECT_EQ(await(scanner.undo(offered.first())), RestoreOutcome::restored());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
}

INSTANTIATE_TEST_SUITE_P(
    Gits, LiveTransactionTest,
    ::testing::Values(
        LiveTransaction{"InTheMainWorktree", "%app", {}},
        LiveTransaction{
            "GivenItsGitFolderFromOutside", "%root/elsewhere", {QStringLiteral("--git-dir=%git")}},
        LiveTransaction{"GivenItsFoldersApartFromOutside",
                        "%root/elsewhere",
                        {QStringLiteral("--git-dir"), QStringLiteral("%git"), QStringLiteral("--work-tree"),
                         QStringLiteral("%app")}},
        LiveTransaction{"GivenItsGitFolderRelativeToWhereItWent",
                        "%root/elsewhere",
                        {QStringLiteral("-C"), QStringLiteral("%parent"), QStringLiteral("-C"),
                         QStringLiteral("%name"), QStringLiteral("--git-dir=%appName/.git")}},
        // Started in a folder of another repository of the user's.
        LiveTransaction{"GivenItsGitFolderRelativeToWhereItStarted",
                        "%root/other/sub",
                        {QStringLiteral("--git-dir=../../%appName/.git")}},
        LiveTransaction{"GivenItsGitFolderRelativeToWhereRelativeOptionsWent",
                        "%root/elsewhere/sub",
                        {QStringLiteral("-C"), QStringLiteral(".."), QStringLiteral("-C"),
                         QStringLiteral(".."), QStringLiteral("--git-dir=%appName/.git")}},
        // git goes on into the work tree it started inside of.
        LiveTransaction{"GivenItsFoldersRelativeToWhereItStartedBelowItsWorkTree",
                        "%root/elsewhere/sub",
                        {QStringLiteral("--git-dir=../../%appName/.git"), QStringLiteral("--work-tree=..")}},
        LiveTransaction{"GivenGitDirRelativeToWhereItStarted",
                        "%root/other/sub",
                        {},
                        {QStringLiteral("GIT_DIR=../../%appName/.git")}},
        // git takes its relative git folder from where it started, then goes on into the work tree
        // it started inside of, named whichever way.
        LiveTransaction{
            "GivenGitDirRelativeBelowAnAbsoluteWorkTree",
            "%root/elsewhere/sub",
            {},
            {QStringLiteral("GIT_DIR=../../%appName/.git"), QStringLiteral("GIT_WORK_TREE=%root/elsewhere")}},
        LiveTransaction{
            "GivenItsFoldersRelativeBelowAWorkTreeNamedUpAndBack",
            "%root/elsewhere/sub",
            {QStringLiteral("--git-dir=../../%appName/.git"), QStringLiteral("--work-tree=../../elsewhere")}},
        LiveTransaction{"GivenItsGitFolderRelativeToWhereARelativeOptionLedBelowAnAbsoluteWorkTree",
                        "%root/elsewhere",
                        {QStringLiteral("-C"), QStringLiteral("sub"),
                         QStringLiteral("--git-dir=../../%appName/.git"),
                         QStringLiteral("--work-tree=%root/elsewhere")}},
        LiveTransaction{"RunThroughALinkUnderAnotherName",
                        "%root/elsewhere",
                        {QStringLiteral("--git-dir=%git")},
                        {},
                        "g"},
        LiveTransaction{"RunAsACopyUnderAnotherName", "%app", {}, {}, "g", true},
        // Its relative git folder named through a link, as git goes through it.
        LiveTransaction{"GivenGitDirThroughALinkedFolderBelowAnAbsoluteWorkTree",
                        "%root/elsewhere/sub",
                        {},
                        {QStringLiteral("GIT_DIR=../../%appName-linked/.git"),
                         QStringLiteral("GIT_WORK_TREE=%root/elsewhere")},
                        "git",
                        false,
                        "%appName-linked"}),
    [](const ::testing::TestParamInfo<LiveTransaction>& info) { return std::string(info.param.name); });

// Three merged branches with their upstreams' settings, packed as a repository's refs often are,
// whose clearing the child runs: one batch, its branches deleted in one ref transaction, then
// their settings.
class ClearingLocksScene : public LocksScene {
  protected:
    const QStringList branches{QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3")};
    QStringList tips;
    void mergedPackedBranches() {
        scene.makeClone();
        for (const QString& branch : branches)
            tips.append(scene.mergedBranch(branch));
        scene.push(QStringLiteral("main"));
        for (const QString& branch : branches)
            scene.pushWithUpstream(branch);
        git(scene.app, args({"pack-refs", "--all"}));
    }
    // A merged branch with its upstream and a worktree, whose clearing the child runs.
    void mergedWorktree() {
        scene.makeClone();
        scene.mergedBranch(QStringLiteral("done"));
        scene.push(QStringLiteral("main"));
        scene.pushWithUpstream(QStringLiteral("done"));
        scene.addWorktree(folder, QStringLiteral("done"));
    }
    // The record of the log that holds the clearing's step noted, while one does.
    std::optional<DeletionRecord> noted() const {
        std::optional<DeletionRecord> found;
        for (const DeletionRecord& record : scene.logOnDisk().value_or(QList<DeletionRecord>())) {
            if (!record.step)
                continue;
            EXPECT_FALSE(found) << "a second note";
            found = record;
        }
        return found;
    }
    void expectBranchesAtTheirTips() {
        for (qsizetype i = 0; i < branches.size(); ++i)
            EXPECT_EQ(headOf(scene.app, branches[i]), tips[i]) << branches[i].toStdString();
    }
    // A key of the branch's set with no value, as git itself never writes one.
    void giveValuelessKey(const QString& branch) {
        const QString config = scene.repository + QStringLiteral("/config");
        const QByteArray header = "[branch \"" + branch.toUtf8() + "\"]\n";
        QByteArray bytes = fileBytes(config);
        ASSERT_TRUE(bytes.contains(header));
        writeFile(config, bytes.replace(header, header + "\tflag\n"));
        ASSERT_EQ(git(scene.app, {QStringLiteral("config"), QStringLiteral("--bool"),
                                  QStringLiteral("branch.%1.flag").arg(branch)}),
                  "true\n");
    }
    // Every branch's settings as git lists them, sorted.
    QStringList branchSettings() {
        QStringList lines = QString::fromUtf8(git(scene.app, args({"config", "--local", "--list"})))
                                .split(u'\n', Qt::SkipEmptyParts)
                                .filter(QRegularExpression(QStringLiteral("^branch\\.")));
        lines.sort();
        return lines;
    }
    // A stand-in git that writes down each of its runs' arguments, in a line, into the file gits.
    QString loggingGit(const QString& gits) {
        return standIn("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + gits.toUtf8() +
                       "'\nexec /usr/bin/git \"$@\"\n");
    }
    // git works again where a lock of its was in the way.
    void expectGitWorks() {
        git(scene.app, args({"config", "tallix.test", "works"}));
        git(scene.app, args({"branch", "again", "main"}));
        git(scene.app, args({"pack-refs", "--all"}));
        git(scene.app, args({"branch", "-D", "again"}));
    }
    // Before any click, each row the lock stops says which lock is in its way and what to do,
    // as the clearing would, and is offered for nothing; the others are offered. stops: the one
    // branch it stops, or nothing for every one.
    void expectLockSaid(const BranchesScanner& scanner, const QString& lock, const char* stops) {
        const BranchesSnapshot shown = scanner.currentSnapshot();
        for (const QString& branch : branches) {
            SCOPED_TRACE(branch.toStdString());
            const WorkItem* shownRow = row(shown, item(scene.repository, "branch", branch));
            ASSERT_NE(shownRow, nullptr);
            if (!stops || branch == QLatin1String(stops)) {
                EXPECT_EQ(shownRow->eligibility(), DeleteEligibility::blocked(LeftLocks::busy(lock)));
                EXPECT_EQ(BoardText::reason(*shownRow), (BoardText::Reason{LeftLocks::busy(lock), false}));
            } else {
                EXPECT_TRUE(shownRow->eligibility().isEligible());
            }
        }
    }
    // The rows cleared again by the user.
    BranchesScanner::Clearing clearAgain(BranchesScanner& scanner) {
        QStringList ids;
        for (const QString& branch : branches)
            ids.append(item(scene.repository, "branch", branch));
        return scene.clear(scanner, scene.review(scanner, ids));
    }
};

// The clearing's git killed holding a lock it takes (the transaction's), or Tallix killed holding
// the config's lock it takes for the settings' removal after it (a batch's, a worktree row's):
// the next start removes each lock it left, the settings go again, git works again there, and
// what is gone comes back from its record. Where git took over that removal (no hard links) and
// was killed holding its lock empty, nothing proves the lock its own: it goes once the user
// removes it, as its record says.
struct KilledDeletion {
    const char* name;
    bool worktree;    // a worktree row, whose branch goes as a batch's
    const char* gits; // the git run killed, a shell case pattern; none: Tallix itself at the lock
    const char* lock; // the end of its path
    const char* also; // a lock it holds beside, or nothing
    // What the repository's file system refuses (FileSystemLimits: NO_UNNAMED_FILES,
    // NO_HARD_LINKS), or nothing.
    const char* refuses = nullptr;
};

void PrintTo(const KilledDeletion& c, std::ostream* out) {
    *out << c.name;
}

class KilledDeletionTest : public ClearingLocksScene, public ::testing::WithParamInterface<KilledDeletion> {};

TEST_P(KilledDeletionTest, TheNextStartRemovesTheLocksItsGitLeft) {
    const KilledDeletion c = GetParam();
    c.worktree ? mergedWorktree() : mergedPackedBranches();
    const QString flagged = c.worktree ? QStringLiteral("done") : branches.first();
    giveValuelessKey(flagged);
    const QString refsBefore = scene.refs();
    const QString worktreesBefore = scene.worktrees();
    QStringList settingsBefore = branchSettings();
    const QString mode = c.worktree ? QString() : QStringLiteral("clear-branches");
    // The repository's file system refuses what the case says, to the child and the gits it starts.
    QStringList preloads;
    QStringList limits;
    if (c.refuses) {
        preloads.append(QStringLiteral(TALLIX_FILE_SYSTEM_LIMITS));
        limits.append(QLatin1String(c.refuses) + QStringLiteral("=1"));
    }
    QStringList environment = limits;
    if (!c.gits) {
        preloads.prepend(QStringLiteral(TALLIX_GIT_KILL));
        environment << QStringLiteral("GIT_KILL_AT=") + QLatin1String(c.lock)
                    << QStringLiteral("GIT_KILL_WHEN=after");
    }
    if (!preloads.isEmpty())
        environment.append(QStringLiteral("LD_PRELOAD=") + preloads.join(u' '));
    runChildUntilKilled(
        standIn(c.gits ? gitKilledAt(c.gits, c.lock, "after") : "#!/bin/sh\nexec /usr/bin/git \"$@\"\n"),
        mode, environment);
    ASSERT_TRUE(QFileInfo::exists(scene.repository + QLatin1String(c.lock)));
    if (c.also)
        ASSERT_TRUE(QFileInfo::exists(scene.repository + QLatin1String(c.also)));
    ASSERT_TRUE(noted() && noted()->underWay);

    // The next start and the Restores run on the same file system: where it refuses something, in
    // the child, with git's runs written down.
    const QString gits = scene.root + QStringLiteral("/gits.log");
    if (c.refuses)
        limits.append(QStringLiteral("LD_PRELOAD=") + QStringLiteral(TALLIX_FILE_SYSTEM_LIMITS));
    std::optional<BranchesScanner> scanner;
    const bool noHardLinks = c.refuses && qstrcmp(c.refuses, "NO_HARD_LINKS") == 0;
    if (c.refuses) {
        runChildToItsEnd(loggingGit(gits), QStringLiteral("scan"), 0, limits);
    } else {
        scanner.emplace(scene.clearingEnvironment());
        scene.scan(*scanner);
    }
    if (noHardLinks) {
        // The git that took over Tallix's change was killed holding its lock empty, which a user's
        // git leaves too: it stays, named in the record's note, until the user removes it.
        const QString lock = scene.repository + QLatin1String(c.lock);
        EXPECT_EQ(locksIn(scene.repository), QStringList{lock});
        EXPECT_EQ(fileBytes(lock), QByteArray());
        ASSERT_TRUE(noted());
        EXPECT_TRUE(noted()->step->lockPaths().contains(lock));
        ASSERT_TRUE(QFile::remove(lock));
        runChildToItsEnd(loggingGit(gits), QStringLiteral("scan"), 0, limits);
    }
    EXPECT_EQ(locksIn(scene.repository), QStringList());
    expectGitWorks();
    const QList<DeletionRecord> settled = scene.logOnDisk().value_or(QList<DeletionRecord>());
    const QString settings = QString::fromUtf8(git(scene.app, args({"config", "--local", "--list"})));
    for (const DeletionRecord& record : settled) {
        EXPECT_FALSE(record.underWay);
        EXPECT_EQ(record.step, std::nullopt);
        // The removal of its settings that the kill cut short, or never began, was done again.
        EXPECT_FALSE(record.settingsLeft);
        EXPECT_EQ(settings.indexOf(QStringLiteral("branch.") + *record.branch + u'.'), -1);
    }
    if (c.refuses) {
        const QString ran = QString::fromUtf8(fileBytes(gits));
        // Where no hard links are made, git took out the settings the kill left.
        if (noHardLinks)
            EXPECT_TRUE(ran.contains(QStringLiteral("config --local --remove-section branch.") + flagged))
                << ran.toStdString();
        const QString said = runChildToItsEnd(loggingGit(gits), QStringLiteral("restore-all"), 0, limits);
        EXPECT_EQ(said.count(QStringLiteral(": restored")), settled.size()) << said.toStdString();
        // There git sets the key with no value to true, which git reads it as.
        if (noHardLinks) {
            EXPECT_TRUE(
                QString::fromUtf8(fileBytes(gits))
                    .contains(QStringLiteral("config --local --add -- branch.%1.flag true").arg(flagged)));
            settingsBefore.replaceInStrings(QRegularExpression(QStringLiteral("^(branch\\..*\\.flag)$")),
                                            QStringLiteral("\\1=true"));
        }
    } else {
        for (const DeletionRecord& record : scanner->currentSnapshot().deletions)
            EXPECT_EQ(await(scanner->undo(record)), RestoreOutcome::restored());
    }
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(scene.worktrees(), worktreesBefore);
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    EXPECT_EQ(branchSettings(), settingsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, KilledDeletionTest,
    ::testing::Values(
        KilledDeletion{"HoldingTwoRefLocks", false, "*' update-ref --stdin '*", "/refs/heads/b2.lock",
                       "/refs/heads/b1.lock"},
        KilledDeletion{"HoldingThePackedRefsLock", false, "*' update-ref --stdin '*", "/packed-refs.lock",
                       "/refs/heads/b3.lock"},
        KilledDeletion{"WritingTheNewPackedRefs", false, "*' update-ref --stdin '*", "/packed-refs.new",
                       "/packed-refs.lock"},
        KilledDeletion{"RemovingTheSettingsHoldingTheConfigLock", false, nullptr, "/config.lock", nullptr},
        KilledDeletion{"AWorktreesBranchHoldingTheConfigLock", true, nullptr, "/config.lock", nullptr},
        // Tallix's lock appears holding what it holds on every file system; where none can, git's
        // own removal takes the settings out, noted as git's.
        KilledDeletion{"HoldingTheConfigLockWhereNoFileIsMadeUnnamed", false, nullptr, "/config.lock",
                       nullptr, "NO_UNNAMED_FILES"},
        KilledDeletion{"AWorktreesBranchHoldingTheConfigLockWhereNoFileIsMadeUnnamed", true, nullptr,
                       "/config.lock", nullptr, "NO_UNNAMED_FILES"},
        KilledDeletion{"GitRemovingTheSettingsWhereNoHardLinksAre", false, "*' --remove-section '*",
                       "/config.lock", nullptr, "NO_HARD_LINKS"},
        KilledDeletion{"GitRemovingAWorktreesBranchsSettingsWhereNoHardLinksAre", true,
                       "*' --remove-section '*", "/config.lock", nullptr, "NO_HARD_LINKS"}),
    [](const ::testing::TestParamInfo<KilledDeletion>& info) { return std::string(info.param.name); });

using NoHardLinksTest = ClearingLocksScene;

// Where the repository's file system makes no hard links, no lock of Tallix's own can hold its
// content from the start: git's own removal takes the settings out, nothing of Tallix's is left in
// the repository, each record keeps its branch's section, and a Restore brings it back.
TEST_F(NoHardLinksTest, GitRemovesTheSettings) {
    mergedPackedBranches();
    const QString refsBefore = scene.refs();
    const QStringList settingsBefore = branchSettings();
    ASSERT_FALSE(settingsBefore.isEmpty());
    const QString said = runChildToItsEnd(
        standIn("#!/bin/sh\nexec /usr/bin/git \"$@\"\n"), QStringLiteral("clear-branches"), 3,
        {QStringLiteral("LD_PRELOAD=") + QStringLiteral(TALLIX_FILE_SYSTEM_LIMITS),
         QStringLiteral("NO_HARD_LINKS=1")});
    EXPECT_EQ(said.count(QStringLiteral(": deleted")), branches.size()) << said.toStdString();

    EXPECT_EQ(locksIn(scene.repository), QStringList());
    EXPECT_EQ(branchSettings(), QStringList());
    const std::optional<QList<DeletionRecord>> records = scene.logOnDisk();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), branches.size());
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    for (const DeletionRecord& record : *records) {
        EXPECT_FALSE(record.underWay);
        EXPECT_FALSE(record.settingsLeft);
        EXPECT_EQ(record.step, std::nullopt);
        EXPECT_TRUE(record.settings && !record.settings->isEmpty());
        EXPECT_EQ(await(scanner.undo(record)), RestoreOutcome::restored());
    }
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(branchSettings(), settingsBefore);
}

// Where the repository's file system makes no rename that must replace nothing (FUSE, some network
// file systems), the next start removes the config lock Tallix's own killed change left as it does
// anywhere, and the settings go. A lock a git takes in its place the moment Tallix moves it is never
// replaced: put back under its name with a hard link. Where the file system makes no hard links
// either, no lock is taken away, as none could be put back whole: the lock there stays byte for
// byte, Tallix's or the git's that took it, named in the record's note, which waits for a later
// start; once the user removes it, that start finishes.
struct WithoutNoReplace {
    const char* name;
    bool noHardLinks;
    bool takenMeanwhile;
};

void PrintTo(const WithoutNoReplace& c, std::ostream* out) {
    *out << c.name;
}

class WithoutNoReplaceTest : public ClearingLocksScene,
                             public ::testing::WithParamInterface<WithoutNoReplace> {};

TEST_P(WithoutNoReplaceTest, TheNextStartRemovesItsOwnLockAndReplacesNone) {
    const WithoutNoReplace c = GetParam();
    mergedPackedBranches();
    const QString refsBefore = scene.refs();
    const QStringList settingsBefore = branchSettings();
    const QString plainGit = standIn("#!/bin/sh\nexec /usr/bin/git \"$@\"\n");
    runChildUntilKilled(plainGit, QStringLiteral("clear-branches"),
                        {QStringLiteral("LD_PRELOAD=") + QStringLiteral(TALLIX_GIT_KILL),
                         QStringLiteral("GIT_KILL_AT=/config.lock"), QStringLiteral("GIT_KILL_WHEN=after")});
    const QString lock = scene.repository + QStringLiteral("/config.lock");
    ASSERT_TRUE(QFileInfo::exists(lock));
    ASSERT_TRUE(noted() && noted()->underWay);
    const QByteArray tallixs = fileBytes(lock);

    QStringList limits = {QStringLiteral("LD_PRELOAD=") + QStringLiteral(TALLIX_FILE_SYSTEM_LIMITS),
                          QStringLiteral("NO_RENAME_NOREPLACE=1")};
    if (c.noHardLinks)
        limits.append(QStringLiteral("NO_HARD_LINKS=1"));
    if (c.takenMeanwhile)
        limits.append(QStringLiteral("TAKEN_AT_RENAME=config.lock"));
    runChildToItsEnd(plainGit, QStringLiteral("scan"), 0, limits);
    const QStringList left =
        QDir(scene.repository).entryList({QStringLiteral(".tallix-*")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList());
    if (!c.takenMeanwhile && !c.noHardLinks) {
        EXPECT_EQ(locksIn(scene.repository), QStringList());
        EXPECT_EQ(noted(), std::nullopt);
        EXPECT_EQ(branchSettings(), QStringList());
        expectGitWorks();
    } else {
        // The settings stay while the lock does.
        EXPECT_EQ(branchSettings(), settingsBefore);
        EXPECT_EQ(locksIn(scene.repository), QStringList{lock});
        EXPECT_EQ(fileBytes(lock), c.takenMeanwhile ? QByteArray("a live git's lock\n") : tallixs);
        if (c.noHardLinks) {
            ASSERT_TRUE(noted());
            EXPECT_TRUE(noted()->step->lockPaths().contains(lock));
        }
        // Once that git is done, or the user removed it.
        ASSERT_TRUE(QFile::remove(lock));
    }

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(noted(), std::nullopt);
    const QList<DeletionRecord> records = scanner.currentSnapshot().deletions;
    ASSERT_EQ(records.size(), branches.size());
    EXPECT_EQ(branchSettings(), QStringList());
    for (const DeletionRecord& record : records)
        EXPECT_EQ(await(scanner.undo(record)), RestoreOutcome::restored());
    EXPECT_EQ(scene.refs(), refsBefore);
    EXPECT_EQ(branchSettings(), settingsBefore);
    // What Tallix kept of another's stays as it is.
    EXPECT_EQ(QDir(scene.repository).entryList({QStringLiteral(".tallix-*")}, QDir::Files | QDir::Hidden),
              left);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, WithoutNoReplaceTest,
    ::testing::Values(WithoutNoReplace{"ItsOwnLockGoes", false, false},
                      WithoutNoReplace{"ItsOwnLockStaysWhereNoHardLinksAre", true, false},
                      WithoutNoReplace{"AGitsLockTakenMeanwhileIsPutBack", false, true},
                      WithoutNoReplace{"AGitsLockTakenMeanwhileStaysWhereNoHardLinksAre", true, true}),
    [](const ::testing::TestParamInfo<WithoutNoReplace>& info) { return std::string(info.param.name); });

// The clearing killed right before its transaction; then the user's lock at a lock that git may
// take, made inside the step's window: it stays as it is, the clearing, which removed nothing,
// leaves no record, and a clearing pressed again names the lock on each row it stops.
struct ClearingLock {
    const char* name;
    const char* lock;
    Made made;
    QByteArray bytes;  // the links' empty, as git makes a deletion's locks; a killed git's setting
    const char* stops; // the one branch it stops, or nothing for every one
};

void PrintTo(const ClearingLock& c, std::ostream* out) {
    *out << c.name;
}

class ClearingLockTest : public ClearingLocksScene, public ::testing::WithParamInterface<ClearingLock> {};

TEST_P(ClearingLockTest, TheUsersLockStaysAndIsNamed) {
    const ClearingLock c = GetParam();
    mergedPackedBranches();
    runChildUntilKilled(standIn(killedBefore("*' update-ref --stdin '*")), QStringLiteral("clear-branches"));
    ASSERT_TRUE(noted());
    const QString lock = scene.repository + QLatin1String(c.lock);
    make(c.made, lock, theirs, c.bytes);
    const QString state = lockState(lock);

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_EQ(lockState(lock), state);
    expectBranchesAtTheirTips();
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    expectLockSaid(scanner, lock, c.stops);

    const BranchesScanner::Clearing again = clearAgain(scanner);
    ASSERT_EQ(again.outcomes.size(), branches.size());
    for (qsizetype i = 0; i < branches.size(); ++i) {
        const bool stopped = !c.stops || branches[i] == QLatin1String(c.stops);
        EXPECT_EQ(again.outcomes[i].kind(),
                  stopped ? DeletionOutcome::Kind::failed : DeletionOutcome::Kind::deleted);
        if (stopped)
            EXPECT_EQ(again.outcomes[i].reason(), LeftLocks::busy(lock));
        EXPECT_EQ(scene.hasBranch(branches[i]), stopped);
    }
    EXPECT_EQ(lockState(lock), state);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, ClearingLockTest,
    ::testing::Values(
        ClearingLock{"TheirConfigLock", "/config.lock", Made::file, "the user's\n", nullptr},
        ClearingLock{"AConfigLockTheirKilledGitLeft", "/config.lock", Made::killedGit, "theirs", nullptr},
        ClearingLock{"AHardLinkAsThePackedRefsLock", "/packed-refs.lock", Made::hardLink, {}, nullptr},
        ClearingLock{"ASymbolicLinkAsARefLock", "/refs/heads/b2.lock", Made::symbolicLink, {}, "b2"}),
    [](const ::testing::TestParamInfo<ClearingLock>& info) { return std::string(info.param.name); });

// The user's git, as it is run: by git's name, or a copy of git's program under another name.
struct UsersGit {
    const char* name;
    const char* program;
    bool copied;
};

void PrintTo(const UsersGit& c, std::ostream* out) {
    *out << c.name;
}

class ClearingTransactionTest : public ClearingLocksScene, public ::testing::WithParamInterface<UsersGit> {};

// The user's git holds a branch's ref lock in a transaction that deletes it, as the killed
// clearing's git would have: the lock stays, the record holding the step's note waits under
// way, and a clearing pressed meanwhile deletes nothing, until the user's git is done; then the
// branches, still there, have no record.
TEST_P(ClearingTransactionTest, AUsersOpenTransactionKeepsItsLock) {
    const UsersGit c = GetParam();
    mergedPackedBranches();
    runChildUntilKilled(standIn(killedBefore("*' update-ref --stdin '*")), QStringLiteral("clear-branches"));
    OpenTransaction theirs(scene.app, "delete refs/heads/b2 " + tips[1].toLatin1() + '\n', {}, {},
                           gitNamed(scene.root, c.program, c.copied));
    ASSERT_TRUE(theirs.prepared());
    const QString lock = scene.repository + QStringLiteral("/refs/heads/b2.lock");
    ASSERT_TRUE(QFileInfo::exists(lock));

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_TRUE(QFileInfo::exists(lock));
    ASSERT_TRUE(noted());
    EXPECT_TRUE(noted()->underWay);
    EXPECT_EQ(scene.logOnDisk()->size(), 1);
    // Its deletion holds the packed refs' lock too, which every branch's deletion needs.
    const QString packed = scene.repository + QStringLiteral("/packed-refs.lock");
    ASSERT_TRUE(QFileInfo::exists(packed));
    expectLockSaid(scanner, packed, nullptr);
    const BranchesScanner::Clearing meanwhile = clearAgain(scanner);
    ASSERT_EQ(meanwhile.outcomes.size(), branches.size());
    for (const DeletionOutcome& outcome : meanwhile.outcomes) {
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
        EXPECT_EQ(outcome.reason(), LeftLocks::busy(packed));
    }
    expectBranchesAtTheirTips();
    EXPECT_TRUE(QFileInfo::exists(lock));
    EXPECT_TRUE(QFileInfo::exists(packed));
    ASSERT_TRUE(theirs.end("abort"));

    BranchesScanner next(scene.clearingEnvironment());
    scene.scan(next);
    expectBranchesAtTheirTips();
    // With the lock gone, each row is offered again.
    for (const QString& branch : branches)
        EXPECT_TRUE(row(next.currentSnapshot(), item(scene.repository, "branch", branch))
                        ->eligibility()
                        .isEligible());
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
    expectGitWorks();
}

INSTANTIATE_TEST_SUITE_P(Gits, ClearingTransactionTest,
                         ::testing::Values(UsersGit{"Git", "git", false},
                                           UsersGit{"ACopyOfGitUnderAnotherName", "g", true}),
                         [](const ::testing::TestParamInfo<UsersGit>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tallix
