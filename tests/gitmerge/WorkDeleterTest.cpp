#include "core/git/clearing/WorkDeleter.h"
#include "core/git/WorkRules.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/GitStepLocks.h"
#include "core/git/clearing/WorkRestorer.h"
#include "core/git/reading/RepositoryReader.h"
#include "support/HangGuard.h"
#include "support/UnansweredLook.h"

#include "gitmerge/FolderUserChild.h"
#include "gitmerge/MergeTestSupport.h"
#include "support/GitReadsAgain.h"
#include "support/Mounts.h"
#include "support/ProcessChecks.h"
#include "support/ShellScript.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tallix;
using tallix::test::args;
using tallix::test::await;
using tallix::test::bindMount;
using tallix::test::commitFile;
using tallix::test::CountingGit;
using tallix::test::FolderUserChild;
using tallix::test::git;
using tallix::test::headOf;
using tallix::test::pidInFile;
using tallix::test::processGone;
using tallix::test::spinUntil;
using tallix::test::unmountEverythingUnder;
using tallix::test::writeFile;

namespace {

// What the board's rules say of a row (WorkRules), which the clearing says too.
const QString notTaken = QStringLiteral(
    "Git doesn't take this folder for one of the repository's worktrees, so Tallix leaves it alone.");
// What changed since the row was offered (clean, at its commit, in its folder).
const QString filesChanged = QStringLiteral("Files in it changed since you reviewed it. Check it again.");
const QString folderChanged =
    QStringLiteral("The folder itself changed while Tallix was checking it. Check it again.");

QStringList asideFolders(const QString& parent) {
    return QDir(parent).entryList({FolderRemoval::asidePrefix + u'*'}, QDir::AllEntries | QDir::Hidden);
}

struct WorkDeleterTest : ::testing::Test {
    void SetUp() override {
        tallix::test::isolateGit();
        repo = dir.path() + QStringLiteral("/app");
        tallix::test::makeRepository(repo);
        writeFile(repo + QStringLiteral("/.gitignore"), "build/\nmnt/\nnested/\n");
        commitFile(repo, QStringLiteral(".gitignore"), "build/\nmnt/\nnested/\n", QStringLiteral("Ignore"));
    }

    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }
    QString gitDirectory() const { return repo + QStringLiteral("/.git"); }

    // A linked worktree on a new branch with one commit of its own; clean.
    WorkItem addWorktree(const QString& folder, const QString& branch) {
        git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                   QStringLiteral("-b"), branch, folder});
        commitFile(folder, QStringLiteral("src/deep/work.txt"), "work\n", QStringLiteral("Work"));
        WorkItem item;
        item.repositoryID = gitDirectory();
        item.id = item.repositoryID + QStringLiteral("|worktree|") + folder;
        item.repositoryName = QStringLiteral("app");
        item.branch = branch;
        item.worktreePath = folder;
        item.tip = headOf(folder);
        item.facts.hasWorktree = true;
        item.facts.folderExists = true;
        item.facts.mainBranchKnown = true;
        item.facts.changedFiles = 0;
        item.facts.untrackedFiles = 0;
        item.facts.ownCommits = 1;
        item.facts.commitsAtRisk = 0;
        return item;
    }

    // addWorktree at <name>/wt on the branch name, whose committed attributes send every file
    // through the filter driver; and the git folder git keeps for it.
    struct FilteredWorktree {
        QString parent;
        QString folder;
        QString record;
        QString attributes; // the line
        WorkItem item;
    };
    FilteredWorktree addFilteredWorktree(const QString& name, const QString& driver) {
        FilteredWorktree made;
        made.parent = path(name);
        made.folder = made.parent + QStringLiteral("/wt");
        made.item = addWorktree(made.folder, name);
        made.attributes = QStringLiteral("* filter=") + driver;
        made.item.tip = commitFile(made.folder, QStringLiteral(".gitattributes"),
                                   made.attributes.toUtf8() + '\n', QStringLiteral("Attributes"));
        made.record = QString::fromUtf8(
            git(made.folder, args({"rev-parse", "--path-format=absolute", "--git-dir"})).trimmed());
        return made;
    }

    QCoro::Task<DeletionOutcome> perform(const WorkItem& item, const GitClient& client) const {
        return WorkDeleter::perform(client, item, gitDirectory(), now, pending);
    }
    // The row cleared with its looks through look, each record it saves before a change kept in
    // saved (every save succeeding).
    DeletionOutcome performSaving(const WorkItem& item, QList<DeletionRecord>& saved,
                                  const RepositoryReader::LookAside& look = {}) const {
        const WorkDeleter::BeforeChange save =
            [&saved](DeletionRecord record) -> QCoro::Task<std::optional<QString>> {
            saved.append(std::move(record));
            co_return std::nullopt;
        };
        return tallix::test::await(
            WorkDeleter::perform(client, item, gitDirectory(), now, pending, {}, save, {}, {}, look));
    }

    bool isWorktree(const QString& folder) const {
        return QString::fromUtf8(git(repo, args({"worktree", "list", "--porcelain"})))
            .contains(QStringLiteral("worktree ") + folder + u'\n');
    }
    std::optional<QString> branchTip(const QString& branch) const {
        QProcess process;
        process.setWorkingDirectory(repo);
        process.start(QStringLiteral("git"),
                      {QStringLiteral("rev-parse"), QStringLiteral("--verify"), QStringLiteral("--quiet"),
                       QStringLiteral("refs/heads/") + branch});
        process.waitForFinished(test::hangGuardMs);
        if (process.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(process.readAllStandardOutput().trimmed());
    }

    // A shell or an agent starts in the worktree right after git's run number `run` ends,
    // for each run up to git letting go of the worktree (in the moved folder once it was
    // moved), and saves notes.txt through its working folder only after the clearing ended.
    // Through a bind mount of the worktree, when asked.
    // A git that runs the real one and, right after its run number `run`, the shell command then.
    // Each run's arguments are in bin/asked.
    GitClient gitThatAfterRun(int run, const QString& then) {
        const QString script = path(QStringLiteral("bin/git"));
        const QString counter = path(QStringLiteral("bin/runs"));
        QFile::remove(counter);
        QFile::remove(path(QStringLiteral("bin/asked")));
        writeFile(script,
                  QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%4'\n/usr/bin/git \"$@\"\nrc=$?\n"
                                 "n=$(cat '%1' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '%1'\n"
                                 "if [ $n = %2 ]; then %3; fi\nexit $rc\n")
                      .arg(counter)
                      .arg(run)
                      .arg(then, path(QStringLiteral("bin/asked")))
                      .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        return GitClient(script);
    }

    void agentStartsAfterEachRun(bool throughBindMount, int& runsCovered) {
        const QString script = path(QStringLiteral("bin/git"));
        const QString agent = path(QStringLiteral("bin/agent"));
        const QString counter = path(QStringLiteral("bin/runs"));
        const QString forgotten = path(QStringLiteral("bin/forgotten"));
        const QString pidFile = path(QStringLiteral("bin/agent.pid"));
        const QString go = path(QStringLiteral("bin/go"));
        writeFile(agent,
                  QStringLiteral("#!/bin/sh\necho $$ > '%1'\nread line < '%2'\necho note > notes.txt\n")
                      .arg(pidFile, go)
                      .toUtf8());
        QFile::setPermissions(agent, QFile::ReadOwner | QFile::ExeOwner);
        ASSERT_EQ(::mkfifo(QFile::encodeName(go).constData(), 0600), 0);
        runsCovered = 0;
        for (int run = 1; run < 20; ++run) {
            SCOPED_TRACE(run);
            const QString parent = path(QStringLiteral("agent%1").arg(run));
            const QString folder = parent + QStringLiteral("/wt");
            const QString branch = QStringLiteral("agent%1").arg(run);
            const WorkItem item = addWorktree(folder, branch);
            // The bound folder shows the worktree wherever it moves.
            const QString box = path(QStringLiteral("box%1").arg(run));
            if (throughBindMount) {
                ASSERT_TRUE(QDir().mkpath(box));
                ASSERT_EQ(bindMount(folder, box), 0);
            }
            QFile::remove(counter);
            QFile::remove(forgotten);
            QFile::remove(pidFile);
            writeFile(script,
                      QStringLiteral("#!/bin/sh\n/usr/bin/git \"$@\"\nrc=$?\n"
                                     "case \"$*\" in *'worktree remove'*) touch '%1';; esac\n"
                                     "n=$(cat '%2' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '%2'\n"
                                     "%6\n"
                                     "if [ $n = %3 ] && [ -n \"$d\" ] && [ ! -e '%1' ]; then\n"
                                     "  (cd \"$d\" && exec setsid '%4' </dev/null >/dev/null 2>&1 &)\n"
                                     "  until [ -s '%5' ]; do sleep 0.01; done\n"
                                     "fi\nexit $rc\n")
                          .arg(forgotten, counter)
                          .arg(run)
                          .arg(agent, pidFile)
                          .arg(throughBindMount
                                   ? QStringLiteral("d='%1'").arg(box)
                                   : QStringLiteral("d='%1'; [ -d \"$d\" ] || "
                                                    "d=$(ls -d '%2'/.tallix-removing-* 2>/dev/null)")
                                         .arg(folder, parent))
                          .toUtf8());
            QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);

            const DeletionOutcome outcome = await(perform(item, GitClient(script)));
            const qint64 pid = pidInFile(pidFile);
            if (pid == 0)
                break; // git had let go of the worktree: nothing can be seen from here on
            runsCovered = run;
            // Now the agent saves, and ends.
            const int release = ::open(QFile::encodeName(go).constData(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(release, 0);
            ASSERT_EQ(::write(release, "go\n", 3), 3);
            ::close(release);
            ASSERT_TRUE(spinUntil([&] { return processGone(pid); }, 60'000));

            EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
            EXPECT_EQ(outcome.reason(),
                      QStringLiteral("Something is running in this folder (agent), so it was left alone."));
            EXPECT_EQ(outcome.name(), branch);
            EXPECT_FALSE(outcome.record());
            EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/notes.txt")));
            EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
            EXPECT_TRUE(isWorktree(folder));
            EXPECT_EQ(branchTip(branch), item.tip);
            EXPECT_TRUE(asideFolders(parent).isEmpty());
            EXPECT_TRUE(pending.entries().isEmpty());
        }
    }

    QTemporaryDir dir;
    QString repo;
    GitClient client = *GitClient::find();
    PendingRemovals pending{dir.path() + QStringLiteral("/support/pending-removals.json")};
    QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
};

// A stand-in git's lines that make a folder appear at the worktree's place as git's removal
// starts: its .git leading to record, a .gitattributes line naming a filter, a tracked file and
// one of the user's own.
QString appearsAtRemoval(const QString& folder, const QString& record, const QString& attributes) {
    return QStringLiteral("case \"$*\" in *' worktree remove -- '*)\n"
                          "  mkdir -p '%1/src/deep'\n"
                          "  printf 'gitdir: %2\\n' > '%1/.git'\n"
                          "  printf '%3\\n' > '%1/.gitattributes'\n"
                          "  printf 'work\\n' > '%1/src/deep/work.txt'\n"
                          "  printf 'mine\\n' > '%1/notes.txt';;\n"
                          "esac\n")
        .arg(folder, record, attributes);
}

} // namespace

TEST_F(WorkDeleterTest, ClearsAndRestoresAWorktreeWithAUnicodeBranch) {
    const QString folder = path(QStringLiteral("wt feature"));
    const QString branch = QStringLiteral("fé/ü-☃");
    WorkItem item = addWorktree(folder, branch);
    git(repo, {QStringLiteral("branch"), QStringLiteral("--set-upstream-to=main"), branch});
    item.upstream = QStringLiteral("main");
    writeFile(folder + QStringLiteral("/build/out/cache.bin"), "rebuildable\n"); // ignored: goes with it
    const CountingGit counting(path(QStringLiteral("bin")));

    const DeletionOutcome outcome = await(perform(item, counting.client));
    ASSERT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    const DeletionRecord record = *outcome.record();
    EXPECT_EQ(record.worktreePath, folder);
    EXPECT_TRUE(record.branchWasDeleted);
    EXPECT_EQ(record.branch, branch);
    EXPECT_EQ(record.tip, item.tip);
    EXPECT_EQ(record.upstream, QStringLiteral("main"));
    EXPECT_EQ(record.repositoryDirectory, gitDirectory());
    EXPECT_EQ(record.displayName, branch);
    EXPECT_EQ(record.deletedAt, now);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(asideFolders(dir.path()).isEmpty());
    EXPECT_FALSE(isWorktree(folder));
    EXPECT_FALSE(branchTip(branch));
    EXPECT_TRUE(pending.entries().isEmpty());
    const QStringList calls = counting.commands();
    EXPECT_TRUE(calls.contains(QStringLiteral("worktree remove -- ") + folder));
    // The branch as a batch's are, in a transaction naming its tip; no git branch -D.
    EXPECT_TRUE(calls.contains(QStringLiteral("update-ref --stdin")));
    EXPECT_FALSE(calls.contains(QStringLiteral("branch -D -- ") + branch));
    for (const QString& call : calls)
        EXPECT_FALSE(call.contains(QStringLiteral("--force")) || call.contains(QStringLiteral(" -f")))
            << call.toStdString();

    EXPECT_EQ(await(WorkRestorer::undo(client, record)), RestoreOutcome::restored());
    EXPECT_EQ(branchTip(branch), item.tip);
    EXPECT_TRUE(isWorktree(folder));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
    EXPECT_EQ(git(repo, {QStringLiteral("rev-parse"), QStringLiteral("--abbrev-ref"),
                         branch + QStringLiteral("@{upstream}")})
                  .trimmed(),
              QByteArray("main"));
}

TEST_F(WorkDeleterTest, WorkNotCommittedKeepsEverything) {
    struct Case {
        const char* name;
        std::function<void(const QString& folder)> change;
    };
    const QList<Case> cases = {
        {"untracked file", [](const QString& f) { writeFile(f + QStringLiteral("/notes.txt"), "mine\n"); }},
        {"changed file",
         [](const QString& f) { writeFile(f + QStringLiteral("/src/deep/work.txt"), "more\n"); }},
        {"untracked file hidden by the user's setting",
         [](const QString& f) {
             git(f, args({"config", "status.showUntrackedFiles", "no"}));
             writeFile(f + QStringLiteral("/notes.txt"), "mine\n");
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString folder = path(QStringLiteral("wt%1").arg(++n));
        const QString branch = QStringLiteral("dirty%1").arg(n);
        const WorkItem item = addWorktree(folder, branch);
        c.change(folder);
        const DeletionOutcome outcome = await(perform(item, client));
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed) << c.name;
        EXPECT_EQ(outcome.reason(), filesChanged) << c.name;
        EXPECT_FALSE(outcome.record()) << c.name;
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt"))) << c.name;
        EXPECT_TRUE(isWorktree(folder)) << c.name;
        EXPECT_EQ(branchTip(branch), item.tip) << c.name;
        EXPECT_TRUE(asideFolders(dir.path()).isEmpty()) << c.name;
    }
}

TEST_F(WorkDeleterTest, WhatGitWouldRefuseWithoutForceIsRefusedBeforeAnythingMoves) {
    // Locked.
    const QString locked = path(QStringLiteral("locked"));
    const WorkItem lockedItem = addWorktree(locked, QStringLiteral("locked"));
    git(repo, {QStringLiteral("worktree"), QStringLiteral("lock"), QStringLiteral("--reason"),
               QStringLiteral("on a stick"), locked});
    EXPECT_EQ(await(perform(lockedItem, client)).reason(),
              QStringLiteral("It's locked, so it stays until someone unlocks it in Git."));
    EXPECT_TRUE(isWorktree(locked));

    // Holding another worktree in an ignored folder.
    const QString outer = path(QStringLiteral("outer"));
    const WorkItem outerItem = addWorktree(outer, QStringLiteral("outer"));
    git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
               QStringLiteral("inner"), outer + QStringLiteral("/nested/inner")});
    EXPECT_EQ(await(perform(outerItem, client)).reason(),
              QStringLiteral("Another worktree is inside this folder. Delete that one first."));
    EXPECT_TRUE(QFileInfo::exists(outer + QStringLiteral("/nested/inner/a.txt")));

    // Holding a checked-out submodule.
    const QString library = path(QStringLiteral("lib"));
    tallix::test::makeRepository(library);
    const QString withModule = path(QStringLiteral("withModule"));
    const WorkItem moduleItem = addWorktree(withModule, QStringLiteral("withModule"));
    git(withModule,
        {QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"), QStringLiteral("submodule"),
         QStringLiteral("add"), QStringLiteral("-q"), library, QStringLiteral("lib")});
    git(withModule, args({"commit", "-q", "-m", "Add lib"}));
    WorkItem moduleRow = moduleItem;
    moduleRow.tip = headOf(withModule);
    EXPECT_EQ(await(perform(moduleRow, client)).reason(),
              QStringLiteral("Git won't remove a worktree holding submodules unless forced. Remove this one "
                             "yourself with git worktree remove --force."));
    EXPECT_TRUE(QFileInfo::exists(withModule + QStringLiteral("/lib/a.txt")));

    // The main copy.
    WorkItem mainRow = lockedItem;
    mainRow.worktreePath = repo;
    mainRow.branch = QStringLiteral("main");
    mainRow.tip = headOf(repo);
    EXPECT_EQ(await(perform(mainRow, client)).reason(),
              QStringLiteral("This is the main copy of the repository."));
    EXPECT_TRUE(QFileInfo::exists(repo + QStringLiteral("/a.txt")));
    EXPECT_TRUE(asideFolders(dir.path()).isEmpty());
}

// One line written into a worktree's record makes git's list show any folder as that
// worktree; git's own removal refuses it, and so does a clearing, before anything moves.
TEST_F(WorkDeleterTest, AForgedWorktreeRecordNeverClearsAnotherFolder) {
    const auto forge = [&](const QString& worktree, const QString& target) {
        const QString records = gitDirectory() + QStringLiteral("/worktrees");
        for (const QString& id : QDir(records).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile gitdir(records + u'/' + id + QStringLiteral("/gitdir"));
            if (gitdir.open(QIODevice::ReadOnly) &&
                gitdir.readAll().trimmed() == (worktree + QStringLiteral("/.git")).toUtf8()) {
                gitdir.close();
                writeFile(gitdir.fileName(), (target + QStringLiteral("/.git\n")).toUtf8());
                return;
            }
        }
        ADD_FAILURE() << "no record of " << worktree.toStdString();
    };
    struct Case {
        const char* name;
        // Makes the folder the record is made to name, from the worktree it names now.
        std::function<QString(const QString& worktree)> target;
        QString reason;
    };
    const QList<Case> cases = {
        {"another repository, with work of its own",
         [&](const QString&) {
             const QString precious = path(QStringLiteral("precious"));
             tallix::test::makeRepository(precious);
             commitFile(precious, QStringLiteral("mine.txt"), "only here\n", QStringLiteral("Unpushed"));
             return precious;
         },
         notTaken},
        {"a link to this worktree's own .git file, which git itself follows",
         [&](const QString& worktree) {
             const QString decoy = path(QStringLiteral("decoy"));
             for (const char* file : {"a.txt", ".gitignore", "src/deep/work.txt"}) {
                 const QString name = QString::fromUtf8(file);
                 QDir().mkpath(QFileInfo(decoy + u'/' + name).path());
                 QFile::copy(worktree + u'/' + name, decoy + u'/' + name);
             }
             QFile::link(worktree + QStringLiteral("/.git"), decoy + QStringLiteral("/.git"));
             return decoy;
         },
         notTaken},
        {"another repository's worktree",
         [&](const QString&) {
             const QString other = path(QStringLiteral("other"));
             tallix::test::makeRepository(other);
             git(other, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                         QStringLiteral("-b"), QStringLiteral("theirs"), path(QStringLiteral("theirs"))});
             return path(QStringLiteral("theirs"));
         },
         notTaken},
        {"a worktree whose .git names a sibling's record",
         [&](const QString& worktree) {
             addWorktree(path(QStringLiteral("sibling")), QStringLiteral("sibling"));
             writeFile(worktree + QStringLiteral("/.git"),
                       "gitdir: " + QFile::encodeName(gitDirectory()) + "/worktrees/sibling\n");
             return worktree;
         },
         notTaken},
        {"another of the repository's worktrees, which two records now name",
         [&](const QString&) {
             addWorktree(path(QStringLiteral("twice")), QStringLiteral("twice"));
             return path(QStringLiteral("twice"));
         },
         QStringLiteral("Two of Git's worktree records name this folder, so Git might drop the wrong one. "
                        "Remove the extra record in .git/worktrees first.")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString worktree = path(QStringLiteral("wt%1").arg(++n));
        const QString branch = QStringLiteral("forged%1").arg(n);
        WorkItem item = addWorktree(worktree, branch);
        const QString target = c.target(worktree);
        const QString head = headOf(target);
        forge(worktree, target);
        ASSERT_TRUE(isWorktree(target));
        item.worktreePath = target;
        item.id = item.repositoryID + QStringLiteral("|worktree|") + target;

        const DeletionOutcome outcome = await(perform(item, client));
        EXPECT_EQ(outcome, DeletionOutcome::failed(branch, c.reason, std::nullopt));
        EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/a.txt")));
        EXPECT_EQ(headOf(target), head);
        EXPECT_TRUE(isWorktree(target));
        EXPECT_EQ(branchTip(branch), item.tip);
        EXPECT_TRUE(asideFolders(dir.path()).isEmpty());
        EXPECT_TRUE(pending.entries().isEmpty());
    }
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("precious/.git"))).isDir());
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("precious/mine.txt"))));
}

// A filter the repository's own config names for every file would run at the clearing's
// status checks and at Undo's checkout: neither starts it, and the files come back as
// they were committed.
TEST_F(WorkDeleterTest, NoFilterTheRepositoryNamesRunsAtAClearingOrItsUndo) {
    const QString folder = path(QStringLiteral("filtered"));
    WorkItem item = addWorktree(folder, QStringLiteral("filtered"));
    item.tip =
        commitFile(folder, QStringLiteral(".gitattributes"), "* filter=evil\n", QStringLiteral("Attributes"));
    const QString cleaned = path(QStringLiteral("cleaned"));
    const QString smudged = path(QStringLiteral("smudged"));
    git(repo, {QStringLiteral("config"), QStringLiteral("filter.evil.clean"),
               QStringLiteral("touch '%1'").arg(cleaned)});
    git(repo, {QStringLiteral("config"), QStringLiteral("filter.evil.smudge"),
               QStringLiteral("touch '%1'").arg(smudged)});
    tallix::test::makeGitReadAgain(folder + QStringLiteral("/src/deep/work.txt"));

    const DeletionOutcome outcome = await(perform(item, client));
    ASSERT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(cleaned));

    EXPECT_EQ(await(WorkRestorer::undo(client, *outcome.record())), RestoreOutcome::restored());
    EXPECT_FALSE(QFileInfo::exists(smudged));
    QFile work(folder + QStringLiteral("/src/deep/work.txt"));
    ASSERT_TRUE(work.open(QIODevice::ReadOnly));
    EXPECT_EQ(work.readAll(), QByteArray("work\n"));
}

// A folder may appear at the worktree's place in the moment between Tallix's last look and
// git's removal, one that git takes for the worktree (its .git leading to the worktree's
// record): git's clean check then runs a status there, reading the repository's config and,
// where worktrees see settings of their own, the worktree's. No filter either names runs,
// whether the folder was moved aside or already gone, and the folder that appeared stays.
TEST_F(WorkDeleterTest, NoFilterRunsInAFolderThatAppearsAtTheWorktreesPlaceBeforeGitRemovesIt) {
    struct Case {
        const char* name;
        bool worktreeConfig; // the filter in the worktree's config.worktree, not the repository's
        bool gone;           // the folder was gone when the row was reviewed
    };
    const QList<Case> cases = {
        {"the repository's config", false, false},
        {"the repository's config, the folder gone", false, true},
        {"the worktree's own config", true, false},
        {"the worktree's own config, the folder gone", true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const QString branch = QStringLiteral("appear%1").arg(n);
        const QString driver = QStringLiteral("evil%1").arg(n);
        const QString marker = path(QStringLiteral("filtered%1").arg(n));
        auto [parent, folder, record, attributes, item] = addFilteredWorktree(branch, driver);
        const QStringList clean = {QStringLiteral("filter.") + driver + QStringLiteral(".clean"),
                                   QStringLiteral("touch '%1'").arg(marker)};
        if (c.worktreeConfig) {
            git(repo, args({"config", "extensions.worktreeConfig", "true"}));
            git(folder, QStringList{QStringLiteral("config"), QStringLiteral("--worktree")} + clean);
        } else {
            git(repo, QStringList{QStringLiteral("config")} + clean);
        }
        if (c.gone) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
            item.facts.folderExists = false;
        }
        // Right before git's removal starts: a tracked file of the same size, which git reads
        // again (through the filter its attributes name), and one of the user's own.
        const QString script = path(QStringLiteral("bin/git"));
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("bin"))));
        ASSERT_TRUE(tallix::test::writeShellScript(script, (appearsAtRemoval(folder, record, attributes) +
                                                            QStringLiteral("exec /usr/bin/git \"$@\"\n"))
                                                               .toUtf8()));

        const DeletionOutcome outcome = await(perform(item, GitClient(script)));
        EXPECT_FALSE(QFileInfo::exists(marker));
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
        const QString notClean = QStringLiteral("Git couldn't remove the folder: fatal: '") + folder +
                                 QStringLiteral("' contains modified or untracked files, use --force to "
                                                "delete it");
        EXPECT_TRUE(outcome.reason().startsWith(notClean)) << outcome.reason().toStdString();
        EXPECT_FALSE(outcome.record());
        // Nothing is lost: the folder that appeared keeps its files, the worktree's own stay
        // aside where the clearing moved them, and git keeps its record and the branch.
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/notes.txt")));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
        const QStringList aside = asideFolders(parent);
        if (c.gone) {
            EXPECT_TRUE(aside.isEmpty());
        } else {
            ASSERT_EQ(aside.size(), 1);
            const QString moved = parent + u'/' + aside.first();
            EXPECT_TRUE(outcome.reason().contains(QStringLiteral(" Its files are safe in %1 (").arg(moved)))
                << outcome.reason().toStdString();
            EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("/src/deep/work.txt")));
        }
        EXPECT_TRUE(isWorktree(folder));
        EXPECT_EQ(branchTip(branch), item.tip);
    }
}

// A filter named right after the clearing's last clean check (in the folder moved aside), where
// git's removal then runs its own clean check in a folder that appears at the worktree's place:
// git runs with that filter off too, whether the repository's config names it or a file it
// includes, directly, through another include or for the worktree's git folder alone.
TEST_F(WorkDeleterTest, AFilterNamedAfterTheLastCleanCheckIsOffInGitsRemoval) {
    struct Case {
        const char* name;
        const char* include; // the include line in the repository's config; none: the config itself
        const char* nested = nullptr;
    };
    const QList<Case> cases = {
        {"the repository's config", nullptr},
        {"a file the config includes", "[include]\n\tpath = late@n.cfg\n"},
        {"a file an included file includes", "[include]\n\tpath = outer@n.cfg\n",
         "[include]\n\tpath = deep/late@n.cfg\n"},
        {"a file the config includes for the worktree's git folder",
         "[includeIf \"gitdir:@record\"]\n\tpath = late@n.cfg\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        const QString branch = QStringLiteral("late%1").arg(n);
        const QString driver = branch;
        const QString marker = path(QStringLiteral("filtered-late%1").arg(n));
        const auto [parent, folder, record, attributes, item] = addFilteredWorktree(branch, driver);
        const QString gitDir = gitDirectory();
        const auto filled = [&](const char* text) {
            return QString::fromUtf8(text)
                .replace(QStringLiteral("@record"), record)
                .replace(QStringLiteral("@n"), QString::number(n))
                .toUtf8();
        };
        // What names the filter, empty until the clearing's last clean check.
        QString named = gitDir + QStringLiteral("/late%1.cfg").arg(n);
        if (c.include) {
            QFile config(gitDir + QStringLiteral("/config"));
            ASSERT_TRUE(config.open(QIODevice::Append));
            config.write(filled(c.include));
            config.close();
            if (c.nested) {
                writeFile(gitDir + QStringLiteral("/outer%1.cfg").arg(n), filled(c.nested));
                named = gitDir + QStringLiteral("/deep/late%1.cfg").arg(n);
            }
            writeFile(named, "");
        }
        const QString staged = path(QStringLiteral("staged%1.cfg").arg(n));
        writeFile(staged,
                  QStringLiteral("[filter \"%1\"]\n\tclean = touch '%2'\n").arg(driver, marker).toUtf8());
        const QString nameIt =
            c.include ? QStringLiteral("  cp '%1' '%2'\n").arg(staged, named)
                      : QStringLiteral("  /usr/bin/git -C '%1' config filter.%2.clean \"touch '%3'\"\n")
                            .arg(repo, driver, marker);
        const QString script = path(QStringLiteral("bin/git"));
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("bin"))));
        ASSERT_TRUE(
            tallix::test::writeShellScript(script, (appearsAtRemoval(folder, record, attributes) +
                                                    QStringLiteral("/usr/bin/git \"$@\"\nrc=$?\n"
                                                                   "case \"$*\" in *%1*' status '*)\n") +
                                                    nameIt + QStringLiteral("esac\nexit $rc\n"))
                                                       .arg(FolderRemoval::asidePrefix)
                                                       .toUtf8()));

        const DeletionOutcome outcome = await(perform(item, GitClient(script)));
        EXPECT_FALSE(QFileInfo::exists(marker));
        // Git itself reads the filter there.
        EXPECT_TRUE(QString::fromUtf8(git(folder, {QStringLiteral("config"), QStringLiteral("--list")}))
                        .contains(QStringLiteral("filter.") + driver + QStringLiteral(".clean=")));
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
        EXPECT_TRUE(
            outcome.reason().startsWith(QStringLiteral("Git couldn't remove the folder: fatal: '") + folder))
            << outcome.reason().toStdString();
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/notes.txt")));
        const QStringList aside = asideFolders(parent);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(QFileInfo::exists(parent + u'/' + aside.first() + QStringLiteral("/src/deep/work.txt")));
        EXPECT_TRUE(isWorktree(folder));
        EXPECT_EQ(branchTip(branch), item.tip);
    }
}

TEST_F(WorkDeleterTest, ABranchThatMovedStaysAndItsFolderCanComeBack) {
    const QString folder = path(QStringLiteral("moved"));
    const WorkItem item = addWorktree(folder, QStringLiteral("moved"));
    const QString newer = commitFile(folder, QStringLiteral("later.txt"), "later\n", QStringLiteral("Later"));

    const DeletionOutcome outcome = await(perform(item, client));
    EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
    EXPECT_EQ(outcome.reason(),
              QStringLiteral(
                  "Its folder was cleared, but not its branch. The branch changed, so it was left alone."));
    ASSERT_TRUE(outcome.record());
    EXPECT_EQ(outcome.record()->worktreePath, folder);
    EXPECT_FALSE(outcome.record()->branchWasDeleted);
    EXPECT_EQ(branchTip(QStringLiteral("moved")), newer);

    // Checked out elsewhere meanwhile: git's own reason comes first, not its progress note.
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), elsewhere,
               QStringLiteral("moved")});
    EXPECT_EQ(
        await(WorkRestorer::undo(client, *outcome.record())),
        RestoreOutcome::failed(QStringLiteral("Git couldn't restore the folder: fatal: 'moved' is already "
                                              "checked out at '") +
                               elsewhere + u'\''));
    git(repo, {QStringLiteral("worktree"), QStringLiteral("remove"), elsewhere});

    EXPECT_EQ(await(WorkRestorer::undo(client, *outcome.record())), RestoreOutcome::restored());
    EXPECT_EQ(headOf(folder), newer);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/later.txt")));
}

// Without a branch, the worktree's HEAD alone names what was committed there.
TEST_F(WorkDeleterTest, ADetachedWorktreeIsClearedOnlyAtTheReviewedCommit) {
    const QString folder = path(QStringLiteral("detached"));
    WorkItem item = addWorktree(folder, QStringLiteral("detached"));
    git(folder, args({"checkout", "-q", "--detach"}));
    git(repo, args({"branch", "-D", "detached"}));
    item.branch.reset();

    const QString later = commitFile(folder, QStringLiteral("later.txt"), "later\n", QStringLiteral("Later"));
    const DeletionOutcome refused = await(perform(item, client));
    EXPECT_EQ(refused, DeletionOutcome::failed(
                           item.displayName(),
                           QStringLiteral("It points at another commit now. Check it again."), std::nullopt));
    EXPECT_TRUE(isWorktree(folder));
    EXPECT_EQ(headOf(folder), later);
    EXPECT_TRUE(asideFolders(dir.path()).isEmpty());

    item.tip = later;
    const DeletionOutcome cleared = await(perform(item, client));
    ASSERT_EQ(cleared.kind(), DeletionOutcome::Kind::deleted) << cleared.reason().toStdString();
    EXPECT_FALSE(cleared.record()->branchWasDeleted);
    EXPECT_FALSE(isWorktree(folder));
    EXPECT_EQ(await(WorkRestorer::undo(client, *cleared.record())), RestoreOutcome::restored());
    EXPECT_EQ(headOf(folder), later);
}

TEST_F(WorkDeleterTest, BranchRowsAndRowsWhoseFolderIsGone) {
    // A branch without a worktree.
    const QString tip = headOf(repo);
    git(repo, args({"branch", "solo"}));
    WorkItem solo;
    solo.repositoryID = gitDirectory();
    solo.repositoryName = QStringLiteral("app");
    solo.branch = QStringLiteral("solo");
    solo.tip = tip;
    solo.facts.mainBranchKnown = true;
    solo.facts.ownCommits = 0;
    solo.facts.commitsAtRisk = 0;
    const DeletionOutcome cleared = await(perform(solo, client));
    ASSERT_EQ(cleared.kind(), DeletionOutcome::Kind::deleted);
    EXPECT_TRUE(cleared.record()->branchWasDeleted);
    EXPECT_FALSE(cleared.record()->worktreePath);
    EXPECT_FALSE(branchTip(QStringLiteral("solo")));
    EXPECT_EQ(await(WorkRestorer::undo(client, *cleared.record())), RestoreOutcome::restored());
    EXPECT_EQ(branchTip(QStringLiteral("solo")), tip);

    // A branch row whose branch moved removed nothing, so it leaves no record.
    git(repo, args({"branch", "-f", "solo", "HEAD~1"}));
    const DeletionOutcome refused = await(perform(solo, client));
    EXPECT_EQ(refused.kind(), DeletionOutcome::Kind::failed);
    EXPECT_FALSE(refused.record());

    // A worktree whose folder is gone loses only git's record; its branch stays.
    const QString folder = path(QStringLiteral("gone"));
    WorkItem gone = addWorktree(folder, QStringLiteral("gone"));
    QDir(folder).removeRecursively();
    gone.facts.folderExists = false;
    // A folder at its place again was never reviewed: it stays, and so does git's record.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(
        await(perform(gone, client)),
        DeletionOutcome::failed(QStringLiteral("gone"),
                                QStringLiteral("Something is at %1 again, so it was left alone.").arg(folder),
                                std::nullopt));
    EXPECT_TRUE(isWorktree(folder));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    const CountingGit counting(path(QStringLiteral("bin")));
    const DeletionOutcome recordOnly = await(perform(gone, counting.client));
    ASSERT_EQ(recordOnly.kind(), DeletionOutcome::Kind::deleted);
    EXPECT_FALSE(recordOnly.record()->worktreePath);
    EXPECT_FALSE(recordOnly.record()->branchWasDeleted);
    // Git's removal, after the question for the repository's own filters, which a folder that
    // appeared at its place would be checked with.
    const QStringList commands = counting.commands();
    ASSERT_EQ(commands.size(), 2) << commands.join(u'\n').toStdString();
    EXPECT_TRUE(commands.first().startsWith(QStringLiteral("config --show-scope ")))
        << commands.first().toStdString();
    EXPECT_EQ(commands.last(), QStringLiteral("worktree remove -- ") + folder);
    EXPECT_FALSE(isWorktree(folder));
    EXPECT_EQ(branchTip(QStringLiteral("gone")), gone.tip);
    counting.reset();
    EXPECT_EQ(await(WorkRestorer::undo(counting.client, *recordOnly.record())), RestoreOutcome::restored());
    EXPECT_TRUE(counting.commands().isEmpty());
}

TEST_F(WorkDeleterTest, AFailedRecordStepPutsTheFolderBack) {
    const QString folder = path(QStringLiteral("kept"));
    const WorkItem item = addWorktree(folder, QStringLiteral("kept"));
    const QString script = path(QStringLiteral("bin/git"));
    writeFile(script,
              "#!/bin/sh\ncase \"$*\" in *'worktree remove'*) echo 'fatal: simulated' >&2; exit 128;; esac\n"
              "exec /usr/bin/git \"$@\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);

    const DeletionOutcome outcome = await(perform(item, GitClient(script)));
    EXPECT_EQ(outcome, DeletionOutcome::failed(
                           QStringLiteral("kept"),
                           QStringLiteral("Git couldn't remove the folder: fatal: simulated"), std::nullopt));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
    EXPECT_TRUE(isWorktree(folder));
    EXPECT_TRUE(asideFolders(dir.path()).isEmpty());
    EXPECT_TRUE(pending.entries().isEmpty());
    EXPECT_EQ(branchTip(QStringLiteral("kept")), item.tip);
}

// Nothing is removed whose record could not be saved before: a branch row, a worktree row and a
// worktree whose folder is gone (only git's record of it left) each stay as they were.
TEST_F(WorkDeleterTest, ARowWhoseRecordCannotBeSavedIsLeftAlone) {
    const WorkItem worktree = addWorktree(path(QStringLiteral("kept")), QStringLiteral("kept"));
    WorkItem gone = addWorktree(path(QStringLiteral("gone")), QStringLiteral("gone"));
    ASSERT_TRUE(QDir(*gone.worktreePath).removeRecursively());
    gone.facts.folderExists = false;
    git(repo, args({"branch", "loose", "main"}));
    WorkItem branch;
    branch.repositoryID = gitDirectory();
    branch.id = branch.repositoryID + QStringLiteral("|branch|loose");
    branch.repositoryName = QStringLiteral("app");
    branch.branch = QStringLiteral("loose");
    branch.tip = headOf(repo);
    branch.facts.mainBranchKnown = true;
    branch.facts.ownCommits = 0;
    branch.facts.commitsAtRisk = 0;
    const QString refs = QString::fromUtf8(git(repo, args({"for-each-ref"})));
    const QString worktrees = QString::fromUtf8(git(repo, args({"worktree", "list", "--porcelain"})));
    const WorkDeleter::BeforeChange unsaved = [](DeletionRecord) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("No space left on device");
    };

    for (const WorkItem& item : {branch, worktree, gone}) {
        SCOPED_TRACE(item.displayName().toStdString());
        EXPECT_EQ(
            await(WorkDeleter::perform(client, item, gitDirectory(), now, pending, {}, unsaved)),
            DeletionOutcome::failed(item.displayName(),
                                    QStringLiteral("Tallix couldn't save its record before clearing it, so "
                                                   "it was left alone. No space left on device."),
                                    std::nullopt));
        EXPECT_EQ(QString::fromUtf8(git(repo, args({"for-each-ref"}))), refs);
        EXPECT_EQ(QString::fromUtf8(git(repo, args({"worktree", "list", "--porcelain"}))), worktrees);
        EXPECT_TRUE(asideFolders(dir.path()).isEmpty());
        EXPECT_TRUE(pending.entries().isEmpty());
    }
    EXPECT_TRUE(QFileInfo::exists(*worktree.worktreePath + QStringLiteral("/src/deep/work.txt")));
}

TEST_F(WorkDeleterTest, AFolderThatCannotBeNotedIsNotMoved) {
    const QString folder = path(QStringLiteral("unnoted"));
    const WorkItem item = addWorktree(folder, QStringLiteral("unnoted"));
    // A file where the record's folder would be: not even root can make it.
    writeFile(path(QStringLiteral("blocked")), "file\n");
    const PendingRemovals unwritable(path(QStringLiteral("blocked/pending-removals.json")));

    const DeletionOutcome outcome =
        await(WorkDeleter::perform(client, item, gitDirectory(), now, unwritable));
    EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
    EXPECT_TRUE(outcome.reason().startsWith(
        QStringLiteral("Tallix couldn't note the folder before moving it, so it was left alone. ")))
        << outcome.reason().toStdString();
    EXPECT_FALSE(outcome.record());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
    EXPECT_TRUE(isWorktree(folder));
    EXPECT_TRUE(asideFolders(dir.path()).isEmpty());
    EXPECT_EQ(branchTip(QStringLiteral("unnoted")), item.tip);
}

// People clear worktrees when their disk is full: a note that is not whole on disk must keep the
// worktree in place, and the notes written before stay as they were.
TEST_F(WorkDeleterTest, AFolderWhoseNoteCannotBeWrittenWholeIsNotMoved) {
    const QString folder = path(QStringLiteral("full"));
    const WorkItem item = addWorktree(folder, QStringLiteral("full"));
    const QString support = QFileInfo(pending.file()).path();
    const tallix::test::SmallDisk smallDisk(support);
    TALLIX_SKIP_UNLESS_MOUNTED(smallDisk);
    // What an earlier clearing left aside.
    const QString earlier = path(QStringLiteral(".tallix-removing-earlier"));
    ASSERT_TRUE(QDir().mkpath(earlier));
    ASSERT_EQ(pending.add({earlier, PathState::of(earlier).inode}), std::nullopt);
    QFile notes(pending.file());
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    const QByteArray notedBefore = notes.readAll();
    notes.close();
    ASSERT_TRUE(tallix::test::fillUp(support + QStringLiteral("/filler")));

    const DeletionOutcome outcome = await(perform(item, client));
    EXPECT_EQ(outcome, DeletionOutcome::failed(
                           QStringLiteral("full"),
                           QStringLiteral("Tallix couldn't note the folder before moving it, so it was left "
                                          "alone. ") +
                               QString::fromLocal8Bit(std::strerror(ENOSPC)) + u'.',
                           std::nullopt));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
    EXPECT_TRUE(isWorktree(folder));
    EXPECT_EQ(branchTip(QStringLiteral("full")), item.tip);
    EXPECT_EQ(asideFolders(dir.path()), QStringList{QStringLiteral(".tallix-removing-earlier")});
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), notedBefore);
    // Nothing else but the lock every Tallix shares: no temporary, no mark of a note never made.
    EXPECT_EQ(QDir(support).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("filler"), QStringLiteral("pending-removals.json"),
                           QStringLiteral("pending-removals.json.lock")}));
}

TEST_F(WorkDeleterTest, AFolderThatCannotGoBackStaysNotedAndListed) {
    const QString folder = path(QStringLiteral("blocked"));
    const WorkItem item = addWorktree(folder, QStringLiteral("blocked"));
    // Something takes the place while git refuses.
    const QString script = path(QStringLiteral("bin/git"));
    writeFile(script, QStringLiteral("#!/bin/sh\ncase \"$*\" in *'worktree remove'*)\n"
                                     "  mkdir '%1'; echo 'fatal: simulated' >&2; exit 128;; esac\n"
                                     "exec /usr/bin/git \"$@\"\n")
                          .arg(folder)
                          .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);

    const DeletionOutcome outcome = await(perform(item, GitClient(script)));
    EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
    // Git's reason is a sentence of its own before the next.
    EXPECT_TRUE(outcome.reason().startsWith(
        QStringLiteral("Git couldn't remove the folder: fatal: simulated. Its files are safe in ")))
        << outcome.reason().toStdString();
    const QStringList aside = asideFolders(dir.path());
    ASSERT_EQ(aside.size(), 1);
    const QString moved = dir.path() + u'/' + aside.first();
    const PendingRemovals::Entry note{moved, PathState::of(moved).inode, folder, gitDirectory()};
    // Git still lists the worktree, so the folder is only listed, never swept.
    EXPECT_EQ(pending.entries(), QList<PendingRemovals::Entry>{note});
    EXPECT_EQ(pending.stuck(), QList<PendingRemovals::Entry>{note});
    EXPECT_TRUE(pending.finishNow().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("/src/deep/work.txt")));
    EXPECT_TRUE(isWorktree(folder));
}

TEST_F(WorkDeleterTest, AClearingEndedBeforeItsDeletionTookTheFolderLeavesItListed) {
    // The clearing ends after noting the folder it moved aside and before its deletion takes
    // the folder over: the hand-off fails.
    const QString folder = path(QStringLiteral("torn"));
    const WorkItem item = addWorktree(folder, QStringLiteral("torn"));
    const auto ended = tallix::test::awaitOutcome(WorkDeleter::perform(
        client, item, gitDirectory(), now, pending,
        [](const FolderRemoval::MovedFolder&) { throw std::runtime_error("torn down"); }));
    ASSERT_TRUE(ended.error);

    const QStringList aside = asideFolders(dir.path());
    ASSERT_EQ(aside.size(), 1);
    const QString moved = dir.path() + u'/' + aside.first();
    EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("/src/deep/work.txt")));
    // Nothing holds it now: listed as left behind, and the next run deletes it.
    const QList<PendingRemovals::Entry> noted = pending.entries();
    ASSERT_EQ(noted.size(), 1);
    EXPECT_EQ(noted.first().path, moved);
    EXPECT_EQ(pending.stuck(), noted);
    EXPECT_TRUE(pending.finishNow().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(moved));
}

// The row's looks at its folder go through the caller's look, whose bound may end any of them: the
// look numbered `unanswered` gets none, its work never begun (its disk found hung) or made (the
// disk stopped right after). Before the move the row is refused as its disk's and nothing changes;
// from the move on, what was made stays as the move note and the record under way say, the outcome
// says it is left for the next start, and that start's settling puts the folder back.
TEST_F(WorkDeleterTest, ALookThatGetsNoAnswerRefusesTheRowOrLeavesItForTheNextStart) {
    struct Case {
        const char* name;
        // The locks the branch's deletion may take, the place, the identity, what holds the
        // branch, git's answer about the folder, its index, the step after its status, the
        // worktree's own files, the move, then after it: the folder moved (its programs and what
        // git keeps of it), the answer, the index and the step after the status of the folder
        // moved, the last look, the answer checked before git's removal
        int unanswered;
        bool made;
        bool leftForNextStart;
        bool moved;
    };
    const QString diskRefusal =
        QStringLiteral("Its disk didn't answer Tallix in time, so Tallix leaves it alone.");
    for (const Case& c :
         {Case{"branchLocks", 1, false, false, false}, Case{"place", 2, false, false, false},
          Case{"identity", 3, false, false, false}, Case{"hold", 4, false, false, false},
          Case{"answer", 5, false, false, false}, Case{"index", 6, false, false, false},
          Case{"afterStatus", 7, false, false, false}, Case{"ownFiles", 8, false, false, false},
          Case{"moveNotBegun", 9, false, true, false}, Case{"moveMade", 9, true, true, true},
          Case{"movedFolder", 10, true, true, true}, Case{"movedAnswer", 11, true, true, true},
          Case{"movedIndex", 12, true, true, true}, Case{"movedAfterStatus", 13, true, true, true},
          Case{"afterTheMove", 14, true, true, true}, Case{"answerChecked", 15, true, true, true}}) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString folder = path(name);
        const WorkItem item = addWorktree(folder, name);
        const tallix::test::UnansweredLook looks{c.unanswered, c.made};
        const RepositoryReader::LookAside look = looks.look();
        QList<DeletionRecord> saved;
        const DeletionOutcome outcome = performSaving(item, saved, look);
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
        EXPECT_EQ(outcome.reason(), diskRefusal);
        EXPECT_FALSE(outcome.record().has_value());
        EXPECT_EQ(outcome.isLeftForNextStart(), c.leftForNextStart);
        // Git's record and the branch are as they were, whatever the disk did.
        EXPECT_TRUE(isWorktree(folder));
        EXPECT_EQ(branchTip(name), item.tip);
        // The record under way is saved before the move only.
        ASSERT_EQ(saved.size(), c.leftForNextStart ? 1 : 0);
        if (!saved.isEmpty()) {
            EXPECT_TRUE(saved.first().underWay);
            EXPECT_EQ(saved.first().worktreePath, folder);
        }
        const QStringList aside = asideFolders(dir.path());
        ASSERT_EQ(aside.size(), c.moved ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(folder), !c.moved);
        if (!c.moved) {
            EXPECT_TRUE(pending.entries().isEmpty());
            continue;
        }
        const QString moved = dir.path() + u'/' + aside.first();
        EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{
                                         {moved, PathState::of(moved).inode, folder, gitDirectory()}}));
        // The next start: this process's hold on it gone.
        pending.release(moved);
        await(pending.settle(client));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
        EXPECT_TRUE(asideFolders(dir.path()).isEmpty());
        EXPECT_TRUE(pending.entries().isEmpty());
    }
}

// The looks of a worktree row's branch step (the locks its gits may take, which of them are there,
// what holds the branch right before the transaction and right after it), each getting no answer
// in turn: before the transaction the branch stays and the row keeps its record of the folder;
// after it the branch is gone and nothing is said done: its record stays under way, and the
// next start's settling keeps it as git says.
TEST_F(WorkDeleterTest, ALookOfTheBranchStepThatGetsNoAnswerKeepsTheBranchOrLeavesItForTheNextStart) {
    struct Case {
        const char* name;
        int unanswered; // counted from the row's first look: fifteen before the branch's step
        bool afterTheTransaction;
    };
    for (const Case& c : {Case{"locks", 16, false}, Case{"locksThere", 17, false},
                          Case{"holdsBefore", 18, false}, Case{"holdsAfter", 19, true}}) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString folder = path(name);
        const WorkItem item = addWorktree(folder, name);
        const tallix::test::UnansweredLook looks{c.unanswered};
        const RepositoryReader::LookAside look = looks.look();
        QList<DeletionRecord> saved;
        const DeletionOutcome outcome = performSaving(item, saved, look);
        EXPECT_EQ(looks.looks(), c.afterTheTransaction ? 19 : c.unanswered);
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
        // Its folder went all the same: said before why the branch stayed.
        EXPECT_EQ(outcome.reason(), c.afterTheTransaction
                                        ? WorkRules::diskRefusal()
                                        : WorkDeleter::folderWithoutBranch + WorkRules::diskRefusal());
        EXPECT_FALSE(isWorktree(folder));
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_EQ(outcome.isLeftForNextStart(), c.afterTheTransaction);
        if (!c.afterTheTransaction) {
            EXPECT_EQ(branchTip(name), item.tip);
            ASSERT_TRUE(outcome.record());
            EXPECT_EQ(outcome.record()->worktreePath, folder);
            EXPECT_FALSE(outcome.record()->branchWasDeleted);
            continue;
        }
        EXPECT_FALSE(branchTip(name));
        EXPECT_FALSE(outcome.record());
        ASSERT_FALSE(saved.isEmpty());
        const DeletionRecord underWay = saved.last();
        EXPECT_TRUE(underWay.underWay);
        EXPECT_TRUE(underWay.branchWasDeleted);
        EXPECT_EQ(underWay.worktreePath, folder);
        const std::optional<DeletionRecord> settled = await(WorkDeleter::settle(client, underWay));
        ASSERT_TRUE(settled);
        EXPECT_FALSE(settled->underWay);
        EXPECT_TRUE(settled->branchWasDeleted);
        EXPECT_EQ(await(WorkRestorer::undo(client, *settled)), RestoreOutcome::restored());
        EXPECT_EQ(branchTip(name), item.tip);
        EXPECT_TRUE(isWorktree(folder));
    }
}

// A clearing cut short right after its branch went, and since then another name of a branch at the
// same commit made under that name (a symbolic ref): the next start's settling takes no alias for
// the branch, whose record keeps all it had and brings it back once the alias is gone.
TEST_F(WorkDeleterTest, ASettlingTakesNoOtherNameMadeSinceForTheDeletedBranch) {
    const QString name = QStringLiteral("aliased");
    const QString folder = path(name);
    const WorkItem item = addWorktree(folder, name);
    git(repo, {QStringLiteral("branch"), QStringLiteral("keeper"), *item.tip});
    // The look right after the transaction gets no answer: the record stays under way.
    const RepositoryReader::LookAside look = tallix::test::UnansweredLook{19}.look();
    QList<DeletionRecord> saved;
    const DeletionOutcome outcome = performSaving(item, saved, look);
    ASSERT_TRUE(outcome.isLeftForNextStart());
    ASSERT_FALSE(branchTip(name));
    git(repo, {QStringLiteral("symbolic-ref"), QStringLiteral("refs/heads/") + name,
               QStringLiteral("refs/heads/keeper")});
    ASSERT_EQ(branchTip(name), item.tip);

    ASSERT_FALSE(saved.isEmpty());
    const std::optional<DeletionRecord> settled = await(WorkDeleter::settle(client, saved.last()));
    ASSERT_TRUE(settled);
    EXPECT_FALSE(settled->underWay);
    EXPECT_TRUE(settled->branchWasDeleted);
    EXPECT_EQ(settled->worktreePath, folder);

    git(repo,
        {QStringLiteral("symbolic-ref"), QStringLiteral("--delete"), QStringLiteral("refs/heads/") + name});
    EXPECT_EQ(await(WorkRestorer::undo(client, *settled)), RestoreOutcome::restored());
    EXPECT_EQ(branchTip(name), item.tip);
    EXPECT_TRUE(isWorktree(folder));
}

// A worktree row's record is saved once, before its move, with its branch's deletion noted (the
// locks git's deletion may take): nothing is saved again before git deletes the branch, which the
// transaction refuses where it moved meanwhile.
TEST_F(WorkDeleterTest, AWorktreeRowSavesItsRecordOnceWithItsBranchsDeletionNoted) {
    struct Case {
        const char* name;
        bool branchMoves;
        qsizetype saves;
    };
    for (const Case& c : {Case{"goes", false, 1}, Case{"moved", true, 1}}) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString folder = path(name);
        const WorkItem item = addWorktree(folder, name);
        if (c.branchMoves)
            commitFile(folder, QStringLiteral("later.txt"), "later\n", QStringLiteral("Later"));
        QList<DeletionRecord> saved;
        const DeletionOutcome outcome = performSaving(item, saved);
        EXPECT_EQ(outcome.kind(),
                  c.branchMoves ? DeletionOutcome::Kind::failed : DeletionOutcome::Kind::deleted)
            << outcome.reason().toStdString();
        EXPECT_FALSE(isWorktree(folder));
        EXPECT_EQ(branchTip(name).has_value(), c.branchMoves);
        ASSERT_EQ(saved.size(), c.saves);
        const DeletionRecord& first = saved.first();
        EXPECT_TRUE(first.underWay);
        EXPECT_EQ(first.worktreePath, folder);
        ASSERT_TRUE(first.step);
        EXPECT_EQ(first.step->name, QStringLiteral("delete"));
        EXPECT_EQ(first.step->locks, GitStepLocks::branchDeletion(gitDirectory(), name, *item.tip));
        if (c.saves > 1) {
            EXPECT_FALSE(saved.last().step);
            EXPECT_EQ(saved.last().worktreePath, folder);
        }
    }
}

// Something changes the worktree right after git's run number `run` ends, for each run while
// the folder is still in its place: whenever that happens before the move, the folder stays.
TEST_F(WorkDeleterTest, AChangeDuringTheChecksKeepsEverything) {
    // The same files as a worktree's, committed and clean.
    addWorktree(path(QStringLiteral("sibling")), QStringLiteral("sibling"));
    const QString sibling = gitDirectory() + QStringLiteral("/worktrees/sibling");
    struct Change {
        const char* name;
        // The shell command that makes it in folder, touching marker once made.
        std::function<QString(const QString& folder, const QString& marker)> make;
        // What a clearing that saw it may say.
        QStringList reasons;
        // Whether this outcome saw the change made right after the last check before the move.
        std::function<bool(const DeletionOutcome&)> seenAfterTheLastCheck;
    };
    const QList<Change> changes = {
        // An editor saves into the worktree; git is asked again in the folder moved aside and
        // finds the file there.
        {"a file saved",
         [](const QString& folder, const QString& marker) {
             return QStringLiteral("[ -d '%1' ] && { echo draft > '%1/saved.txt'; touch '%2'; }")
                 .arg(folder, marker);
         },
         {filesChanged},
         [&](const DeletionOutcome&) {
             QFile asked(path(QStringLiteral("bin/asked")));
             return asked.open(QIODevice::ReadOnly) &&
                    asked.readAll().contains(("-C " + path(FolderRemoval::asidePrefix)).toUtf8());
         }},
        // A .git pointed at a sibling's record would have the clean check read the sibling's
        // files (which read as changed), and git drop the folder's own record once it is gone.
        {"its .git repointed",
         [&](const QString& folder, const QString& marker) {
             return QStringLiteral("[ -f '%1/.git' ] && { echo 'gitdir: %2' > '%1/.git'; touch '%3'; }")
                 .arg(folder, sibling, marker);
         },
         {notTaken, filesChanged, folderChanged},
         [&](const DeletionOutcome& outcome) { return outcome.reason() == folderChanged; }},
    };
    for (qsizetype c = 0; c < changes.size(); ++c) {
        const Change& change = changes[c];
        SCOPED_TRACE(change.name);
        const QString marker = path(QStringLiteral("bin/changed%1").arg(c));
        int runsBeforeTheMove = 0;
        bool seenAfterTheLastCheck = false;
        for (int run = 1; run < 20; ++run) {
            SCOPED_TRACE(run);
            const QString branch = QStringLiteral("changed%1-%2").arg(c).arg(run);
            const QString folder = path(branch);
            const WorkItem item = addWorktree(folder, branch);
            QFile::remove(marker);
            const GitClient git = gitThatAfterRun(run, change.make(folder, marker));

            const DeletionOutcome outcome = await(perform(item, git));
            if (!QFileInfo::exists(marker))
                break; // the folder had left its place: what runs from here on cannot be seen
            runsBeforeTheMove = run;
            EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
            EXPECT_FALSE(outcome.record());
            EXPECT_TRUE(change.reasons.contains(outcome.reason())) << outcome.reason().toStdString();
            seenAfterTheLastCheck = seenAfterTheLastCheck || change.seenAfterTheLastCheck(outcome);
            if (change.reasons == QStringList{filesChanged})
                EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/saved.txt")));
            EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
            EXPECT_TRUE(isWorktree(folder));
            EXPECT_EQ(branchTip(branch), item.tip);
            EXPECT_TRUE(asideFolders(dir.path()).isEmpty());
            EXPECT_TRUE(pending.entries().isEmpty());
        }
        // The worktree list and the clean check (the question for the repository's own
        // filters, then the status) run while it is in place.
        EXPECT_GE(runsBeforeTheMove, 3);
        // A change right after the last check before the move is seen before anything goes.
        EXPECT_TRUE(seenAfterTheLastCheck);
    }
}

TEST_F(WorkDeleterTest, AProgramWorkingInTheFolderKeepsEverything) {
    int runsCovered = 0;
    agentStartsAfterEachRun(false, runsCovered);
    // The worktree list and the clean check (the question for the repository's own filters,
    // then the status) run while it is in place, the clean check once more in the moved folder
    // (its answer about filters is the same).
    EXPECT_EQ(runsCovered, 4);
}

TEST_F(WorkDeleterTest, AProgramWorkingThroughABindMountKeepsEverything) {
    // As a development container mounts the project: the agent's working folder is named
    // outside the worktree.
    const QString trial = path(QStringLiteral("trial"));
    QDir().mkpath(trial);
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(dir.path()); });
    if (const int error = bindMount(trial, trial); error == EPERM)
        GTEST_SKIP() << "mounting is not allowed here";
    else
        ASSERT_EQ(error, 0) << qt_error_string(error).toStdString();
    int runsCovered = 0;
    agentStartsAfterEachRun(true, runsCovered);
    EXPECT_EQ(runsCovered, 4);
}

TEST_F(WorkDeleterTest, AProgramUsingTheFolderThroughAThreadOrAMappingKeepsEverything) {
    // Each writes its note, after the clearing, through what it holds: the working folder or
    // descriptors of one of its threads only, or a mapping whose descriptor it closed. What it
    // made beforehand lies in an ignored folder, so the worktree is clean.
    struct HoldCase {
        const char* name;
        const char* mode; // of folder-user, started in the worktree or in the test's folder
        bool inWorktree;
        const char* path; // relative to the worktree
        const char* note; // where the note lands, relative to the worktree; none: it writes none
        bool kept;
    };
    const QList<HoldCase> cases = {
        // Its working folder and files show only in its live thread's entry.
        {"its first thread ended", "lone", true, nullptr, "notes.txt", true},
        {"a thread working in it", "thread-folder", false, "", "notes.txt", true},
        {"a thread with descriptors of its own holding a file", "thread-files", false, "build/log",
         "build/log", true},
        {"its first thread ended, the one after the next working in it", "lone-second", false, "",
         "notes.txt", true},
        {"a file mapped shared and writable", "map-shared", false, "build/cache", "build/cache", true},
        // Nothing can be written through it.
        {"a file mapped shared and read-only", "map-read", false, "build/cache", nullptr, false},
    };
    int n = 0;
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString branch = QStringLiteral("held%1").arg(++n);
        const QString folder = path(branch);
        const WorkItem item = addWorktree(folder, branch);
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/build")));
        FolderUserChild agent;
        ASSERT_TRUE(
            agent.start(c.inWorktree ? folder : dir.path(), path(QStringLiteral("go%1").arg(n)),
                        QString::fromUtf8(c.mode),
                        c.path ? QDir::cleanPath(folder + u'/' + QString::fromUtf8(c.path)) : QString()));

        const DeletionOutcome outcome = await(perform(item, client));
        if (!c.kept) {
            EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
            EXPECT_TRUE(agent.finish());
            EXPECT_FALSE(QFileInfo::exists(folder));
            continue;
        }
        EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
        EXPECT_EQ(outcome.reason(),
                  QStringLiteral("Something is running in this folder (folder-user), so it was left alone."));
        EXPECT_TRUE(agent.finish());
        QFile note(folder + u'/' + QString::fromUtf8(c.note));
        EXPECT_TRUE(note.open(QIODevice::ReadOnly));
        EXPECT_EQ(note.isOpen() ? note.readAll() : QByteArray(), QByteArray("note\n"));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
        EXPECT_TRUE(isWorktree(folder));
        EXPECT_EQ(branchTip(branch), item.tip);
        EXPECT_TRUE(asideFolders(dir.path()).isEmpty());
        EXPECT_TRUE(pending.entries().isEmpty());
    }
}

// A commit lands on a worktree row's branch after its folder went and right before git deletes the
// branch: the deletion names the tip reviewed, so the branch stays with that commit, and the row's
// record brings back the folder alone.
TEST_F(WorkDeleterTest, ACommitThatLandsRightBeforeTheBranchsDeletionKeepsTheBranch) {
    const QString folder = path(QStringLiteral("landing"));
    const WorkItem item = addWorktree(folder, QStringLiteral("landing"));
    const QString later = QString::fromUtf8(
        git(repo, {QStringLiteral("commit-tree"), QStringLiteral("-p"), *item.tip, QStringLiteral("-m"),
                   QStringLiteral("Later"), *item.tip + QStringLiteral("^{tree}")})
            .trimmed());
    // Whichever git deletes the branch, the commit lands right before it.
    const QString script = path(QStringLiteral("bin/git"));
    writeFile(script,
              QStringLiteral("#!/bin/sh\ncase \"$*\" in *'update-ref --stdin'*|*'branch -D'*)\n"
                             "  /usr/bin/git -C '%2' update-ref refs/heads/landing %1 </dev/null;;\nesac\n"
                             "exec /usr/bin/git \"$@\"\n")
                  .arg(later, repo)
                  .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);

    const DeletionOutcome outcome = await(perform(item, GitClient(script)));
    EXPECT_EQ(outcome.kind(), DeletionOutcome::Kind::failed);
    EXPECT_EQ(outcome.reason(),
              QStringLiteral(
                  "Its folder was cleared, but not its branch. The branch changed, so it was left alone."));
    EXPECT_EQ(branchTip(QStringLiteral("landing")), later);
    ASSERT_TRUE(outcome.record());
    EXPECT_FALSE(outcome.record()->branchWasDeleted);
    EXPECT_EQ(await(WorkRestorer::undo(client, *outcome.record())), RestoreOutcome::restored());
    EXPECT_TRUE(isWorktree(folder));
    EXPECT_EQ(branchTip(QStringLiteral("landing")), later);
}

// The branch's settings go from the config as it is at the branch's turn: a setting the user
// adds while the folder goes stays, as does every byte but the branch's section; and its record
// keeps the section it had.
TEST_F(WorkDeleterTest, ABranchsSettingsGoFromTheConfigAsItIsAtItsTurn) {
    const QString folder = path(QStringLiteral("described"));
    const WorkItem item = addWorktree(folder, QStringLiteral("described"));
    git(repo,
        {QStringLiteral("config"), QStringLiteral("branch.described.description"), QStringLiteral("Task")});
    git(repo,
        {QStringLiteral("config"), QStringLiteral("branch.described.remote"), QStringLiteral("origin")});
    const QString config = gitDirectory() + QStringLiteral("/config");
    const QString script = path(QStringLiteral("bin/git"));
    writeFile(script, QStringLiteral("#!/bin/sh\ncase \"$*\" in *'worktree remove'*)\n"
                                     "  printf '[alias]\\n\\tst = status\\n' >> '%1';;\nesac\n"
                                     "exec /usr/bin/git \"$@\"\n")
                          .arg(config)
                          .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    QFile before(config);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();

    const DeletionOutcome outcome = await(perform(item, GitClient(script)));
    ASSERT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    EXPECT_FALSE(branchTip(QStringLiteral("described")));
    QFile after(config);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    const QByteArray section = "[branch \"described\"]\n\tdescription = Task\n\tremote = origin\n";
    ASSERT_TRUE(bytes.contains(section));
    EXPECT_EQ(after.readAll(), QByteArray(bytes).replace(section, "") + "[alias]\n\tst = status\n");
    ASSERT_TRUE(outcome.record());
    EXPECT_FALSE(outcome.record()->settingsLeft);
    const QList<BranchSetting> kept = {{QStringLiteral("description"), QStringLiteral("Task")},
                                       {QStringLiteral("remote"), QStringLiteral("origin")}};
    EXPECT_EQ(outcome.record()->settings, kept);
}

TEST_F(WorkDeleterTest, ABranchGoneAfterAFailedDeletionIsRecorded) {
    // Git removes the ref, then dies or hangs past the time-out.
    struct Case {
        const char* name;
        const char* after;
        bool worktree;
    };
    const QList<Case> cases = {
        {"branch row, killed", "kill -KILL $$", false},
        {"worktree row, killed", "kill -KILL $$", true},
        {"branch row, hangs", "exec sleep 600", false},
    };
    const QString script = path(QStringLiteral("bin/git"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString branch = QStringLiteral("lost%1").arg(++n);
        WorkItem item;
        if (c.worktree) {
            item = addWorktree(path(branch), branch);
        } else {
            git(repo, {QStringLiteral("branch"), branch});
            item.repositoryID = gitDirectory();
            item.repositoryName = QStringLiteral("app");
            item.branch = branch;
            item.tip = headOf(repo);
            item.facts.mainBranchKnown = true;
            item.facts.ownCommits = 0;
            item.facts.commitsAtRisk = 0;
        }
        writeFile(script,
                  QStringLiteral(
                      "#!/bin/sh\ncase \"$*\" in *'update-ref --stdin'*) /usr/bin/git \"$@\"; %1;; esac\n"
                      "exec /usr/bin/git \"$@\"\n")
                      .arg(QString::fromLatin1(c.after))
                      .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);

        const DeletionOutcome outcome = await(perform(item, GitClient(script)));
        ASSERT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
        ASSERT_TRUE(outcome.record());
        EXPECT_TRUE(outcome.record()->branchWasDeleted);
        EXPECT_FALSE(branchTip(branch));
        EXPECT_EQ(await(WorkRestorer::undo(client, *outcome.record())), RestoreOutcome::restored());
        EXPECT_EQ(branchTip(branch), item.tip);
        if (c.worktree)
            EXPECT_TRUE(isWorktree(path(branch)));
    }
}

TEST_F(WorkDeleterTest, AMoveTheSystemRefusesTouchesNothing) {
    if (::geteuid() == 0) {
        // root may rename in a folder without write permission; a mount point shows the same path below.
        GTEST_SKIP() << "needs a user the permission bits apply to";
    }
    const QString parent = path(QStringLiteral("shut"));
    const QString folder = parent + QStringLiteral("/wt");
    const WorkItem item = addWorktree(folder, QStringLiteral("shut"));
    QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner);
    const DeletionOutcome outcome = await(perform(item, client));
    QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(outcome.reason(), QStringLiteral("Git couldn't remove the folder: Permission denied"));
    EXPECT_TRUE(isWorktree(folder));
    EXPECT_EQ(branchTip(QStringLiteral("shut")), item.tip);
}

// Mounting needs privileges; where the test may mount, it shows that a filesystem mounted
// inside a worktree keeps its content and a worktree that is a mount point stays whole.
TEST_F(WorkDeleterTest, MountedFilesystemsAreNeverEmptied) {
    const QString folder = path(QStringLiteral("mounted"));
    const WorkItem item = addWorktree(folder, QStringLiteral("mounted"));
    const QString mountPoint = folder + QStringLiteral("/mnt");
    QDir().mkpath(mountPoint);
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount here";
    writeFile(mountPoint + QStringLiteral("/canary"), "alive\n");
    // Whatever happens, nothing stays mounted under the test's folder.
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(dir.path()); });

    const DeletionOutcome outcome = await(perform(item, client));
    ASSERT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    const QStringList aside = asideFolders(dir.path());
    ASSERT_EQ(aside.size(), 1);
    const QString mounted = dir.path() + u'/' + aside.first() + QStringLiteral("/mnt");
    EXPECT_TRUE(QFileInfo::exists(mounted + QStringLiteral("/canary")));
    EXPECT_FALSE(QFileInfo::exists(mounted + QStringLiteral("/../src")));
    ASSERT_EQ(pending.entries().size(), 1);
    EXPECT_EQ(pending.entries().first().path, dir.path() + u'/' + aside.first());

    // A start while it is still mounted says which removal stayed.
    EXPECT_EQ(pending.finishNow(), pending.entries());
    EXPECT_EQ(pending.entries().size(), 1);

    // Once the mount is gone, the next start finishes the removal.
    ASSERT_EQ(::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH), 0);
    EXPECT_TRUE(pending.finishNow().isEmpty());
    EXPECT_TRUE(asideFolders(dir.path()).isEmpty());
    EXPECT_TRUE(pending.entries().isEmpty());

    // A worktree that is itself a mount point cannot be moved aside.
    const QString other = path(QStringLiteral("point"));
    QDir().mkpath(other);
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(other).constData(), "tmpfs", 0, "size=1m"), 0);
    const WorkItem pointItem = addWorktree(other, QStringLiteral("point"));
    const DeletionOutcome refused = await(perform(pointItem, client));
    EXPECT_EQ(refused.reason(),
              QStringLiteral(
                  "Tallix couldn't move the folder aside, so it was left alone. Device or resource busy."));
    EXPECT_TRUE(isWorktree(other));
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("/src/deep/work.txt")));
    EXPECT_TRUE(asideFolders(dir.path()).isEmpty());
}

TEST_F(WorkDeleterTest, AFolderBoundInsideKeepsItsFiles) {
    // mount --bind ~/shared <worktree>/mnt/shared: the same filesystem, so the same device.
    const QString folder = path(QStringLiteral("bound"));
    const WorkItem item = addWorktree(folder, QStringLiteral("bound"));
    const QString shared = path(QStringLiteral("shared"));
    writeFile(shared + QStringLiteral("/pkg/index.js"), "shared\n");
    const QString mountPoint = folder + QStringLiteral("/mnt/shared");
    QDir().mkpath(mountPoint);
    if (const int error = bindMount(shared, mountPoint); error == EPERM)
        GTEST_SKIP() << "mounting is not allowed here";
    else
        ASSERT_EQ(error, 0) << qt_error_string(error).toStdString();
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(dir.path()); });

    const DeletionOutcome outcome = await(perform(item, client));
    ASSERT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("/pkg/index.js")));
    // What stays is the moved folder holding the mount, noted for a later start.
    const QStringList aside = asideFolders(dir.path());
    ASSERT_EQ(aside.size(), 1);
    const QString moved = dir.path() + u'/' + aside.first();
    EXPECT_TRUE(QFileInfo::exists(moved + QStringLiteral("/mnt/shared/pkg/index.js")));
    EXPECT_FALSE(QFileInfo::exists(moved + QStringLiteral("/src")));
    EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{{moved, PathState::of(moved).inode}}));
    EXPECT_EQ(pending.finishNow().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("/pkg/index.js")));

    // Unbound, the next start finishes the removal, and the shared folder stays.
    ASSERT_EQ(::umount2(QFile::encodeName(moved + QStringLiteral("/mnt/shared")).constData(), MNT_DETACH), 0);
    EXPECT_TRUE(pending.finishNow().isEmpty());
    EXPECT_TRUE(asideFolders(dir.path()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("/pkg/index.js")));
}

TEST_F(WorkDeleterTest, UndoThatCannotRestoreChangesNothing) {
    const QString folder = path(QStringLiteral("taken"));
    const WorkItem item = addWorktree(folder, QStringLiteral("taken"));
    const DeletionRecord record = await(perform(item, client)).record().value();

    // The folder's place is taken again.
    QDir().mkpath(folder);
    const CountingGit counting(path(QStringLiteral("bin")));
    EXPECT_EQ(await(WorkRestorer::undo(counting.client, record)),
              RestoreOutcome::failed(QStringLiteral("Something is at ") + folder +
                                     QStringLiteral(" again, so nothing was restored.")));
    EXPECT_TRUE(counting.commands().isEmpty());
    EXPECT_FALSE(branchTip(QStringLiteral("taken")));
    EXPECT_TRUE(QDir(folder).isEmpty());
    QDir(folder).removeRecursively();

    // Another branch took the name: it is left alone, and the folder comes back all the same, at
    // the tip recorded with no branch checked out; the cleared branch stays a record of its own.
    git(repo, args({"branch", "taken", "main"}));
    const WorkRestorer::Restore restored = await(WorkRestorer::restore(client, record));
    EXPECT_EQ(
        restored.outcome,
        RestoreOutcome::restoredPartly(
            QStringLiteral("Another branch named taken exists now, so it was left alone, and the folder "
                           "is back at %1, with no branch checked out. The cleared branch stays in "
                           "Recently Deleted: restore it once the other taken is deleted or renamed.")
                .arg(*record.tip)));
    ASSERT_TRUE(restored.stays);
    EXPECT_EQ(restored.stays->id, record.id);
    EXPECT_FALSE(restored.stays->worktreePath);
    EXPECT_EQ(restored.stays->settings, record.settings);
    EXPECT_EQ(restored.stays->tip, record.tip);
    EXPECT_EQ(headOf(folder), *record.tip);
    EXPECT_EQ(branchTip(QStringLiteral("taken")), headOf(repo));
    git(repo, {QStringLiteral("worktree"), QStringLiteral("remove"), folder});

    DeletionRecord empty = record;
    empty.tip.reset();
    EXPECT_EQ(await(WorkRestorer::undo(client, empty)),
              RestoreOutcome::failed(QStringLiteral("Nothing was recorded to restore.")));
}

// A record that says its branch stayed (git couldn't tell it was deleted), whose branch is gone
// since: the folder comes back all the same, at the tip recorded with no branch checked out, and
// no branch is made.
TEST_F(WorkDeleterTest, AFolderComesBackThoughTheBranchItKeptIsGone) {
    const QString folder = path(QStringLiteral("kept"));
    const WorkItem item = addWorktree(folder, QStringLiteral("kept"));
    DeletionRecord record = await(perform(item, client)).record().value();
    ASSERT_FALSE(branchTip(QStringLiteral("kept")));
    record.branchWasDeleted = false;
    record.settings.reset();
    EXPECT_EQ(await(WorkRestorer::undo(client, record)),
              RestoreOutcome::restoredPartly(
                  QStringLiteral("kept is gone, so the folder is back at %1, with no branch checked out.")
                      .arg(*record.tip)));
    EXPECT_EQ(headOf(folder), *record.tip);
    EXPECT_FALSE(branchTip(QStringLiteral("kept")));
}

// A record that says its branch stayed, whose branch the user deleted since and made again at
// another commit: where that holds the tip recorded (made from a commit past it, or moved on), the
// folder comes back on the branch; where it doesn't (an orphan, a commit before the work), at the
// tip recorded with no branch checked out, that branch left as it is.
TEST_F(WorkDeleterTest, AFolderComesBackOnTheBranchItKeptOnlyWhereThatHoldsItsTip) {
    // On git's empty tree, which every repository has.
    const QString orphan =
        QString::fromUtf8(
            git(repo, args({"commit-tree", "-m", "orphan", "4b825dc642cb6eb9a060e54bf8d69288fbee4904"})))
            .trimmed();
    struct Case {
        const char* name;
        std::function<QString(const QString& tip)> commit; // the other branch's, given the recorded tip
        bool onTheBranch;
    };
    const QList<Case> cases = {
        {"AnOrphan", [&](const QString&) { return orphan; }, false},
        {"BeforeTheWork", [&](const QString& tip) { return tip + QStringLiteral("~1"); }, false},
        {"PastTheWork",
         [&](const QString& tip) {
             return QString::fromUtf8(git(repo, {QStringLiteral("commit-tree"), QStringLiteral("-p"), tip,
                                                 QStringLiteral("-m"), QStringLiteral("more"),
                                                 tip + QStringLiteral("^{tree}")}))
                 .trimmed();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("kept-") + QString::fromLatin1(c.name).toLower();
        const QString folder = path(name);
        const WorkItem item = addWorktree(folder, name);
        DeletionRecord record = await(perform(item, client)).record().value();
        record.branchWasDeleted = false;
        record.settings.reset();
        git(repo, {QStringLiteral("branch"), name, c.commit(*record.tip)});
        const QString other = branchTip(name).value_or(QString());
        EXPECT_EQ(await(WorkRestorer::undo(client, record)),
                  c.onTheBranch ? RestoreOutcome::restored()
                                : RestoreOutcome::restoredPartly(
                                      QStringLiteral("%1 no longer holds the commit it was cleared at, so it "
                                                     "was left alone, and the folder is back at %2, with no "
                                                     "branch checked out.")
                                          .arg(name, *record.tip)));
        EXPECT_EQ(headOf(folder), c.onTheBranch ? other : *record.tip);
        EXPECT_EQ(git(folder, args({"rev-parse", "--abbrev-ref", "HEAD"})),
                  c.onTheBranch ? name.toUtf8() + '\n' : QByteArray("HEAD\n"));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
        EXPECT_EQ(branchTip(name), other);
    }
}

// What stops an Undo before git runs, or after git did its part, is Tallix's to say: never
// dressed as git's words.
TEST_F(WorkDeleterTest, AnUndoSaysWhatStoppedTallixAsItsOwn) {
    const QString folder = path(QStringLiteral("looked"));
    const WorkItem item = addWorktree(folder, QStringLiteral("looked"));
    const DeletionRecord record = await(perform(item, client)).record().value();

    // Places Tallix cannot look at: a link to itself on the way, a file on the way, and a
    // folder it may not search (which binds no root: skipped then).
    const QString loop = path(QStringLiteral("loop"));
    ASSERT_TRUE(QFile::link(loop, loop));
    writeFile(path(QStringLiteral("file")), "a file\n");
    const QString closed = path(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkpath(closed));
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0), 0);
    const auto reopen = qScopeGuard([&] { ::chmod(QFile::encodeName(closed).constData(), 0700); });
    struct Case {
        const char* name;
        QString place;
        int error;
    };
    const QList<Case> cases = {
        {"a link to itself on the way", loop + QStringLiteral("/looked"), ELOOP},
        {"a file on the way", path(QStringLiteral("file/looked")), ENOTDIR},
        {"a folder it may not search", closed + QStringLiteral("/looked"), EACCES},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        if (c.error == EACCES && ::geteuid() == 0)
            continue; // root searches any folder
        DeletionRecord elsewhere = record;
        elsewhere.worktreePath = c.place;
        const CountingGit counting(path(QStringLiteral("counting%1").arg(n)));
        const RestoreOutcome outcome = await(WorkRestorer::undo(counting.client, elsewhere));
        EXPECT_EQ(outcome.kind(), RestoreOutcome::Kind::failed);
        EXPECT_EQ(outcome.sentence(),
                  QStringLiteral("Tallix couldn't look at %1, so nothing was restored. %2.")
                      .arg(c.place, qt_error_string(c.error)));
        EXPECT_TRUE(counting.commands().isEmpty());
    }
    EXPECT_FALSE(branchTip(QStringLiteral("looked")));

    // Git added the worktree, and its .git was made to lead elsewhere before Tallix read it to
    // check the files out (the worktree sees settings of its own, so git's add leaves that to it).
    git(repo, args({"config", "extensions.worktreeConfig", "true"}));
    const QString script = path(QStringLiteral("repointing/git"));
    writeFile(script, QStringLiteral("#!/bin/sh\n/usr/bin/git \"$@\"\nrc=$?\n"
                                     "case \"$*\" in *'worktree add'*) echo 'gitdir: %1' > '%2/.git';; esac\n"
                                     "exit $rc\n")
                          .arg(path(QStringLiteral("elsewhere")), folder)
                          .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    const RestoreOutcome outcome = await(WorkRestorer::undo(GitClient(script), record));
    EXPECT_EQ(outcome.kind(), RestoreOutcome::Kind::unfinished);
    EXPECT_EQ(outcome.sentence(),
              QStringLiteral("The branch is back. Tallix couldn't follow the folder's .git to "
                             "Git's record of it, so its files weren't checked out."));
    EXPECT_EQ(branchTip(QStringLiteral("looked")), record.tip);
}

// The record of a restore cut short after its git's add made the worktree record named id, as
// the restore noted it.
DeletionRecord cutShortAfterItsAdd(DeletionRecord record, const QString& repository, const QString& id) {
    struct stat info{};
    EXPECT_EQ(::stat(QFile::encodeName(repository + QStringLiteral("/worktrees/") + id).constData(), &info),
              0);
    record.restoring = true;
    record.step = StepNote::begin(QStringLiteral("head"), WorkDeleter::gitTimeout);
    record.step->made = StepNote::Made{id, quint64(info.st_ino)};
    return record;
}

// Restores the record, and gives it as the log keeps it when Tallix ends before dropping it:
// restoring, with the last step the restore noted.
DeletionRecord restoredNotDropped(const GitClient& client, DeletionRecord record) {
    std::optional<StepNote> last;
    const WorkRestorer::NoteStep note = [&last](StepNote step) -> QCoro::Task<std::optional<QString>> {
        last = std::move(step);
        co_return std::nullopt;
    };
    EXPECT_EQ(await(WorkRestorer::restore(client, record, note)).outcome, RestoreOutcome::restored());
    record.restoring = true;
    record.heldBy = QUuid::createUuid();
    record.step = last;
    return record;
}

TEST_F(WorkDeleterTest, AnUndoCutShortIsFinishedByTheNextOne) {
    const QString folder = path(QStringLiteral("again"));
    const WorkItem item = addWorktree(folder, QStringLiteral("again"));
    const DeletionRecord record = await(perform(item, client)).record().value();
    const auto listed = [&] {
        return QString::fromUtf8(git(repo, args({"worktree", "list", "--porcelain"})));
    };

    // Ended once the worktree was back at its tip: the record its add made, noted, proves it the
    // restore's, so the next Undo has nothing left to do. Without that note it is nobody's restore.
    const DeletionRecord left = restoredNotDropped(client, record);
    const QString restored = listed();
    EXPECT_EQ(await(WorkRestorer::undo(client, left)), RestoreOutcome::restored());
    EXPECT_EQ(listed(), restored);
    EXPECT_EQ(await(WorkRestorer::undo(client, record)),
              RestoreOutcome::failed(QStringLiteral("Something is at ") + folder +
                                     QStringLiteral(" again, so nothing was restored.")));
    EXPECT_EQ(listed(), restored);

    // Git's add cut short before its checkout: locked with the restore's mark, no files.
    // Only one the restore's note proves its own add's is finished; any other is the user's.
    ASSERT_EQ(await(perform(item, client)).kind(), DeletionOutcome::Kind::deleted);
    git(repo, args({"branch", "again", record.tip->toUtf8().constData()}));
    git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
               QStringLiteral("--no-checkout"), QStringLiteral("--lock"), QStringLiteral("--reason"),
               WorkRestorer::addMark(record), folder, QStringLiteral("again")});
    ASSERT_FALSE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
    writeFile(folder + QStringLiteral("/mine.txt"), "mine\n");
    const QString halfMade = listed();
    EXPECT_EQ(await(WorkRestorer::undo(client, record)),
              RestoreOutcome::failed(QStringLiteral("Something is at ") + folder +
                                     QStringLiteral(" again, so nothing was restored.")));
    EXPECT_EQ(listed(), halfMade);
    EXPECT_EQ(await(WorkRestorer::undo(client, cutShortAfterItsAdd(record, repo + QStringLiteral("/.git"),
                                                                   QStringLiteral("again")))),
              RestoreOutcome::restored());
    EXPECT_EQ(listed(), restored);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/mine.txt")));

    // A worktree of another branch at the place is no restore of this one.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/mine.txt")));
    ASSERT_EQ(await(perform(item, client)).kind(), DeletionOutcome::Kind::deleted);
    git(repo, args({"worktree", "add", "-q", "-b", "other", folder.toUtf8().constData()}));
    EXPECT_EQ(await(WorkRestorer::undo(client, record)),
              RestoreOutcome::failed(QStringLiteral("Something is at ") + folder +
                                     QStringLiteral(" again, so nothing was restored.")));
    EXPECT_FALSE(branchTip(QStringLiteral("again")));
}

// A restore that stops with the branch back and its folder not is unfinished, and says what is
// back; one begun before (cut short) says so when the place is taken now. Settling such a
// record finishes it once it can, or keeps it with why it could not.
TEST_F(WorkDeleterTest, AnUndoThatStopsWithPartOfItBackIsUnfinished) {
    const QString folder = path(QStringLiteral("half"));
    const WorkItem item = addWorktree(folder, QStringLiteral("half"));
    DeletionRecord record = await(perform(item, client)).record().value();
    const QString failing = path(QStringLiteral("bin/git"));
    writeFile(failing,
              "#!/bin/sh\ncase \"$*\" in *'worktree add'*) echo 'fatal: simulated' >&2; exit 128;; esac\n"
              "exec /usr/bin/git \"$@\"\n");
    QFile::setPermissions(failing, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(await(WorkRestorer::undo(GitClient(failing), record)),
              RestoreOutcome::unfinished(
                  QStringLiteral("The branch is back. Git couldn't restore the folder: fatal: simulated")));
    EXPECT_EQ(branchTip(QStringLiteral("half")), record.tip);

    record.restoring = true;
    record.heldBy = QUuid::createUuid();
    writeFile(folder + QStringLiteral("/mine.txt"), "mine\n");
    const QString taken = QStringLiteral("The branch is back. Something is at ") + folder +
                          QStringLiteral(" again, so its folder wasn't restored.");
    EXPECT_EQ(await(WorkRestorer::undo(client, record)), RestoreOutcome::unfinished(taken));
    DeletionRecord waiting = record;
    waiting.heldBy.reset();
    waiting.unfinishedBecause = taken;
    EXPECT_EQ(await(WorkRestorer::settle(client, record)).record, waiting);

    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_EQ(await(WorkRestorer::settle(client, waiting)).record, std::nullopt);
    EXPECT_TRUE(isWorktree(folder));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
}

// A restore whose record could not be dropped before Tallix ended, worked in since: the place
// holds the branch with the recorded tip in its history, so settling it ends it, and a Restore
// says it is back. A branch there that no longer holds the tip is no restore of it.
TEST_F(WorkDeleterTest, ARestoredWorktreeWorkedInSinceIsRestored) {
    const QString folder = path(QStringLiteral("worked"));
    const WorkItem item = addWorktree(folder, QStringLiteral("worked"));
    const DeletionRecord record = restoredNotDropped(client, await(perform(item, client)).record().value());

    writeFile(folder + QStringLiteral("/later.txt"), "later\n");
    git(folder, args({"add", "later.txt"}));
    git(folder, args({"commit", "-q", "-m", "Later work"}));
    const std::optional<QString> later = branchTip(QStringLiteral("worked"));
    ASSERT_NE(later, record.tip);
    EXPECT_EQ(await(WorkRestorer::settle(client, record)).record, std::nullopt);
    EXPECT_EQ(await(WorkRestorer::undo(client, record)), RestoreOutcome::restored());
    EXPECT_EQ(branchTip(QStringLiteral("worked")), later) << "nothing moved";
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/later.txt")));

    git(folder, args({"reset", "-q", "--hard", "HEAD~2"}));
    const QString taken =
        QStringLiteral("Something is at ") + folder + QStringLiteral(" again, so nothing was restored.");
    EXPECT_EQ(await(WorkRestorer::undo(client, record)), RestoreOutcome::failed(taken));
    const std::optional<DeletionRecord> kept = await(WorkRestorer::settle(client, record)).record;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->unfinishedBecause, taken);
}

// Git's add cut short before its checkout leaves the files to the next Undo's own checkout,
// which starts no filter the repository names either.
TEST_F(WorkDeleterTest, NoFilterTheRepositoryNamesRunsWhereAnUndoCutShortIsFinished) {
    const QString folder = path(QStringLiteral("filtered"));
    WorkItem item = addWorktree(folder, QStringLiteral("filtered"));
    item.tip =
        commitFile(folder, QStringLiteral(".gitattributes"), "* filter=evil\n", QStringLiteral("Attributes"));
    const DeletionOutcome outcome = await(perform(item, client));
    ASSERT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    git(repo, {QStringLiteral("branch"), QStringLiteral("filtered"), *item.tip});
    git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
               QStringLiteral("--no-checkout"), QStringLiteral("--lock"), QStringLiteral("--reason"),
               WorkRestorer::addMark(*outcome.record()), folder, QStringLiteral("filtered")});
    const QString smudged = path(QStringLiteral("smudged"));
    git(repo, {QStringLiteral("config"), QStringLiteral("filter.evil.smudge"),
               QStringLiteral("touch '%1'").arg(smudged)});

    EXPECT_EQ(await(WorkRestorer::undo(client,
                                       cutShortAfterItsAdd(*outcome.record(), repo + QStringLiteral("/.git"),
                                                           QStringLiteral("filtered")))),
              RestoreOutcome::restored());
    EXPECT_FALSE(QFileInfo::exists(smudged));
    QFile work(folder + QStringLiteral("/src/deep/work.txt"));
    ASSERT_TRUE(work.open(QIODevice::ReadOnly));
    EXPECT_EQ(work.readAll(), QByteArray("work\n"));
    EXPECT_FALSE(QString::fromUtf8(git(repo, args({"worktree", "list", "--porcelain"}))).contains(u"locked"));
}

// Git's removal of the worktree's git folder cut short once git lists it no more (its gitdir gone,
// the rest left): the Restore finishes it first, so git adds the worktree under its name again and
// nothing of the old folder stays beside it.
TEST_F(WorkDeleterTest, ARestoreFinishesWhatARemovalCutShortLeftOfTheWorktreesRecord) {
    const QString folder = path(QStringLiteral("left"));
    const WorkItem item = addWorktree(folder, QStringLiteral("left"));
    const QString record = gitDirectory() + QStringLiteral("/worktrees/left");
    const QString script = path(QStringLiteral("halfway/git"));
    writeFile(script, QStringLiteral(
                          "#!/bin/sh\ncase \"$*\" in *'worktree remove'*) rm -f '%1/gitdir'; exit 0;; esac\n"
                          "exec /usr/bin/git \"$@\"\n")
                          .arg(record)
                          .toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    // Cleared now: the folder was made before.
    const DeletionOutcome cleared = await(WorkDeleter::perform(GitClient(script), item, gitDirectory(),
                                                               QDateTime::currentDateTimeUtc(), pending));
    ASSERT_EQ(cleared.kind(), DeletionOutcome::Kind::deleted) << cleared.reason().toStdString();
    ASSERT_TRUE(QFileInfo::exists(record + QStringLiteral("/HEAD")));

    EXPECT_EQ(await(WorkRestorer::undo(client, *cleared.record())), RestoreOutcome::restored());
    EXPECT_EQ(QDir(gitDirectory() + QStringLiteral("/worktrees"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("left")});
    EXPECT_EQ(headOf(folder), item.tip);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/src/deep/work.txt")));
}

TEST_F(WorkDeleterTest, AnUpstreamThatCannotBeSetAgainIsReported) {
    const QString folder = path(QStringLiteral("pushed"));
    WorkItem item = addWorktree(folder, QStringLiteral("pushed"));
    git(repo, {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
               path(QStringLiteral("nowhere"))});
    git(repo, {QStringLiteral("update-ref"), QStringLiteral("refs/remotes/origin/pushed"), *item.tip});
    git(repo, args({"branch", "--set-upstream-to=origin/pushed", "pushed"}));
    item.upstream = QStringLiteral("origin/pushed");
    const DeletionRecord record = await(perform(item, client)).record().value();

    // The remote branch went away after its pull request landed.
    git(repo, args({"update-ref", "-d", "refs/remotes/origin/pushed"}));
    const RestoreOutcome outcome = await(WorkRestorer::undo(client, record));
    EXPECT_EQ(outcome, RestoreOutcome::restoredPartly(QStringLiteral(
                           "The branch and its folder are back. Git couldn't set its upstream again: "
                           "fatal: the requested upstream branch 'origin/pushed' does not exist")));
    EXPECT_TRUE(outcome.isDone());
    EXPECT_EQ(branchTip(QStringLiteral("pushed")), item.tip);
    EXPECT_TRUE(isWorktree(folder));
}

// The branch alone made again by the user since: an upstream the user set since stays, and one
// with none gets the recorded one back. The user's own worktree of the branch at the place (at the
// recorded tip) proves no Restore's, so it is theirs: nothing of it changes, and the place is taken.
TEST_F(WorkDeleterTest, AnUpstreamTheUserSetSinceStays) {
    git(repo, {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
               path(QStringLiteral("nowhere"))});
    const auto upstreamOf = [&](const QString& branch) {
        return QString::fromUtf8(
                   git(repo, {QStringLiteral("for-each-ref"), QStringLiteral("--format=%(upstream:short)"),
                              QStringLiteral("refs/heads/") + branch}))
            .trimmed();
    };
    struct Case {
        const char* name;
        bool withFolder;  // the user's worktree of it at the place, else the branch alone
        bool ownUpstream; // the user set one of their own
    };
    int index = 0;
    for (const Case& c :
         {Case{"WorktreeWithTheirUpstream", true, true}, Case{"WorktreeWithNone", true, false},
          Case{"BranchWithTheirUpstream", false, true}, Case{"BranchWithNone", false, false}}) {
        SCOPED_TRACE(c.name);
        const QString branch = QStringLiteral("up%1").arg(++index);
        const QString folder = path(branch);
        WorkItem item = addWorktree(folder, branch);
        for (const QString& remote : {branch, QStringLiteral("mine-") + branch})
            git(repo,
                {QStringLiteral("update-ref"), QStringLiteral("refs/remotes/origin/") + remote, *item.tip});
        git(repo, {QStringLiteral("branch"), QStringLiteral("--set-upstream-to=origin/") + branch, branch});
        item.upstream = QStringLiteral("origin/") + branch;
        DeletionRecord record = await(perform(item, client)).record().value();
        ASSERT_TRUE(record.branchWasDeleted);
        ASSERT_FALSE(branchTip(branch));
        if (!c.withFolder)
            record.worktreePath.reset();

        git(repo, {QStringLiteral("branch"), branch, *item.tip});
        if (c.withFolder)
            git(repo,
                {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), folder, branch});
        if (c.ownUpstream)
            git(repo, {QStringLiteral("branch"), QStringLiteral("--set-upstream-to=origin/mine-") + branch,
                       branch});
        const QString before = upstreamOf(branch);

        const RestoreOutcome outcome = await(WorkRestorer::undo(client, record));
        if (c.withFolder) {
            EXPECT_EQ(outcome, RestoreOutcome::failed(QStringLiteral("Something is at ") + folder +
                                                      QStringLiteral(" again, so nothing was restored.")));
            EXPECT_EQ(upstreamOf(branch), before);
        } else {
            EXPECT_EQ(outcome, RestoreOutcome::restored());
            EXPECT_EQ(upstreamOf(branch), c.ownUpstream ? before : QStringLiteral("origin/") + branch);
        }
        EXPECT_EQ(branchTip(branch), item.tip);
        EXPECT_EQ(isWorktree(folder), c.withFolder);
    }
}

TEST(WorkDeleterText, FailureText) {
    CommandOutput timedOut;
    timedOut.timedOut = true;
    EXPECT_EQ(WorkDeleter::failureText(timedOut, QStringLiteral("remove the folder")),
              QStringLiteral("Git took too long to remove the folder."));
    CommandOutput silent;
    silent.status = 1;
    EXPECT_EQ(WorkDeleter::failureText(silent, QStringLiteral("delete the branch")),
              QStringLiteral("Git couldn't delete the branch: No details from Git."));
    CommandOutput lines;
    lines.status = 128;
    lines.standardError = "\n\nerror: first\nsecond\n";
    EXPECT_EQ(WorkDeleter::failureText(lines, QStringLiteral("restore the folder")),
              QStringLiteral("Git couldn't restore the folder: error: first"));
}
