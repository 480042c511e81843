// Git's largest answers about a repository keep the main thread free: worktree records by the
// bound's ten thousand, each on a branch of its own, with as many stash entries, read and made
// into rows as a scan does; and an index git lists in 8 MiB, checked for submodules and asked
// about its filters. What the main thread does for a step is counted in its allocations
// (MainThreadAllocations.h) against what parsing each answer makes: a step that parses one on
// the main thread makes at least as many, one that parses them on the pool makes those of its
// git runs and of taking in their output, a small part of them. The same holds for the
// clearing's and the restore's looks at that worktree list, and for du's answer on a folder of
// ten thousand ignored entries. bench_LargeAnswersBench gives the scan's steps' longest holds in
// time.
#include "core/files/PathState.h"
#include "core/git/FolderSizer.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/clearing/WorkRestorer.h"
#include "core/git/reading/FilterAnswers.h"
#include "core/git/reading/RepositoryReader.h"
#include "core/git/reading/WorktreeSubmodules.h"

#include "git/GitTestSupport.h"
#include "support/LargeGitAnswers.h"
#include "support/MainThreadAllocations.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace std::chrono_literals;
using namespace tallix;
using tallix::test::await;

namespace {

namespace Allocations = test::MainThreadAllocations;

// What git prints in folder.
QByteArray answer(const QString& folder, const QStringList& arguments) {
    const std::optional<QByteArray> printed = test::LargeGitAnswers::git(folder, arguments);
    EXPECT_TRUE(printed.has_value()) << arguments.join(u' ').toStdString();
    return printed.value_or(QByteArray());
}

// A quarter of what parsing an answer makes: many times what a step that parses on the pool
// makes, and a quarter of what one that parses it on the main thread makes at the least.
void expectMainThreadFree(qint64 step, qint64 parsing) {
    EXPECT_LT(step, parsing / 4) << "the main thread made " << step
                                 << " allocations during the step; parsing its "
                                 << "answers there makes " << parsing;
}

struct LargeAnswersTest : ::testing::Test {
    void SetUp() override {
        if (!Allocations::available())
            GTEST_SKIP()
                << "allocations are counted through the sanitizer's allocator, which this build lacks";
        test::isolateGit();
    }
    QTemporaryDir dir;
    GitClient git = *GitClient::find();
};

} // namespace

TEST_F(LargeAnswersTest, TheBoundsWorktreeRecordsAreReadWithTheMainThreadFree) {
    ASSERT_TRUE(test::LargeGitAnswers::recordsRepository(dir.path(), 10000));
    const GitClient standIn(dir.filePath(QStringLiteral("git")));
    const LocatedRepository located{dir.filePath(QStringLiteral("app/.git")), QStringLiteral("app")};
    const RepositoryLocator locator(dir.filePath(QStringLiteral("home")), {}, {});

    RepositorySnapshot snapshot;
    QList<WorkItem> rows;
    const qint64 step = Allocations::of([&] {
        snapshot = await(RepositoryReader::read(standIn, located));
        rows = await(RepositoryReader::rowsOf(snapshot, locator)).items;
    });
    EXPECT_EQ(snapshot.failure, std::nullopt);
    EXPECT_EQ(snapshot.worktrees.size(), 10001);
    EXPECT_EQ(snapshot.branches.size(), 10001);
    EXPECT_EQ(snapshot.stashCounts.size(), 10000);
    EXPECT_EQ(snapshot.stashCounts.value(QStringLiteral("topic-9999")), 1);
    ASSERT_EQ(rows.size(), 10001); // every branch has its worktree
    const WorkItem& last = rows.last();
    EXPECT_EQ(last.worktreePath, dir.filePath(QStringLiteral("wt/w9999")));
    EXPECT_EQ(last.branch, QStringLiteral("topic-9999"));
    EXPECT_TRUE(last.committedAt.has_value());
    EXPECT_EQ(last.facts.stashCount, 1);
    EXPECT_TRUE(last.facts.folderExists);
    EXPECT_FALSE(last.facts.containsOtherWorktree || last.facts.namedByAnotherRecord ||
                 last.facts.branchCheckedOutElsewhere);

    const auto saved = [this](const char* name) {
        QFile file(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    const QByteArray worktrees = saved("worktrees.answer");
    const QByteArray branches = saved("branches.answer");
    const QByteArray stashes = saved("stashes.answer");
    const QList<std::pair<const char*, std::function<void()>>> parsers = {
        {"the worktree list", [&] { GitParsing::worktrees(worktrees); }},
        {"the branches", [&] { GitParsing::branches(QString::fromUtf8(branches)); }},
        {"the stash list", [&] { GitParsing::stashCountsByBranch(QString::fromUtf8(stashes)); }},
        {"the rows", [&] { RepositoryReader::items(snapshot, locator); }},
    };
    for (const auto& [name, parse] : parsers) {
        SCOPED_TRACE(name);
        expectMainThreadFree(step, Allocations::of(parse));
    }
}

TEST_F(LargeAnswersTest, AnIndexListedInEightMiBIsReadWithTheMainThreadFree) {
    const QString repository = dir.filePath(QStringLiteral("repo"));
    const QString worktree = dir.filePath(QStringLiteral("listed"));
    const QString gitFolder = repository + QStringLiteral("/.git/worktrees/listed");
    ASSERT_TRUE(test::LargeGitAnswers::listedIndex(repository, worktree, 140000));
    const QByteArray listing =
        answer(worktree, {QStringLiteral("ls-files"), QStringLiteral("--stage"), QStringLiteral("-z")});
    ASSERT_GT(listing.size(), 8000000);
    ASSERT_EQ(GitParsing::stagedLinks(listing), QByteArrayList{"sub"});
    const qint64 parsing = Allocations::of([&] { GitParsing::stagedLinks(listing); });

    struct Case {
        const char* name;
        std::function<void()> step; // awaits it, and checks what it found
    };
    const QList<Case> cases = {
        {"its submodules checked",
         [&] {
             const WorktreeSubmodules::Finding found =
                 await(WorktreeSubmodules::check(git, worktree, gitFolder, 60s));
             EXPECT_FALSE(found.holds);
             EXPECT_EQ(found.unread, std::nullopt);
         }},
        {"its filters asked about",
         [&] {
             const GitRunAnswer found = await(FilterAnswers().answer(
                 git, worktree, GitClient::worktreeOptions(worktree), std::nullopt, 60s));
             EXPECT_TRUE(found.filters().overrides.has_value())
                 << found.filters().failure.errorText().toStdString();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMainThreadFree(Allocations::of(c.step), parsing);
    }
}

TEST_F(LargeAnswersTest, TheClearingAndTheRestoreFindAFolderInTheBoundsWorktreeListWithTheMainThreadFree) {
    ASSERT_TRUE(test::LargeGitAnswers::recordsRepository(dir.path(), 10000));
    const GitClient standIn(dir.filePath(QStringLiteral("git")));
    const QString repository = dir.filePath(QStringLiteral("app/.git"));
    const QString last = dir.filePath(QStringLiteral("wt/w9999"));
    QFile answer(dir.filePath(QStringLiteral("worktrees.answer")));
    ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
    const QByteArray worktrees = answer.readAll();
    const qint64 parsing = Allocations::of([&] { GitParsing::worktrees(worktrees); });

    // The last record's worktree as the board offered it: its folder, an empty one, is no worktree
    // git's files name, which the clearing says once it has found the record.
    WorkItem row;
    row.id = repository + QStringLiteral("|worktree|") + last;
    row.repositoryID = repository;
    row.worktreePath = last;
    row.branch = QStringLiteral("topic-9999");
    row.tip = QString::fromLatin1(test::LargeGitAnswers::recordsTip(9999));
    row.facts.hasWorktree = row.facts.folderExists = row.facts.folderReadable = true;
    row.facts.mainBranchKnown = true;
    row.facts.changedFiles = row.facts.untrackedFiles = 0;
    row.facts.ownCommits = row.facts.commitsAtRisk = 0;
    DeletionRecord record;
    record.repositoryDirectory = repository;
    record.worktreePath = last;
    record.branch = row.branch;
    record.tip = row.tip;
    // Under way, it is settled by whether git still lists it; restored, its place (a folder with a
    // .git file, as a worktree has) is looked for in the list.
    DeletionRecord underWay = record;
    underWay.underWay = true;
    ASSERT_TRUE(test::LargeGitAnswers::write(last + QStringLiteral("/.git"), "gitdir: elsewhere\n"));

    struct Case {
        const char* name;
        std::function<void()> step; // awaits it, and checks what it found
    };
    const QList<Case> cases = {
        {"a clearing's checks",
         [&] {
             const DeletionOutcome outcome =
                 await(WorkDeleter::perform(standIn, row, repository, QDateTime::currentDateTimeUtc()));
             // Found in the list, and left for its folder, which git doesn't take for that worktree.
             EXPECT_TRUE(outcome.reason().startsWith(QStringLiteral("Git doesn't take this folder")))
                 << outcome.reason().toStdString();
         }},
        {"a record left under way settled",
         [&] { EXPECT_EQ(await(WorkDeleter::settle(standIn, underWay)), std::nullopt); }},
        {"a restore's look at its place",
         [&] {
             // A worktree checked out there, as git's files name it.
             const QString gitFolder = repository + QStringLiteral("/worktrees/w9999");
             ASSERT_TRUE(QDir().mkpath(gitFolder));
             ASSERT_TRUE(test::LargeGitAnswers::write(gitFolder + QStringLiteral("/index"), "DIRC"));
             ASSERT_TRUE(test::LargeGitAnswers::write(last + QStringLiteral("/.git"),
                                                      "gitdir: " + QFile::encodeName(gitFolder) + '\n'));
             // As a restore that made it and ended before its record did left the record.
             DeletionRecord left = record;
             left.restoring = true;
             left.step = StepNote::begin(QStringLiteral("unlock"), std::chrono::milliseconds(20000));
             left.step->made = StepNote::Made{QStringLiteral("w9999"), PathState::of(gitFolder).inode};
             const WorkRestorer::Restore restored = await(WorkRestorer::restore(standIn, left));
             // Found in the list on its branch at its tip: back already.
             EXPECT_TRUE(restored.outcome.isDone()) << restored.outcome.sentence().toStdString();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectMainThreadFree(Allocations::of(c.step), parsing);
    }
}

TEST_F(LargeAnswersTest, DusAnswerForTenThousandIgnoredEntriesIsReadWithTheMainThreadFree) {
    const QString folder = dir.filePath(QStringLiteral("folder"));
    // Each a cache folder git lists whole, which du sizes as a folder's block at least.
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList ignored;
    for (int i = 0; i < 10000; ++i) {
        const QString package = QStringLiteral("p%1/").arg(i);
        ignored.append(package + QStringLiteral("node_modules/"));
        ASSERT_EQ(::mkdir(QFile::encodeName(folder + u'/' + package).constData(), 0700), 0);
        ASSERT_EQ(::mkdir(QFile::encodeName(folder + u'/' + ignored.last()).constData(), 0700), 0);
    }
    // What reading du's records makes: each record split, its figure and its name decoded.
    QByteArray records;
    for (const QString& entry : std::as_const(ignored))
        records += "4\t" + QFile::encodeName(folder + u'/' + entry.chopped(1)) + '\0';
    const qint64 parsing = Allocations::of([&] {
        QHash<QString, qint64> sizes;
        for (const QByteArray& record : records.split('\0')) {
            const qsizetype tab = record.indexOf('\t');
            if (tab > 0)
                sizes.insert(QString::fromUtf8(record.mid(tab + 1)),
                             QString::fromUtf8(record.left(tab)).toLongLong());
        }
    });

    std::optional<FolderSize> size;
    const qint64 step = Allocations::of(
        [&] { size = await(FolderSizer::measure(folder, ignored, {}, QDateTime::currentDateTimeUtc())); });
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->cacheBytesByName.value(QStringLiteral("node_modules")), size->cacheBytes);
    EXPECT_GT(size->cacheBytes, 0);
    expectMainThreadFree(step, parsing);
}
