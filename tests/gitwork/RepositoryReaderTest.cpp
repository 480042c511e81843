#include "core/git/reading/RepositoryReader.h"
#include "core/async/RunOnPool.h"
#include "core/format/CardPaths.h"
#include "core/git/FolderSizer.h"
#include "core/git/reading/WorktreeIdentity.h"

#include "git/CountingGit.h"
#include "git/GitTestSupport.h"
#include "support/ShellScript.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tallix;
using tallix::test::args;
using tallix::test::await;
using tallix::test::CountingGit;
using tallix::test::git;
using tallix::test::headOf;
using tallix::test::makeRepository;
using tallix::test::writeFile;

namespace {

const WorkItem* find(const QList<WorkItem>& rows, const QString& id) {
    for (const WorkItem& row : rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// A repository read as git lists it, with its main checkout at folder on main at head.
RepositorySnapshot checkedOutAt(const QString& folder, const QString& name, QString head) {
    RepositorySnapshot snapshot;
    snapshot.located = {folder + QStringLiteral("/.git"), name};
    snapshot.baseCommit = QStringLiteral("abc");
    snapshot.localBaseName = QStringLiteral("main");
    GitWorktreeRecord main;
    main.path = folder;
    main.branch = QStringLiteral("main");
    main.head = std::move(head);
    snapshot.worktrees = {main};
    return snapshot;
}

// A step after git that gets no answer (a disk that stopped answering).
QCoro::Task<bool> unanswered() {
    co_return false;
}

struct RepositoryReaderTest : ::testing::Test {
    void SetUp() override { tallix::test::isolateGit(); }
    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }
    QTemporaryDir dir;
};

} // namespace

TEST(ProjectIdentity, FromRemote) {
    struct Case {
        const char* remote;
        std::optional<ProjectIdentity> identity;
    };
    const QList<Case> cases = {
        {"git@github.com:Team/App.git",
         ProjectIdentity{QStringLiteral("github.com/team/app"), QStringLiteral("App")}},
        {"https://me@GitHub.com:8443/Team/App.git/",
         ProjectIdentity{QStringLiteral("github.com/team/app"), QStringLiteral("App")}},
        {"ssh://git@host.example/org/sub/Tool.GIT",
         ProjectIdentity{QStringLiteral("host.example/org/sub/tool"), QStringLiteral("Tool")}},
        {"  /srv/git/App.git\n", ProjectIdentity{QStringLiteral("/srv/git/App"), QStringLiteral("App")}},
        {"../Sibling", ProjectIdentity{QStringLiteral("../Sibling"), QStringLiteral("Sibling")}},
        {"file:///srv/git/App.git", ProjectIdentity{QStringLiteral("/srv/git/App"), QStringLiteral("App")}},
        {"plain/relative/Repo",
         ProjectIdentity{QStringLiteral("plain/relative/Repo"), QStringLiteral("Repo")}},
        {"https://host.example", std::nullopt},
        {"https://host.example/.git", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ProjectIdentity> identity =
            ProjectIdentity::fromRemote(QString::fromUtf8(c.remote));
        EXPECT_EQ(identity.has_value(), c.identity.has_value()) << c.remote;
        if (identity && c.identity) {
            EXPECT_EQ(identity->key, c.identity->key) << c.remote;
            EXPECT_EQ(identity->name, c.identity->name) << c.remote;
        }
    }
}

TEST_F(RepositoryReaderTest, ReadsAScriptedRepository) {
    const QString home = path(QStringLiteral("home"));
    const QString seed = path(QStringLiteral("seed"));
    makeRepository(seed);
    writeFile(seed + QStringLiteral("/.gitignore"), "build/\n.env\n");
    git(seed, args({"add", ".gitignore"}));
    git(seed, args({"commit", "-qm", "ignore things"}));
    const QString origin = path(QStringLiteral("origin.git"));
    git(dir.path(), {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), seed, origin});
    const QString app = path(QStringLiteral("app"));
    git(dir.path(), {QStringLiteral("clone"), QStringLiteral("-q"), origin, app});
    git(app, args({"fetch", "-q"}));
    const QString mainTip = headOf(app);

    // Branches without worktrees: one behind main, one pushed with its own commit.
    git(app, args({"branch", "old", "HEAD~1"}));
    git(app, args({"checkout", "-q", "-b", "pushed"}));
    writeFile(app + QStringLiteral("/p.txt"), "p\n");
    git(app, args({"add", "p.txt"}));
    git(app, args({"commit", "-qm", "pushed work"}));
    git(app, args({"push", "-q", "origin", "pushed"}));
    git(app, args({"checkout", "-q", "main"}));

    // A feature worktree with an unpushed commit, a change, a new file and a stash.
    const QString feature = path(QStringLiteral("wt feature"));
    git(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), feature,
              QStringLiteral("-b"), QStringLiteral("feature")});
    writeFile(feature + QStringLiteral("/f.txt"), "f\n");
    git(feature, args({"add", "f.txt"}));
    git(feature, args({"commit", "-qm", "feature work"}));
    writeFile(feature + QStringLiteral("/a.txt"), "stashed\n");
    git(feature, args({"stash", "-q"}));
    writeFile(feature + QStringLiteral("/a.txt"), "changed\n");
    writeFile(feature + QStringLiteral("/new.txt"), "new\n");
    // Stashes on main too.
    writeFile(app + QStringLiteral("/a.txt"), "one\n");
    git(app, args({"stash", "-q"}));
    writeFile(app + QStringLiteral("/a.txt"), "two\n");
    git(app, args({"stash", "-q"}));
    // Ignored content in the main checkout.
    writeFile(app + QStringLiteral("/build/out.o"), "o");
    writeFile(app + QStringLiteral("/.env"), "SECRET=1\n");

    const QString detached = app + QStringLiteral("/.worktrees/probe");
    git(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
              QStringLiteral("--detach"), detached});
    const QString locked = path(QStringLiteral("locked"));
    git(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), locked,
              QStringLiteral("-b"), QStringLiteral("locked-branch")});
    git(app, {QStringLiteral("worktree"), QStringLiteral("lock"), QStringLiteral("--reason"),
              QStringLiteral("on a usb disk"), locked});
    const QString protectedFolder = home + QStringLiteral("/Documents/prot");
    git(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), protectedFolder,
              QStringLiteral("-b"), QStringLiteral("prot")});
    const QString gone = path(QStringLiteral("gone"));
    git(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), gone,
              QStringLiteral("-b"), QStringLiteral("gone-branch")});
    ASSERT_TRUE(QDir(gone).removeRecursively());

    const RepositoryLocator locator(home, {}, {home + QStringLiteral("/Documents")});
    const RepositoryLocator::Located located = locator.locate({feature, app});
    ASSERT_EQ(located.repositories.size(), 1);
    const LocatedRepository repository = located.repositories.first();
    EXPECT_EQ(repository.commonDirectory, app + QStringLiteral("/.git"));
    EXPECT_EQ(repository.name, QStringLiteral("app"));

    CountingGit counting(dir.path());
    const RepositorySnapshot snapshot = await(RepositoryReader::read(counting.client, repository));
    EXPECT_EQ(snapshot.failure, std::nullopt);
    EXPECT_EQ(snapshot.baseRef, QStringLiteral("origin/main"));
    EXPECT_EQ(snapshot.localBaseName, QStringLiteral("main"));
    EXPECT_EQ(snapshot.baseCommit, mainTip);
    EXPECT_EQ(snapshot.worktrees.size(), 6);
    EXPECT_EQ(snapshot.branches.size(), 7);
    const QHash<QString, qint64> stashes = {{QStringLiteral("main"), 2}, {QStringLiteral("feature"), 1}};
    EXPECT_EQ(snapshot.stashCounts, stashes);
    ASSERT_TRUE(snapshot.lastFetchedAt.has_value());
    EXPECT_LT(qAbs(snapshot.lastFetchedAt->secsTo(QDateTime::currentDateTimeUtc())), 600);
    ASSERT_TRUE(snapshot.project.has_value());
    EXPECT_EQ(snapshot.project->key, path(QStringLiteral("origin")));
    EXPECT_EQ(snapshot.project->name, QStringLiteral("origin"));
    // Worktrees, branches, stashes, remote, origin's HEAD and the first candidate.
    EXPECT_EQ(counting.calls().size(), 6);

    const QList<WorkItem> rows = RepositoryReader::items(snapshot, locator);
    ASSERT_EQ(rows.size(), 8); // six worktrees, then old and pushed
    const QString id = repository.commonDirectory;
    const WorkItem& main = rows[0];
    EXPECT_EQ(main.id, id + QStringLiteral("|worktree|") + app);
    EXPECT_TRUE(main.facts.isMainCopy);
    EXPECT_TRUE(main.facts.containsOtherWorktree);
    EXPECT_EQ(main.facts.stashCount, 2);
    EXPECT_EQ(main.tip, mainTip);
    EXPECT_EQ(main.upstream, QStringLiteral("origin/main"));
    EXPECT_TRUE(main.committedAt.has_value());
    EXPECT_EQ(main.repositoryName, QStringLiteral("app"));

    const WorkItem* featureRow = find(rows, id + QStringLiteral("|worktree|") + feature);
    ASSERT_TRUE(featureRow);
    EXPECT_FALSE(featureRow->facts.isMainCopy);
    EXPECT_EQ(featureRow->branch, QStringLiteral("feature"));
    EXPECT_EQ(featureRow->facts.stashCount, 1);
    EXPECT_TRUE(featureRow->facts.folderExists);
    EXPECT_TRUE(featureRow->facts.folderReadable);
    EXPECT_TRUE(featureRow->facts.mainBranchKnown);
    EXPECT_EQ(featureRow->upstream, std::nullopt);
    // Nothing beyond what the reading gave is filled in yet.
    EXPECT_EQ(featureRow->facts.changedFiles, std::nullopt);
    EXPECT_EQ(featureRow->ignoredFiles, std::nullopt);
    EXPECT_EQ(featureRow->size, std::nullopt);
    EXPECT_EQ(featureRow->sessions, WorkSessionSummary{});

    const WorkItem* detachedRow = find(rows, id + QStringLiteral("|worktree|") + detached);
    ASSERT_TRUE(detachedRow);
    EXPECT_TRUE(detachedRow->facts.isDetached);
    EXPECT_EQ(detachedRow->branch, std::nullopt);
    EXPECT_EQ(detachedRow->tip, mainTip);
    EXPECT_EQ(detachedRow->displayName(),
              QStringLiteral("(no branch) ") + CardPaths::homeAbbreviated(detached));

    const WorkItem* lockedRow = find(rows, id + QStringLiteral("|worktree|") + locked);
    ASSERT_TRUE(lockedRow);
    EXPECT_TRUE(lockedRow->facts.isLocked);
    EXPECT_EQ(lockedRow->facts.lockReason, QStringLiteral("on a usb disk"));

    const WorkItem* protectedRow = find(rows, id + QStringLiteral("|worktree|") + protectedFolder);
    ASSERT_TRUE(protectedRow);
    EXPECT_TRUE(protectedRow->facts.folderExists);
    EXPECT_FALSE(protectedRow->facts.folderReadable);

    const WorkItem* goneRow = find(rows, id + QStringLiteral("|worktree|") + gone);
    ASSERT_TRUE(goneRow);
    EXPECT_FALSE(goneRow->facts.folderExists);
    EXPECT_TRUE(goneRow->facts.folderReadable);

    const WorkItem& old = rows[6];
    EXPECT_EQ(old.id, id + QStringLiteral("|branch|old"));
    EXPECT_FALSE(old.facts.hasWorktree);
    EXPECT_FALSE(old.facts.folderExists);
    EXPECT_TRUE(old.facts.folderReadable);
    EXPECT_FALSE(old.facts.isMainCopy);
    EXPECT_EQ(old.worktreePath, std::nullopt);
    EXPECT_EQ(rows[7].id, id + QStringLiteral("|branch|pushed"));
    EXPECT_EQ(rows[7].upstream, std::nullopt);

    // Probes: one status (after its question for the repository's own filters) per readable
    // worktree, one count per row with a tip.
    counting.reset();
    const RepositoryReader::RowProbe featureProbe =
        await(RepositoryReader::probe(counting.client, *featureRow, id, snapshot.baseCommit));
    ASSERT_TRUE(featureProbe.counts.has_value());
    EXPECT_EQ(featureProbe.counts->changed, 1);
    EXPECT_EQ(featureProbe.counts->untracked, 1);
    EXPECT_EQ(featureProbe.commitsAtRisk, 1);
    EXPECT_EQ(counting.calls().size(), 3);

    const RepositoryReader::RowProbe pushedProbe =
        await(RepositoryReader::probe(counting.client, rows[7], id, snapshot.baseCommit));
    EXPECT_EQ(pushedProbe.counts, std::nullopt);
    EXPECT_EQ(pushedProbe.commitsAtRisk, 0);

    counting.reset();
    const RepositoryReader::RowProbe protectedProbe =
        await(RepositoryReader::probe(counting.client, *protectedRow, id, snapshot.baseCommit));
    EXPECT_EQ(protectedProbe.counts, std::nullopt);
    ASSERT_EQ(counting.calls().size(), 1); // no status in a folder it may not read
    EXPECT_TRUE(counting.calls().first().contains(QStringLiteral("rev-list")));

    const RepositoryReader::RowProbe detachedProbe =
        await(RepositoryReader::probe(counting.client, *detachedRow, id, snapshot.baseCommit));
    EXPECT_EQ(detachedProbe.commitsAtRisk, 0);
    EXPECT_EQ(detachedProbe.counts, GitStatusCounts{});

    // Ignored entries of the main checkout; only the build cache can be recreated.
    const std::optional<QStringList> ignored = await(RepositoryReader::ignoredFiles(counting.client, main));
    ASSERT_TRUE(ignored.has_value());
    // (The nested worktree is a repository of its own, not ignored content.)
    EXPECT_EQ(*ignored, (QStringList{QStringLiteral(".env"), QStringLiteral("build/")}));
    WorkItem withIgnored = main;
    withIgnored.ignoredFiles = ignored;
    EXPECT_EQ(withIgnored.irreplaceableIgnored(), QStringList{QStringLiteral(".env")});
    WorkItem nowhere = main;
    nowhere.worktreePath = path(QStringLiteral("nowhere"));
    EXPECT_EQ(await(RepositoryReader::ignoredFiles(counting.client, nowhere)), std::nullopt);
}

// A repository's config naming its main folder as its worktree makes git look for a file
// named like a revision too; the stashes are counted all the same.
TEST_F(RepositoryReaderTest, StashesAreCountedWhereTheConfigNamesAWorktree) {
    const QString app = path(QStringLiteral("app"));
    makeRepository(app);
    writeFile(app + QStringLiteral("/a.txt"), "stashed\n");
    git(app, args({"add", "a.txt"}));
    git(app, args({"stash", "-q"}));
    git(app, {QStringLiteral("config"), QStringLiteral("core.worktree"), app});
    const RepositorySnapshot snapshot = await(
        RepositoryReader::read(*GitClient::find(), {app + QStringLiteral("/.git"), QStringLiteral("app")}));
    EXPECT_EQ(snapshot.failure, std::nullopt);
    const QHash<QString, qint64> stashes = {{QStringLiteral("main"), 1}};
    EXPECT_EQ(snapshot.stashCounts, stashes);
}

TEST_F(RepositoryReaderTest, MainBranchCandidates) {
    // origin's HEAD names develop.
    const QString seed = path(QStringLiteral("seed"));
    makeRepository(seed);
    git(seed, args({"branch", "develop"}));
    const QString origin = path(QStringLiteral("origin.git"));
    git(dir.path(), {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), seed, origin});
    const QString app = path(QStringLiteral("app"));
    git(dir.path(), {QStringLiteral("clone"), QStringLiteral("-q"), origin, app});
    git(app, args({"remote", "set-head", "origin", "develop"}));
    const GitClient client = *GitClient::find();
    const RepositorySnapshot developed =
        await(RepositoryReader::read(client, {app + QStringLiteral("/.git"), QStringLiteral("app")}));
    EXPECT_EQ(developed.baseRef, QStringLiteral("origin/develop"));
    EXPECT_EQ(developed.localBaseName, QStringLiteral("develop"));
    EXPECT_EQ(developed.baseCommit, headOf(app, QStringLiteral("origin/develop")));

    // No remote, only a local master, no stashes.
    const QString local = path(QStringLiteral("local"));
    QDir().mkpath(local);
    git(local, args({"init", "-q", "-b", "master"}));
    writeFile(local + QStringLiteral("/x"), "x");
    git(local, args({"add", "x"}));
    git(local, args({"commit", "-qm", "x"}));
    const RepositorySnapshot mastered =
        await(RepositoryReader::read(client, {local + QStringLiteral("/.git"), QStringLiteral("local")}));
    EXPECT_EQ(mastered.failure, std::nullopt);
    EXPECT_EQ(mastered.baseRef, QStringLiteral("master"));
    EXPECT_EQ(mastered.localBaseName, QStringLiteral("master"));
    EXPECT_EQ(mastered.baseCommit, headOf(local));
    EXPECT_TRUE(mastered.stashCounts.isEmpty());
    EXPECT_EQ(mastered.project, std::nullopt);
    EXPECT_EQ(mastered.lastFetchedAt, std::nullopt);
    const QList<WorkItem> rows =
        RepositoryReader::items(mastered, RepositoryLocator(path(QStringLiteral("home")), {}, {}));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].facts.isMainCopy);

    // No main branch at all: the rows can't be judged.
    git(local, args({"branch", "-m", "master", "trunk"}));
    const RepositorySnapshot unknown =
        await(RepositoryReader::read(client, {local + QStringLiteral("/.git"), QStringLiteral("local")}));
    EXPECT_EQ(unknown.baseRef, std::nullopt);
    EXPECT_EQ(unknown.baseCommit, std::nullopt);
    EXPECT_FALSE(RepositoryReader::items(unknown, RepositoryLocator(path(QStringLiteral("home")), {}, {}))[0]
                     .facts.mainBranchKnown);
}

TEST_F(RepositoryReaderTest, FolderThatIsNoRepositoryAnyMore) {
    const GitClient client = *GitClient::find();
    QDir().mkpath(path(QStringLiteral("was-a-repo/.git")));
    const RepositorySnapshot snapshot = await(RepositoryReader::read(
        client, {path(QStringLiteral("was-a-repo/.git")), QStringLiteral("was-a-repo")}));
    EXPECT_EQ(snapshot.failure, QStringLiteral("Git couldn't read this repository."));
    EXPECT_TRUE(snapshot.worktrees.isEmpty());
    EXPECT_TRUE(snapshot.branches.isEmpty());
    EXPECT_EQ(snapshot.baseRef, std::nullopt);
}

TEST_F(RepositoryReaderTest, ARowKeepsItsTextsAtTheirSize) {
    // Tens of thousands of rows keep these as long as they are shown: an id with room to grow,
    // or a copy of a text the reading holds, costs each row again.
    RepositorySnapshot snapshot =
        checkedOutAt(QStringLiteral("/home/me/src/shop"), QStringLiteral("shop"), QString(40, u'a'));
    GitBranchRecord merged;
    merged.name = QStringLiteral("agent/make-the-thing-faster-1234");
    merged.tip = QString(40, u'b');
    snapshot.branches = {merged};
    const QList<WorkItem> rows =
        RepositoryReader::items(snapshot, RepositoryLocator(QStringLiteral("/home/me"), {}, {}));
    ASSERT_EQ(rows.size(), 2);
    const QStringList ids = {
        QStringLiteral("/home/me/src/shop/.git|worktree|/home/me/src/shop"),
        QStringLiteral("/home/me/src/shop/.git|branch|agent/make-the-thing-faster-1234")};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(ids[i].toStdString());
        EXPECT_EQ(rows[i].id, ids[i]);
        EXPECT_EQ(rows[i].id.capacity(), rows[i].id.size());
        EXPECT_EQ(rows[i].repositoryID.constData(), snapshot.located.commonDirectory.constData());
    }
    EXPECT_EQ(rows[1].branch->constData(), snapshot.branches.constFirst().name.constData());
    EXPECT_EQ(rows[1].tip->constData(), snapshot.branches.constFirst().tip.constData());
}

TEST_F(RepositoryReaderTest, UnbornTipIsNoTipAndNeedsNoCount) {
    RepositorySnapshot snapshot = checkedOutAt(QStringLiteral("/r"), QStringLiteral("r"), QString(40, u'0'));
    GitWorktreeRecord bare;
    bare.path = QStringLiteral("/srv/x.git");
    bare.isBare = true;
    snapshot.worktrees.prepend(bare);
    const QList<WorkItem> rows =
        RepositoryReader::items(snapshot, RepositoryLocator(QStringLiteral("/home/me"), {}, {}));
    ASSERT_EQ(rows.size(), 1); // the bare entry is no row
    EXPECT_EQ(rows[0].tip, std::nullopt);
    EXPECT_TRUE(rows[0].facts.isMainCopy); // on the main branch, though not first
    EXPECT_FALSE(rows[0].facts.folderExists);

    CountingGit counting(dir.path());
    const RepositoryReader::RowProbe probe = await(
        RepositoryReader::probe(counting.client, rows[0], QStringLiteral("/r/.git"), snapshot.baseCommit));
    EXPECT_EQ(probe.commitsAtRisk, 0);
    EXPECT_EQ(probe.counts, std::nullopt);
    EXPECT_TRUE(counting.calls().isEmpty());
}

// Git lists a folder once per record naming it; its removal drops the first. One row, the
// first record's, says so, and the other record's branch is no branch row of its own (git
// counts it as checked out there).
TEST_F(RepositoryReaderTest, AFolderTwoRecordsNameIsOneRow) {
    RepositorySnapshot snapshot;
    snapshot.located = {QStringLiteral("/r/.git"), QStringLiteral("r")};
    snapshot.baseCommit = QStringLiteral("abc");
    snapshot.localBaseName = QStringLiteral("main");
    const auto record = [](const char* path, const char* branch, const char* head) {
        GitWorktreeRecord worktree;
        worktree.path = QString::fromLatin1(path);
        worktree.branch = QString::fromLatin1(branch);
        worktree.head = QString::fromLatin1(head);
        return worktree;
    };
    snapshot.worktrees = {record("/r", "main", "abc"), record("/r/wt", "first", "111"),
                          record("/r/other", "other", "333"), record("/r/wt/", "second", "222")};
    for (const char* name : {"main", "first", "other", "second"})
        snapshot.branches.append(GitBranchRecord{QString::fromLatin1(name), QStringLiteral("abc")});
    const QList<WorkItem> rows =
        RepositoryReader::items(snapshot, RepositoryLocator(QStringLiteral("/home/me"), {}, {}));
    QStringList ids;
    for (const WorkItem& row : rows)
        ids.append(row.id);
    EXPECT_EQ(ids,
              (QStringList{QStringLiteral("/r/.git|worktree|/r"), QStringLiteral("/r/.git|worktree|/r/wt"),
                           QStringLiteral("/r/.git|worktree|/r/other")}));
    EXPECT_EQ(rows[1].branch, QStringLiteral("first"));
    EXPECT_EQ(rows[1].tip, QStringLiteral("111"));
    EXPECT_TRUE(rows[1].facts.namedByAnotherRecord);
    EXPECT_FALSE(rows[0].facts.namedByAnotherRecord);
    EXPECT_FALSE(rows[2].facts.namedByAnotherRecord);
}

// Git deletes no branch a worktree has checked out: each worktree of a branch another has
// checked out too (git worktree add -f) says so; worktrees without a branch share none.
TEST_F(RepositoryReaderTest, ABranchTwoWorktreesHaveCheckedOutIsSaidOnBoth) {
    RepositorySnapshot snapshot;
    snapshot.located = {QStringLiteral("/r/.git"), QStringLiteral("r")};
    snapshot.baseCommit = QStringLiteral("abc");
    snapshot.localBaseName = QStringLiteral("main");
    const auto record = [](const char* path, const char* branch) {
        GitWorktreeRecord worktree;
        worktree.path = QString::fromLatin1(path);
        if (branch)
            worktree.branch = QString::fromLatin1(branch);
        worktree.head = QStringLiteral("abc");
        return worktree;
    };
    snapshot.worktrees = {record("/r", "main"),        record("/w/one", "shared"),
                          record("/w/alone", "alone"), record("/w/two", "shared"),
                          record("/w/loose", nullptr), record("/w/free", nullptr)};
    const QList<WorkItem> rows =
        RepositoryReader::items(snapshot, RepositoryLocator(QStringLiteral("/home/me"), {}, {}));
    QList<bool> elsewhere;
    for (const WorkItem& row : rows)
        elsewhere.append(row.facts.branchCheckedOutElsewhere);
    EXPECT_EQ(elsewhere, (QList<bool>{false, true, false, true, false, false}));
}

// A worktree's folder that holds another record's folder (a worktree's, or a bare repository's)
// says so; a folder whose name only starts like another's, or that a second record names, holds
// nothing.
TEST_F(RepositoryReaderTest, AFolderHoldingAnotherRecordsFolderSaysSo) {
    struct Case {
        const char* name;
        QStringList records; // a "bare:" prefix marks a bare repository's record
        QList<bool> holding; // of each row, in order
    };
    const QList<Case> cases = {
        {"nested twice, and a name that starts the same",
         {QStringLiteral("/r"), QStringLiteral("/r/wt"), QStringLiteral("/rx"), QStringLiteral("/r/wt/deep")},
         {true, true, false, false}},
        {"a folder two records name",
         {QStringLiteral("/r"), QStringLiteral("/w"), QStringLiteral("/w/")},
         {false, false}},
        {"a bare repository's folder inside a worktree",
         {QStringLiteral("/w"), QStringLiteral("bare:/w/inner.git"), QStringLiteral("/w/inner.gitx")},
         {true, false}},
        {"the root", {QStringLiteral("/"), QStringLiteral("/a")}, {true, false}},
        {"a doubled slash", {QStringLiteral("/a"), QStringLiteral("/a//b")}, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepositorySnapshot snapshot;
        snapshot.located = {QStringLiteral("/r/.git"), QStringLiteral("r")};
        for (const QString& path : c.records) {
            GitWorktreeRecord record;
            record.isBare = path.startsWith(QStringLiteral("bare:"));
            record.path = record.isBare ? path.mid(5) : path;
            snapshot.worktrees.append(record);
        }
        QList<bool> holding;
        for (const WorkItem& row :
             RepositoryReader::items(snapshot, RepositoryLocator(QStringLiteral("/home/me"), {}, {})))
            holding.append(row.facts.containsOtherWorktree);
        EXPECT_EQ(holding, c.holding);
    }
}

// Every linked worktree's files are read in its own folder, whatever its branch; only the main
// checkout's (git's first record) are found as git finds them.
TEST_F(RepositoryReaderTest, OnlyTheMainCheckoutIsReadWithoutItsFolderNamed) {
    const auto record = [](const char* path, std::optional<QString> branch, bool bare = false) {
        GitWorktreeRecord worktree;
        worktree.path = QString::fromLatin1(path);
        worktree.branch = branch;
        worktree.head = QString(40, u'1');
        worktree.isBare = bare;
        return worktree;
    };
    const QString main = QStringLiteral("main");
    struct Case {
        const char* name;
        QList<GitWorktreeRecord> records;
        QStringList named; // the folders named as the work tree
    };
    const QList<Case> cases = {
        {"the main checkout, a worktree on main, one on another branch, a detached one",
         {record("/r", QStringLiteral("other")), record("/w1", main), record("/w2", QStringLiteral("x")),
          record("/w3", std::nullopt)},
         {QStringLiteral("/w1"), QStringLiteral("/w2"), QStringLiteral("/w3")}},
        {"the main checkout on main",
         {record("/r", main), record("/w1", QStringLiteral("x"))},
         {QStringLiteral("/w1")}},
        {"a bare repository's worktree on main",
         {record("/srv/x.git", std::nullopt, true), record("/w1", main)},
         {QStringLiteral("/w1")}},
    };
    const QStringList status = RepositoryReader::statusArguments();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepositorySnapshot snapshot;
        snapshot.located = {QStringLiteral("/r/.git"), QStringLiteral("r")};
        snapshot.baseCommit = QString(40, u'1');
        snapshot.localBaseName = main;
        snapshot.worktrees = c.records;
        QStringList named;
        for (const WorkItem& row :
             RepositoryReader::items(snapshot, RepositoryLocator(QStringLiteral("/home/me"), {}, {}))) {
            const QStringList arguments = RepositoryReader::onFiles(row, status);
            if (arguments != status) {
                EXPECT_EQ(arguments, GitClient::worktreeOptions(*row.worktreePath) + status);
                named.append(*row.worktreePath);
            }
        }
        EXPECT_EQ(named, c.named);
    }
}

// The steps that follow a linked worktree's git runs are the caller's to run (in a scan, with
// the next row's filter checks): one after each git run whose answer the check reads on the
// pool, and the check says its last git run was followed by one only where it was, however many
// statuses and questions the check needed: a stand-in git notes each run in the log the
// caller's step writes to. A step that got no answer (its work, given up on, done only after the
// check returned, as on a disk that answers late) counts as none: what went with it may still be
// written while the caller's next check reads it.
TEST_F(RepositoryReaderTest, WorkAlongsideACheckIsCarriedOnlyAfterItsLastGitRun) {
    // A step run on the pool as the reader would, the caller's work after it.
    const auto onPool = [](std::function<void()> work) -> QCoro::Task<bool> {
        co_await runOnPool(std::move(work));
        co_return true;
    };
    enum class Git { plain, flipsTheIndexOnce, failsTheStatus };
    struct Case {
        const char* name;
        Git git;
        bool converted; // a skipped file whose bytes git's line endings make its object
        int asked;
        bool carried;
        int unansweredStep = 0; // the step that gets no answer, its work done after the check
    };
    const QList<Case> cases = {
        {"one status", Git::plain, false, 1, true},
        {"an index changed during the first status, read again with a second", Git::flipsTheIndexOnce, false,
         2, true},
        {"git's conversion settings asked after the status", Git::plain, true, 2, true},
        {"a status git can't answer", Git::failsTheStatus, false, 0, false},
        {"the step after the status got no answer", Git::plain, false, 1, false, 1},
        {"the step after the conversion settings got no answer", Git::plain, true, 2, false, 2},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = path(QStringLiteral("case%1").arg(++n));
        const QString repo = root + QStringLiteral("/repo");
        const QString folder = root + QStringLiteral("/wt");
        makeRepository(repo);
        if (c.converted) {
            git(repo, args({"config", "core.autocrlf", "true"}));
            writeFile(repo + QStringLiteral("/local.txt"), "one\ntwo\n");
            git(repo, args({"add", "local.txt"}));
            git(repo, args({"commit", "-qm", "Local settings"}));
        }
        git(repo, args({"worktree", "add", "-q", "-b", "topic"}) << folder);
        if (c.converted)
            git(folder, args({"update-index", "--skip-worktree", "local.txt"}));

        const QString log = root + QStringLiteral("/log");
        const QByteArray once = QFile::encodeName(root) + "/flipped";
        const QByteArray status = "  *' --work-tree='*' status --porcelain=v1 -z --untracked-files'*)\n";
        QByteArray script = "printf '%s\\n' \"$*\" >> '" + QFile::encodeName(log) + "'\n";
        if (c.git == Git::flipsTheIndexOnce)
            script +=
                "case \" $* \" in\n" + status + "    [ -e '" + once + "' ] || { : > '" + once +
                "'; /usr/bin/git -C \"$2\" update-index --assume-unchanged a.txt || exit 1; };;\nesac\n";
        else if (c.git == Git::failsTheStatus)
            script += "case \" $* \" in\n" + status + "    exit 128;;\nesac\n";
        script += "exec /usr/bin/git \"$@\"\n";
        const GitClient client(root + QStringLiteral("/git"));
        ASSERT_TRUE(tallix::test::writeShellScript(client.executable(), script));

        const WorktreeIdentity::Finding identity =
            WorktreeIdentity::inspect(repo + QStringLiteral("/.git"), folder);
        ASSERT_EQ(identity.mismatch, std::nullopt);
        WorkItem item;
        item.repositoryID = repo + QStringLiteral("/.git");
        item.worktreePath = folder;
        item.facts.hasWorktree = true;
        int asked = 0;
        std::function<void()> late;
        RepositoryReader::CheckSteps steps;
        steps.afterGit = [&asked, &late, &c, log, onPool](std::function<void()> work) {
            const auto alongside = [work = std::move(work), log] {
                work();
                QFile file(log);
                if (file.open(QIODevice::Append))
                    file.write("alongside\n");
            };
            if (++asked != c.unansweredStep)
                return onPool(alongside);
            late = alongside;
            return unanswered();
        };
        const RepositoryReader::FilesCheck checked = await(
            RepositoryReader::checkFiles(client, item, identity.gitDirectory, 20s, {}, std::nullopt,
                                         RepositoryReader::readIndex(folder, identity.gitDirectory), steps));
        if (late)
            late();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(checked.changes.steppedAfterLastGit, c.carried);
        EXPECT_EQ(checked.changes.counts.has_value(), c.git != Git::failsTheStatus && !c.unansweredStep);
        EXPECT_FALSE(checked.changes.indexChanged);
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> runs = file.readAll().trimmed().split('\n');
        EXPECT_EQ(runs.count("alongside"), c.asked);
        EXPECT_EQ(runs.last() == "alongside", c.carried || c.unansweredStep) << runs.last().toStdString();
    }
}
