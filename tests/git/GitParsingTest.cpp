#include "core/git/reading/GitParsing.h"
#include "core/git/DecimalInteger.h"
#include "core/git/reading/GitIndex.h"

#include "GitTestSupport.h"
#include "support/IndexInMemory.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <limits>

using namespace tallix;

namespace {

const QString commit = QStringLiteral("c5005a093c918fc0b8a5378302fab223b2ce344d");

// Printed by git 2.39 for a main checkout, a detached worktree, a worktree whose folder
// was deleted, a locked one with a reason, and one in a folder with spaces and non-ASCII
// letters on a non-ASCII branch.
const QByteArray capturedWorktrees =
    "worktree /tmp/cap/repo\0HEAD c5005a093c918fc0b8a5378302fab223b2ce344d\0branch refs/heads/main\0\0"
    "worktree /tmp/cap/det\0HEAD c5005a093c918fc0b8a5378302fab223b2ce344d\0detached\0\0"
    "worktree /tmp/cap/gone\0HEAD c5005a093c918fc0b8a5378302fab223b2ce344d\0branch refs/heads/gone-branch\0"
    "prunable gitdir file points to non-existent location\0\0"
    "worktree /tmp/cap/locked\0HEAD c5005a093c918fc0b8a5378302fab223b2ce344d\0branch refs/heads/lk\0"
    "locked on a usb disk\0\0"
    "worktree /tmp/cap/wt \xc3\xbc \xe5\x90\x8d\0HEAD c5005a093c918fc0b8a5378302fab223b2ce344d\0"
    "branch refs/heads/fix/\xc3\xbcn\xc3\xaf-\xe5\x90\x8d\0\0"_qba;

GitWorktreeRecord worktree(const QString& path, std::optional<QString> branch) {
    GitWorktreeRecord r;
    r.path = path;
    r.head = commit;
    r.branch = std::move(branch);
    return r;
}

} // namespace

namespace tallix {
void PrintTo(const GitWorktreeRecord& r, std::ostream* os) {
    *os << r.path.toStdString() << " head=" << r.head.value_or(QStringLiteral("-")).toStdString()
        << " branch=" << r.branch.value_or(QStringLiteral("-")).toStdString() << " bare=" << r.isBare
        << " detached=" << r.isDetached << " locked=" << r.isLocked
        << " reason=" << r.lockReason.value_or(QStringLiteral("-")).toStdString()
        << " prunable=" << r.isPrunable;
}
void PrintTo(const GitBranchRecord& r, std::ostream* os) {
    *os << r.name.toStdString() << " " << r.tip.toStdString()
        << " upstream=" << r.upstream.value_or(QStringLiteral("-")).toStdString()
        << " gone=" << r.upstreamIsGone << " at=" << (r.committedAt ? r.committedAt->toSecsSinceEpoch() : -1);
}
} // namespace tallix

TEST(GitParsing, WorktreesFromRealOutput) {
    GitWorktreeRecord detached = worktree(QStringLiteral("/tmp/cap/det"), std::nullopt);
    detached.isDetached = true;
    GitWorktreeRecord gone = worktree(QStringLiteral("/tmp/cap/gone"), QStringLiteral("gone-branch"));
    gone.isPrunable = true;
    GitWorktreeRecord locked = worktree(QStringLiteral("/tmp/cap/locked"), QStringLiteral("lk"));
    locked.isLocked = true;
    locked.lockReason = QStringLiteral("on a usb disk");
    const QList<GitWorktreeRecord> expected = {
        worktree(QStringLiteral("/tmp/cap/repo"), QStringLiteral("main")),          detached, gone, locked,
        worktree(QStringLiteral("/tmp/cap/wt ü 名"), QStringLiteral("fix/ünï-名")),
    };
    EXPECT_EQ(GitParsing::worktrees(capturedWorktrees), expected);
}

TEST(GitParsing, WorktreeEdgeCases) {
    struct Case {
        const char* name;
        QByteArray porcelain;
        QList<GitWorktreeRecord> expected;
    };
    GitWorktreeRecord main;
    main.path = QStringLiteral("/r");
    main.head = commit;
    main.branch = QStringLiteral("main");
    GitWorktreeRecord lockedDetached;
    lockedDetached.path = QStringLiteral("/r-wt");
    lockedDetached.isDetached = true;
    lockedDetached.isLocked = true;
    GitWorktreeRecord bare;
    bare.path = QStringLiteral("/srv/app.git");
    bare.isBare = true;
    GitWorktreeRecord odd;
    odd.branch = QStringLiteral("heads/x");

    const QList<Case> cases = {
        {"lock without reason",
         "worktree /r\0HEAD c5005a093c918fc0b8a5378302fab223b2ce344d\0branch refs/heads/main\0\0"
         "worktree /r-wt\0detached\0locked\0\0"_qba,
         {main, lockedDetached}},
        {"no final empty piece",
         "worktree /r\0HEAD c5005a093c918fc0b8a5378302fab223b2ce344d\0branch refs/heads/main"_qba,
         {main}},
        {"keys before any worktree are ignored",
         "HEAD abc\0locked x\0\0worktree /r\0HEAD c5005a093c918fc0b8a5378302fab223b2ce344d\0"
         "branch refs/heads/main\0\0"_qba,
         {main}},
        {"bare entry, unknown keys", "worktree /srv/app.git\0bare\0something new\0\0"_qba, {bare}},
        {"worktree without a path, branch without the prefix", "worktree\0branch heads/x\0\0"_qba, {odd}},
        {"nothing", QByteArray(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GitParsing::worktrees(c.porcelain), c.expected);
    }
}

TEST(GitParsing, BranchesFromRealOutput) {
    const QString captured =
        QString::fromUtf8("behind-main\0c5005a093c918fc0b8a5378302fab223b2ce344d\0\0\0"
                          "1700000000\n"
                          "fix/\xc3\xbcn\xc3\xaf-\xe5\x90\x8d\0c5005a093c918fc0b8a5378302fab223b2ce344d\0\0\0"
                          "1700000000\n"
                          "gone-branch\0c5005a093c918fc0b8a5378302fab223b2ce344d\0origin/gone-branch\0gone\0"
                          "1700000000\n"
                          "lk\0"
                          "3de2f6baf58f40ea37d9eb50090c6b1326906b29\0origin/lk\0ahead 1\0"
                          "1700000000\n"
                          "main\0c5005a093c918fc0b8a5378302fab223b2ce344d\0origin/main\0\0"
                          "1700000000\0\n"
                          // git symbolic-ref refs/heads/master refs/heads/main, and one of a remote's
                          "master\0c5005a093c918fc0b8a5378302fab223b2ce344d\0\0\0"
                          "1700000000\0refs/heads/main\n"
                          "theirs\0c5005a093c918fc0b8a5378302fab223b2ce344d\0\0\0"
                          "1700000000\0refs/remotes/origin/main\n"_qba);
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QList<GitBranchRecord> expected = {
        {QStringLiteral("behind-main"), commit, std::nullopt, false, at},
        {QStringLiteral("fix/ünï-名"), commit, std::nullopt, false, at},
        {QStringLiteral("gone-branch"), commit, QStringLiteral("origin/gone-branch"), true, at},
        {QStringLiteral("lk"), QStringLiteral("3de2f6baf58f40ea37d9eb50090c6b1326906b29"),
         QStringLiteral("origin/lk"), false, at},
        {QStringLiteral("main"), commit, QStringLiteral("origin/main"), false, at},
        {QStringLiteral("master"), commit, std::nullopt, false, at, QStringLiteral("main")},
        {QStringLiteral("theirs"), commit, std::nullopt, false, at,
         QStringLiteral("refs/remotes/origin/main")},
    };
    const QList<GitBranchRecord> records = GitParsing::branches(captured);
    EXPECT_EQ(records, expected);
    // A row keeps its record's texts: branches at one commit hold one text of it.
    ASSERT_EQ(records.size(), expected.size());
    EXPECT_TRUE(records[0].tip.isSharedWith(records[6].tip));
    EXPECT_FALSE(records[3].tip.isSharedWith(records[0].tip));
}

TEST(GitParsing, BranchLinesThatAreDroppedOrPartlyRead) {
    struct Case {
        const char* name;
        QByteArray line;
        std::optional<GitBranchRecord> expected;
    };
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QList<Case> cases = {
        {"four fields",
         "x\0c5005a093c918fc0b8a5378302fab223b2ce344d\0\0"
         "1700000000"_qba,
         std::nullopt},
        {"empty tip",
         "x\0\0\0\0"
         "1700000000"_qba,
         std::nullopt},
        {"empty name",
         "\0c5005a093c918fc0b8a5378302fab223b2ce344d\0\0\0"
         "1700000000"_qba,
         std::nullopt},
        {"date not a number", "x\0c5005a093c918fc0b8a5378302fab223b2ce344d\0\0\0soon"_qba,
         GitBranchRecord{QStringLiteral("x"), commit, std::nullopt, false, std::nullopt}},
        {"date beyond what a date holds",
         "x\0c5005a093c918fc0b8a5378302fab223b2ce344d\0\0\0"
         "9223372036854775807"_qba,
         GitBranchRecord{QStringLiteral("x"), commit, std::nullopt, false, std::nullopt}},
        {"behind is not gone",
         "x\0c5005a093c918fc0b8a5378302fab223b2ce344d\0o/x\0behind 1\0"
         "1700000000"_qba,
         GitBranchRecord{QStringLiteral("x"), commit, QStringLiteral("o/x"), false, at}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<GitBranchRecord> records = GitParsing::branches(QString::fromUtf8(c.line) + u'\n');
        if (c.expected) {
            ASSERT_EQ(records.size(), 1);
            EXPECT_EQ(records.first(), *c.expected);
        } else {
            EXPECT_TRUE(records.isEmpty());
        }
    }
}

TEST(GitParsing, StashCountsPerBranch) {
    // Real output: a detached stash, one on a non-ASCII branch, a message with a colon.
    const QString captured = QString::fromUtf8("WIP on (no branch): c5005a0 init\n"
                                               "WIP on fix/\xc3\xbcn\xc3\xaf-\xe5\x90\x8d: c5005a0 init\n"
                                               "On main: keep: this\n"
                                               "WIP on main: c5005a0 init\n");
    const QHash<QString, qint64> fromCapture = {
        {QStringLiteral("(no branch)"), 1}, {QStringLiteral("fix/ünï-名"), 1}, {QStringLiteral("main"), 2}};
    EXPECT_EQ(GitParsing::stashCountsByBranch(captured), fromCapture);

    const QHash<QString, qint64> expected = {{QStringLiteral("main"), 2}, {QStringLiteral("feature/x"), 1}};
    EXPECT_EQ(GitParsing::stashCountsByBranch(QStringLiteral(
                  "WIP on main: abc fix\nOn main: keep\nOn feature/x: try\nautostash\nOn nocolon\n")),
              expected);
}

TEST(GitParsing, PatchIDPairs) {
    const QString captured =
        QStringLiteral("43834d8bdfee6681b89afac82c4d5b48f9bfe289 b19a31638372065d2cb97f5c760fee69d48346a1\n"
                       "92ef9751f0245b9a9c4c5fc246e1e78cd4cc3d46 c5005a093c918fc0b8a5378302fab223b2ce344d\n"
                       "\n"
                       "only-one-word\n"
                       "a b c\n"
                       "  spaced   out  \n");
    const QList<GitPatchID> expected = {
        {QStringLiteral("43834d8bdfee6681b89afac82c4d5b48f9bfe289"),
         QStringLiteral("b19a31638372065d2cb97f5c760fee69d48346a1")},
        {QStringLiteral("92ef9751f0245b9a9c4c5fc246e1e78cd4cc3d46"), commit},
        {QStringLiteral("spaced"), QStringLiteral("out")},
    };
    EXPECT_EQ(GitParsing::patchIDs(captured), expected);
}

TEST(GitParsing, StatusCountsAndChangedPaths) {
    struct Case {
        const char* name;
        QByteArray porcelain;
        GitStatusCounts counts;
        QStringList paths;
    };
    const QList<Case> cases = {
        {"real output with --ignored: rename with a non-ASCII name, spaces, untracked folder",
         " M mod file.txt\0R  moved \xc3\xbc.txt\0renamed \xc3\xbc.txt\0?? .gitignore\0?? new dir/\0"
         "?? untracked.txt\0!! .env\0!! build/\0!! debug.log\0"_qba,
         {2, 3, {QStringLiteral(".env"), QStringLiteral("build/"), QStringLiteral("debug.log")}},
         {QStringLiteral("mod file.txt"), QStringLiteral("moved ü.txt"), QStringLiteral(".gitignore"),
          QStringLiteral("new dir/"), QStringLiteral("untracked.txt")}},
        {"rename, modified, untracked folder, ignored folder",
         "R  new\0old\0 M a.txt\0?? b/\0!! build/\0"_qba,
         {2, 1, {QStringLiteral("build/")}},
         {QStringLiteral("new"), QStringLiteral("a.txt"), QStringLiteral("b/")}},
        {"copy source skipped; short pieces skipped",
         "C  copy\0orig\0 M\0?? \0A  added\0"_qba,
         {2, 0, {}},
         {QStringLiteral("copy"), QStringLiteral("added")}},
        {"a source path that looks like an entry is still skipped",
         " R x\0?? fake\0!! y/\0"_qba,
         {1, 0, {QStringLiteral("y/")}},
         {QStringLiteral("x")}},
        {"clean", QByteArray(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GitParsing::statusCounts(c.porcelain), c.counts);
        EXPECT_EQ(GitParsing::changedPaths(c.porcelain), c.paths);
    }
}

TEST(GitParsing, PullRequestNumber) {
    struct Case {
        const char* subject;
        std::optional<qint64> number;
    };
    const Case cases[] = {
        {"Fix login (#42)", 42},
        {"Fix login (#42)  \n", 42},
        {"Add (#12) and (#34)", 34},
        {"Fix(#7)", 7},
        {"Signed (#+5)", 5},
        {"Fix (#42a)", std::nullopt},
        {"Fix #42", std::nullopt},
        {"Fix (#)", std::nullopt},
        {"Fix (# 42)", std::nullopt},
        {"Fix (#42) later", std::nullopt},
        {"Fix (#99999999999999999999)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        EXPECT_EQ(GitParsing::pullRequestNumber(QString::fromUtf8(c.subject)), c.number);
    }
}

namespace {

// A "-c" pair as git is handed it.
QStringList configPair(const char* setting) {
    return QStringList{QStringLiteral("-c"), QString::fromUtf8(setting)};
}

// What git printed for a config question, and the "-c" pairs it gives (none: it can't be trusted).
struct ConfigPinCase {
    const char* name;
    QByteArray output;
    std::optional<QStringList> pairs;
    bool tooMany = false; // none, as they name more than the bound
};

} // namespace

// Scoped settings as git 2.39 prints them (config --show-scope -z --get-regexp '^filter\.'):
// the "-c" pairs that leave each driver as the user's, the system's and the command line's
// settings define it, or off.
TEST(GitParsing, OwnFilterOverrides) {
    const QByteArray lfs = "global\0filter.lfs.clean\ngit-lfs clean -- %f\0"
                           "global\0filter.lfs.smudge\ngit-lfs smudge -- %f\0"
                           "global\0filter.lfs.process\ngit-lfs filter-process\0"
                           "global\0filter.lfs.required\ntrue\0"_qba;
    const auto pair = configPair;
    // Drivers f0 … f(count-1), each with a local clean; the user's lfs before them.
    const auto drivers = [&](int count) {
        QByteArray output = lfs;
        for (int i = 0; i < count; ++i)
            output += "local\0filter.f"_qba + QByteArray::number(i) + ".clean\ncat" + '\0';
        return output;
    };
    // Drivers in name order, as bytes compare.
    QByteArrayList names;
    for (int i = 0; i < GitParsing::maximumFilterDrivers; ++i)
        names.append("f" + QByteArray::number(i));
    std::sort(names.begin(), names.end());
    QStringList inOrder;
    for (const QByteArray& name : std::as_const(names))
        inOrder += pair(("filter." + name + ".clean=").constData());
    const QByteArray longName(GitParsing::maximumFilterBytes, 'n');
    const QList<ConfigPinCase> cases = {
        {"no settings", {}, QStringList()},
        {"the user's own driver alone", lfs, QStringList()},
        {"the command line's", "command\0filter.x.clean\ncat\0"_qba, QStringList()},
        {"a local clean", "local\0filter.evil.clean\ntouch m\0"_qba, pair("filter.evil.clean=")},
        {"a worktree's own smudge and process",
         "worktree\0filter.evil.smudge\ntouch m\0worktree\0filter.evil.process\ntouch m\0"_qba,
         pair("filter.evil.smudge=") + pair("filter.evil.process=") + pair("filter.evil.required=false")},
        {"the user's driver redefined",
         lfs + "local\0filter.lfs.process\ntouch m\0local\0filter.lfs.required\nfalse\0"_qba,
         pair("filter.lfs.process=git-lfs filter-process") + pair("filter.lfs.required=true")},
        // An empty process turns the user's clean off too: required would fail every run.
        {"a process added to the user's clean",
         "system\0filter.x.clean\ncat\0system\0filter.x.required\0local\0filter.x.process\ntouch m\0"_qba,
         pair("filter.x.process=") + pair("filter.x.required=false")},
        {"a required flag without a value",
         "system\0filter.x.required\0local\0filter.x.required\nfalse\0"_qba, pair("filter.x.required")},
        {"drivers in name order, case kept",
         "local\0filter.b.clean\nx\0local\0filter.A.clean\nx\0local\0filter.a.b.clean\nx\0"_qba,
         pair("filter.A.clean=") + pair("filter.a.b.clean=") + pair("filter.b.clean=")},
        {"settings that start nothing", "local\0filter.clean\nx\0local\0filter.x.other\ny\0"_qba,
         QStringList()},
        {"a name git would split at its =", "local\0filter.ev=il.clean\ntouch m\0"_qba, std::nullopt},
        {"a name that is no text", "local\0filter.\xff.clean\ntouch m\0"_qba, std::nullopt},
        {"cut in a setting", "local\0filter.x.clean\ntouch m\0local\0"_qba, std::nullopt},
        {"as many drivers as the bound", drivers(GitParsing::maximumFilterDrivers), inOrder},
        {"one driver more than the bound", drivers(GitParsing::maximumFilterDrivers + 1), std::nullopt, true},
        {"seven thousand drivers", drivers(7000), std::nullopt, true},
        {"a name longer than the bound", "local\0filter."_qba + longName + ".clean\ncat" + '\0', std::nullopt,
         true},
        // Four hundred thousand settings of one driver that start nothing: one driver, no pair.
        {"one driver's settings by the hundred thousand",
         QByteArray("local\0filter.a.x\ny\0"_qba).repeated(400000), QStringList()},
    };
    for (const ConfigPinCase& c : cases) {
        EXPECT_EQ(GitParsing::ownFilterOverrides(c.output), c.pairs) << c.name;
        const GitParsing::FilterDrivers kept = GitParsing::configAnswer(c.output).filters;
        EXPECT_EQ(kept.tooMany, c.tooMany) << c.name;
        EXPECT_LE(kept.drivers.size(), GitParsing::maximumFilterDrivers) << c.name;
        EXPECT_LE(kept.keptBytes, GitParsing::maximumFilterBytes) << c.name;
    }
}

// The drivers of a command's configs together (a repository's and its submodules'): each once,
// a trusted value of a later answer in place of an earlier one, up to the bound for all.
TEST(GitParsing, FilterDriversTogether) {
    const auto pair = configPair;
    const auto drivers = [](int from, int count) {
        QByteArray output;
        for (int i = from; i < from + count; ++i)
            output += "local\0filter.f"_qba + QByteArray::number(1000 + i) + ".clean\ncat" + '\0';
        return output;
    };
    const int bound = GitParsing::maximumFilterDrivers;
    struct Case {
        const char* name;
        QList<QByteArray> outputs;
        std::optional<int> pairs; // none: refused
        bool tooMany = false;
    };
    const QList<Case> cases = {
        {"the same drivers twice", {drivers(0, 200), drivers(0, 200)}, 200},
        {"the bound's count between them", {drivers(0, 200), drivers(100, bound - 100)}, bound},
        {"one more than the bound between them",
         {drivers(0, 200), drivers(100, bound - 99)},
         std::nullopt,
         true},
        {"one past the bound on its own", {drivers(0, 1), drivers(0, bound + 1)}, std::nullopt, true},
        {"one that can't be turned off", {drivers(0, 1), "local\0filter.a=b.clean\ncat\0"_qba}, std::nullopt},
        {"one cut short", {drivers(0, 1), "local\0filter.a.clean\ncat\0local\0"_qba}, std::nullopt},
    };
    for (const Case& c : cases) {
        GitParsing::FilterDrivers together;
        for (const QByteArray& output : c.outputs)
            together.add(GitParsing::configAnswer(output).filters);
        const std::optional<QStringList> overrides = together.overrides();
        EXPECT_EQ(overrides ? std::optional<int>(int(overrides->size() / 2)) : std::nullopt, c.pairs)
            << c.name;
        EXPECT_EQ(together.tooMany, c.tooMany) << c.name;
        EXPECT_LE(together.drivers.size(), bound) << c.name;
    }

    // A driver of the repository's own in one, the user's value for it in the other.
    GitParsing::FilterDrivers together;
    together.add(GitParsing::configAnswer("local\0filter.x.clean\ntouch m\0"_qba).filters);
    together.add(GitParsing::configAnswer("global\0filter.x.process\nmine\0local\0filter.x.process\ntouch m\0"
                                          "local\0filter.x.smudge\ntouch m\0"_qba)
                     .filters);
    EXPECT_EQ(together.overrides(),
              pair("filter.x.clean=") + pair("filter.x.smudge=") + pair("filter.x.process=mine"));
}

// The same question with includes and the worktree extension asked for too: whether an answer
// in one worktree may stand for another's.
TEST(GitParsing, ConfigDiffersByWorktree) {
    struct Case {
        const char* name;
        QByteArray output;
        bool differs;
    };
    const QList<Case> cases = {
        {"no settings", {}, false},
        {"filters alone", "local\0filter.evil.clean\ntouch m\0global\0filter.lfs.clean\nx\0"_qba, false},
        {"worktree configs on", "local\0extensions.worktreeconfig\ntrue\0"_qba, true},
        {"worktree configs on without a value", "local\0extensions.worktreeconfig\0"_qba, true},
        {"worktree configs on, as git reads yes", "local\0extensions.worktreeconfig\nYes\0"_qba, true},
        {"worktree configs off", "local\0extensions.worktreeconfig\nfalse\0"_qba, false},
        {"worktree configs off, as git reads 0", "local\0extensions.worktreeconfig\n0\0"_qba, false},
        {"worktree configs set to a word git refuses", "local\0extensions.worktreeconfig\nmaybe\0"_qba, true},
        {"an include for a git folder",
         "local\0includeif.gitdir:/r/.git/worktrees/b/.path\n/r/.git/evil.cfg\0"_qba, true},
        {"an include for a branch", "local\0includeif.onbranch:topic.path\nevil.cfg\0"_qba, true},
        {"an include a worktree's own config makes", "worktree\0includeif.gitdir/i:/R/.path\nx\0"_qba, true},
        {"the user's own include for a folder", "global\0includeif.gitdir:~/work/.path\n~/work.cfg\0"_qba,
         false},
        {"cut in a setting", "local\0filter.x.clean\ntouch m\0local\0"_qba, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GitParsing::configDiffersByWorktree(c.output), c.differs) << c.name;
}

// Whole numbers of outside programs and of our cache files: digits only (and a sign, where one
// may be), to the last that fits.
TEST(GitParsing, DecimalNumbers) {
    struct Case {
        const char* text;
        std::optional<qint64> integer;
        std::optional<quint64> unsignedNumber;
    };
    const QList<Case> cases = {
        {"0", 0, 0u},
        {"12", 12, 12u},
        {"+12", 12, std::nullopt},
        {"-12", -12, std::nullopt},
        {"9223372036854775807", std::numeric_limits<qint64>::max(), 9223372036854775807u},
        {"-9223372036854775808", std::numeric_limits<qint64>::min(), std::nullopt},
        {"9223372036854775808", std::nullopt, 9223372036854775808u},
        {"18446744073709551615", std::nullopt, std::numeric_limits<quint64>::max()},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"0x1", std::nullopt, std::nullopt},
        {"\u0661", std::nullopt, std::nullopt}, // an Arabic-Indic one
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(decimalInteger(text), c.integer) << c.text;
        EXPECT_EQ(unsignedDecimal(text), c.unsignedNumber) << c.text;
    }
}

// Git's words for a boolean in any letter case, and whole numbers; anything else git refuses.
TEST(GitParsing, ConfigBoolean) {
    const QList<std::pair<QByteArray, std::optional<bool>>> cases = {
        {"true", true},
        {"YES", true},
        {"On", true},
        {"1", true},
        {"-2", true},
        {"false", false},
        {"No", false},
        {"OFF", false},
        {"0", false},
        {"00", false},
        {"", false},
        {"maybe", std::nullopt},
        {"truth", std::nullopt},
        {"1.5", std::nullopt},
        {"input", std::nullopt},
    };
    for (const auto& [value, reading] : cases)
        EXPECT_EQ(GitParsing::configBoolean(value), reading) << value.constData();
}

// Every folder named, each once, up to the bound.
TEST(GitParsing, ConfiguredWorktrees) {
    EXPECT_EQ(GitParsing::configuredWorktrees({}), QStringList());
    EXPECT_EQ(
        GitParsing::configuredWorktrees("local\0core.worktree\n../../../sub\0local\0filter.x.clean\nx\0"
                                        "worktree\0core.worktree\n/elsewhere\0local\0core.worktree\0"_qba),
        (QStringList{QStringLiteral("../../../sub"), QStringLiteral("/elsewhere")}));
    const auto folders = [](int count) {
        QByteArray output;
        for (int i = 0; i < count; ++i)
            output += "local\0core.worktree\n/w"_qba + QByteArray::number(i) + '\0';
        return output;
    };
    const int bound = GitParsing::maximumConfiguredWorktrees;
    EXPECT_EQ(GitParsing::configuredWorktrees(folders(bound)).value_or(QStringList()).size(), bound);
    EXPECT_EQ(GitParsing::configuredWorktrees(folders(bound + 1)), std::nullopt);
    EXPECT_EQ(GitParsing::configuredWorktrees(QByteArray("local\0core.worktree\n/w\0"_qba).repeated(400000)),
              QStringList{QStringLiteral("/w")});
    EXPECT_EQ(GitParsing::configuredWorktrees("local\0core.worktree\n/"_qba + QByteArray(4096, 'w') + '\0'),
              std::nullopt);
}

// One pass over an answer keeps what each question's own reading gives.
TEST(GitParsing, ConfigAnswerIsEveryReadingAtOnce) {
    const QList<QByteArray> outputs = {
        {},
        "global\0filter.lfs.clean\ngit-lfs clean -- %f\0local\0filter.lfs.process\ntouch m\0"
        "local\0extensions.worktreeconfig\ntrue\0worktree\0core.worktree\n/elsewhere\0"
        "local\0submodule.deep.ignore\nall\0local\0includeif.onbranch:x.path\nx.cfg\0"_qba,
        "local\0filter.ev=il.clean\ntouch m\0local\0submodule.de=ep.ignore\nall\0"_qba,
        "local\0filter.x.clean\ntouch m\0local\0"_qba,
        QByteArray("local\0filter.a.x\ny\0"_qba).repeated(1000) + "local\0submodule.s.ignore\nall\0"_qba,
    };
    for (const QByteArray& output : outputs) {
        const GitParsing::ConfigAnswer answer = GitParsing::configAnswer(output);
        EXPECT_EQ(answer.differsByWorktree, GitParsing::configDiffersByWorktree(output));
        EXPECT_EQ(answer.worktrees, GitParsing::configuredWorktrees(output));
        EXPECT_EQ(answer.pins, GitParsing::submoduleIgnorePins(output));
        EXPECT_EQ(answer.filters.overrides(), GitParsing::ownFilterOverrides(output));
    }
}

// Ignores of submodules as a submodule's config and its .gitmodules give them (git 2.39, asked
// with '^submodule\..*\.ignore$'): each set back to none, each name once, up to the bound.
TEST(GitParsing, SubmoduleIgnorePins) {
    const auto pair = configPair;
    // Sections for names s0 … s(count-1), each set in the config and in .gitmodules.
    const auto many = [](int count) {
        QByteArray output;
        for (const char* scope : {"local", "command"})
            for (int i = 0; i < count; ++i)
                output +=
                    QByteArray(scope) + '\0' + "submodule.s" + QByteArray::number(i) + ".ignore\nall" + '\0';
        return output;
    };
    const auto pins = [&](int count) {
        QStringList pairs;
        for (int i = 0; i < count; ++i)
            pairs += pair(QStringLiteral("submodule.s%1.ignore=none").arg(i).toUtf8().constData());
        return pairs;
    };
    const int bound = GitParsing::maximumIgnorePins;
    const QList<ConfigPinCase> cases = {
        {"no settings", {}, QStringList()},
        {"other settings", "local\0filter.x.clean\ncat\0local\0submodule.deep.url\n../deep\0"_qba,
         QStringList()},
        {"a config's and a .gitmodules' for one name, case kept",
         "local\0submodule.Deep.ignore\nall\0command\0submodule.Deep.ignore\ndirty\0"
         "global\0submodule.a.b.ignore\nuntracked\0"_qba,
         pair("submodule.Deep.ignore=none") + pair("submodule.a.b.ignore=none")},
        {"no name", "local\0submodule.ignore\nall\0local\0submodule..ignore\nall\0"_qba, QStringList()},
        {"a name git would split at its =", "local\0submodule.de=ep.ignore\nall\0"_qba, std::nullopt},
        {"a name that is no text", "local\0submodule.\xff.ignore\nall\0"_qba, std::nullopt},
        {"cut in a setting", "local\0submodule.deep.ignore\nall\0local\0"_qba, std::nullopt},
        {"as many names as the bound, each twice", many(bound), pins(bound)},
        {"one name more than the bound", many(bound + 1), std::nullopt, true},
        {"sixty thousand names", many(60000), std::nullopt, true},
    };
    for (const ConfigPinCase& c : cases) {
        const GitParsing::IgnorePins found = GitParsing::submoduleIgnorePins(c.output);
        EXPECT_EQ(found.pairs, c.pairs) << c.name;
        EXPECT_EQ(found.tooMany, c.tooMany) << c.name;
    }
}

TEST(GitParsing, StagedLinks) {
    const QByteArray listing = "100644 1111111111111111111111111111111111111111 0\ta.txt\0"
                               "160000 2222222222222222222222222222222222222222 0\tlib/sub\0"
                               "160000 2222222222222222222222222222222222222222 2\tname\twith tab\0"
                               "120000 3333333333333333333333333333333333333333 0\tlink\0"_qba;
    EXPECT_EQ(GitParsing::stagedLinks(listing), (QByteArrayList{"lib/sub", "name\twith tab"}));
}

namespace {

// An index git wrote: a file, submodule entries among files whose paths share their start, and
// one whose path is longer than the twelve bits an entry gives its length; then what prepare
// does to it.
struct WrittenIndex {
    QByteArray index;
    QByteArray shared; // the shared index a split index names
};

// As long as a path a checkout can hold, past what an entry's flags count.
const QByteArray longLink = QByteArray("deep/").repeated(818) + "subm01";

WrittenIndex writeIndex(const QString& repo, const QStringList& init,
                        const std::function<void(const QString& repo, const QString& object)>& prepare) {
    using tallix::test::git;
    QDir().mkpath(repo);
    git(repo, QStringList{QStringLiteral("init"), QStringLiteral("-q")} + init);
    tallix::test::writeFile(repo + QStringLiteral("/a.txt"), "a\n");
    // Older than any index written here: an entry as new as its index is written again in a
    // split index ("racily clean"), which would make the layout a matter of timing.
    QFile file(repo + QStringLiteral("/a.txt"));
    EXPECT_TRUE(file.open(QIODevice::ReadWrite) &&
                file.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()),
                                 QFileDevice::FileModificationTime));
    file.close();
    git(repo, {QStringLiteral("add"), QStringLiteral("a.txt")});
    git(repo, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("First")});
    const QString commit = tallix::test::headOf(repo);
    const QString blob =
        QString::fromUtf8(git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD:a.txt")})).trimmed();
    const auto stage = [&](const char* mode, const QString& object, const QString& path) {
        git(repo, {QStringLiteral("update-index"), QStringLiteral("--add"), QStringLiteral("--cacheinfo"),
                   QString::fromLatin1(mode) + u',' + object + u',' + path});
    };
    stage("160000", commit, QStringLiteral("lib/sub"));
    stage("100644", blob, QStringLiteral("lib/sub.txt"));
    stage("160000", commit, QStringLiteral("lib/sub2"));
    stage("120000", blob, QStringLiteral("lib/sub3"));
    stage("160000", commit, QString::fromLatin1(longLink));
    prepare(repo, commit);
    WrittenIndex written;
    QFile index(repo + QStringLiteral("/.git/index"));
    EXPECT_TRUE(index.open(QIODevice::ReadOnly));
    written.index = index.readAll();
    const QStringList shared =
        QDir(repo + QStringLiteral("/.git")).entryList({QStringLiteral("sharedindex.*")});
    if (!shared.isEmpty()) {
        QFile file(repo + QStringLiteral("/.git/") + shared.first());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        written.shared = file.readAll();
    }
    return written;
}

} // namespace

// Indexes git itself wrote, in each version and layout, read once each: every submodule entry,
// and only those; and the entries git is told to skip, assume-unchanged and skip-worktree ones,
// submodules left out, each with its object. Flagged before a split, they are all in the shared
// index; flagged after it, the split index keeps each again as one that only points into the
// shared index, which can't be told, and neither can more than the budget holds.
TEST(GitParsing, IndexLinksAndSkippedEntriesOfIndexesGitWrote) {
    tallix::test::isolateGit();
    QTemporaryDir dir;
    using tallix::test::git;
    const auto flag = [](const QString& repo) {
        for (const auto& [bit, path] : {std::pair{"--assume-unchanged", "a.txt"},
                                        {"--skip-worktree", "lib/sub.txt"},
                                        {"--assume-unchanged", "lib/sub3"},
                                        {"--assume-unchanged", "lib/sub"}})
            git(repo, {QStringLiteral("update-index"), QString::fromLatin1(bit), QString::fromLatin1(path)});
    };
    const auto version = [](const char* number) {
        return [number](const QString& repo) {
            git(repo, tallix::test::args({"update-index", "--index-version", number}));
        };
    };
    const auto flagged = [&](const char* number) {
        return [&, number](const QString& repo, const QString&) {
            flag(repo);
            version(number)(repo);
        };
    };
    const auto split = [](const QString& repo) {
        git(repo, {QStringLiteral("update-index"), QStringLiteral("--split-index")});
    };
    const QByteArrayList links = {longLink, "lib/sub", "lib/sub2"};
    const QStringList skipped = {QStringLiteral("a.txt 100644 assumed"),
                                 QStringLiteral("lib/sub.txt 100644 skipped"),
                                 QStringLiteral("lib/sub3 120000 assumed")};
    struct Case {
        const char* name;
        QStringList init;
        std::function<void(const QString& repo, const QString& commit)> prepare;
        QByteArrayList links;       // in the index itself
        QByteArrayList sharedLinks; // in the shared index it names
        bool pathless = false;
        QStringList skipped;       // in the index itself
        QStringList sharedSkipped; // in the shared index it names
        bool skippedGivenUp = false;
        int nameSize = 20;
        GitParsing::IndexLimits limits = {};
    };
    GitParsing::IndexLimits small;
    small.skippedBytes = 2 * (64 + 20 + 11);
    const QList<Case> cases = {
        {"version 2", {}, flagged("2"), links, {}, false, skipped},
        {"version 3, with an entry added with intent",
         {},
         [&](const QString& repo, const QString& commit) {
             tallix::test::writeFile(repo + QStringLiteral("/later.txt"), "later\n");
             git(repo, {QStringLiteral("add"), QStringLiteral("-N"), QStringLiteral("later.txt")});
             flagged("3")(repo, commit);
         },
         links,
         {},
         false,
         skipped},
        {"version 4", {}, flagged("4"), links, {}, false, skipped},
        {"object names of SHA-256",
         {QStringLiteral("--object-format=sha256")},
         flagged("2"),
         links,
         {},
         false,
         skipped,
         {},
         false,
         32},
        {"version 4 with SHA-256",
         {QStringLiteral("--object-format=sha256")},
         flagged("4"),
         links,
         {},
         false,
         skipped,
         {},
         false,
         32},
        {"none flagged", {}, [&](const QString& repo, const QString&) { version("2")(repo); }, links},
        {"a split index, flagged before the split, an entry added after it",
         {},
         [&](const QString& repo, const QString& commit) {
             flag(repo);
             split(repo);
             git(repo,
                 {QStringLiteral("update-index"), QStringLiteral("--add"), QStringLiteral("--cacheinfo"),
                  QStringLiteral("160000,") + commit + QStringLiteral(",lib/later")});
         },
         {"lib/later"},
         links,
         false,
         {},
         skipped},
        {"a split index, flagged after the split",
         {},
         [&](const QString& repo, const QString&) {
             split(repo);
             flag(repo);
         },
         {},
         links,
         true,
         {},
         {},
         true},
        {"a split index whose submodule entry changed",
         {},
         [&](const QString& repo, const QString&) {
             split(repo);
             const QString tree =
                 QString::fromUtf8(git(repo, {QStringLiteral("rev-parse"), QStringLiteral("HEAD^{tree}")}))
                     .trimmed();
             git(repo, {QStringLiteral("update-index"), QStringLiteral("--cacheinfo"),
                        QStringLiteral("160000,") + tree + QStringLiteral(",lib/sub")});
         },
         {},
         links,
         true},
        {"more skipped entries than the budget", {}, flagged("2"), links, {}, false, {}, {}, true, 20, small},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString repo = dir.filePath(QString::number(++n));
        const WrittenIndex written = writeIndex(repo, c.init, c.prepare);
        const auto read = [&](const QByteArray& bytes) {
            const std::optional<GitParsing::IndexLinks> links =
                tallix::test::indexLinks(bytes, c.nameSize, c.limits);
            EXPECT_TRUE(links.has_value());
            return links.value_or(GitParsing::IndexLinks());
        };
        const auto described = [&](const GitParsing::IndexLinks& links) {
            QStringList entries;
            for (const GitParsing::IndexLinks::Skipped& entry : links.skipped) {
                entries.append(QStringLiteral("%1 %2 %3")
                                   .arg(QString::fromUtf8(entry.path))
                                   .arg(entry.mode, 0, 8)
                                   .arg(entry.skipWorktree ? "skipped" : "assumed"));
                const QString object =
                    QString::fromUtf8(git(repo, {QStringLiteral("rev-parse"),
                                                 QStringLiteral(":") + QString::fromUtf8(entry.path)}));
                EXPECT_EQ(QString::fromLatin1(entry.objectName.toHex()), object.trimmed())
                    << entry.path.constData();
            }
            return entries;
        };
        const GitParsing::IndexLinks index = read(written.index);
        EXPECT_EQ(index.paths, c.links);
        EXPECT_EQ(index.pathless, c.pathless);
        EXPECT_EQ(described(index), c.skipped);
        EXPECT_EQ(index.skippedGivenUp, c.skippedGivenUp);
        EXPECT_EQ(index.sharedIndex.has_value(), !c.sharedLinks.isEmpty());
        EXPECT_EQ(written.shared.isEmpty(), c.sharedLinks.isEmpty());
        if (!written.shared.isEmpty()) {
            const GitParsing::IndexLinks shared = read(written.shared);
            EXPECT_EQ(shared.paths, c.sharedLinks);
            EXPECT_EQ(described(shared), c.sharedSkipped);
            EXPECT_EQ(QDir(repo + QStringLiteral("/.git")).entryList({QStringLiteral("sharedindex.*")}),
                      QStringList{QStringLiteral("sharedindex.") +
                                  QString::fromLatin1(index.sharedIndex.value_or(""))});
        }
    }
}

// Whatever an index holds, its read stops at a path longer than a checkout can hold or once the
// paths kept pass the budget, in each version and in a split index's shared half, and says so:
// never a shorter list.
TEST(GitParsing, IndexLinksStopAtTheirLimits) {
    tallix::test::isolateGit();
    QTemporaryDir dir;
    using tallix::test::git;
    const QByteArrayList all = {longLink, "lib/sub", "lib/sub2"};
    qint64 cost = 0;
    for (const QByteArray& path : all)
        cost += path.size() + GitParsing::IndexLimits::pathCost;
    const auto version = [](const char* number) {
        return [number](const QString& repo, const QString&) {
            git(repo, {QStringLiteral("update-index"), QStringLiteral("--index-version"),
                       QString::fromLatin1(number)});
        };
    };
    struct Layout {
        const char* name;
        std::function<void(const QString& repo, const QString& commit)> prepare;
        bool shared = false; // the links are in the shared index
    };
    const QList<Layout> layouts = {
        {"version 2", version("2")},
        {"version 3",
         [&](const QString& repo, const QString& commit) {
             tallix::test::writeFile(repo + QStringLiteral("/later.txt"), "later\n");
             git(repo, {QStringLiteral("add"), QStringLiteral("-N"), QStringLiteral("later.txt")});
             version("3")(repo, commit);
         }},
        {"version 4", version("4")},
        {"a split index's shared index",
         [](const QString& repo, const QString&) {
             git(repo, {QStringLiteral("update-index"), QStringLiteral("--split-index")});
         },
         true},
    };
    using Limit = GitParsing::IndexLinks::Limit;
    struct Case {
        const char* name;
        GitParsing::IndexLimits limits;
        Limit givenUp;
    };
    const QList<Case> cases = {
        {"within both", {}, Limit::none},
        {"the longest path one byte shorter",
         {qint64(longLink.size() - 1), qint64(1) << 20},
         Limit::longPath},
        {"a budget the paths just fit", {4096, cost}, Limit::none},
        {"a budget one byte short", {4096, cost - 1}, Limit::manyLinks},
    };
    int n = 0;
    for (const Layout& layout : layouts) {
        const WrittenIndex written = writeIndex(dir.filePath(QString::number(++n)), {}, layout.prepare);
        const QByteArray& bytes = layout.shared ? written.shared : written.index;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(layout.name) + ", " + c.name);
            const std::optional<GitParsing::IndexLinks> links = tallix::test::indexLinks(bytes, 20, c.limits);
            ASSERT_TRUE(links.has_value());
            EXPECT_EQ(links->givenUp, c.givenUp);
            EXPECT_EQ(links->paths, c.givenUp == Limit::none ? all : QByteArrayList());
        }
        // A file larger than the bound is not read at all.
        for (const qint64 over : {0, 1}) {
            GitParsing::IndexLimits limits;
            limits.largestFile = bytes.size() - over;
            SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(over) + " byte over its bound");
            EXPECT_EQ(tallix::test::indexLinks(bytes, 20, limits).value_or(GitParsing::IndexLinks()).givenUp,
                      over ? Limit::largeFile : Limit::none);
        }
    }

    // Real indexes past the default limits: a path a byte too long for a checkout, and more
    // submodule paths than the budget (each half of a split index within it, checked below).
    const QString repo = dir.filePath(QStringLiteral("past"));
    const WrittenIndex past = writeIndex(repo, {}, [](const QString& at, const QString& commit) {
        tallix::test::stageLinks(at, {QByteArray("long/").repeated(819) + "ss"}, commit);
    });
    EXPECT_EQ(tallix::test::indexLinks(past.index, 20).value_or(GitParsing::IndexLinks()).givenUp,
              Limit::longPath);
    QByteArrayList many;
    for (int i = 0; i < 15000; ++i)
        many.append("many/" + QByteArray::number(100000 + i));
    const WrittenIndex crowded = writeIndex(
        dir.filePath(QStringLiteral("crowded")), {},
        [&many](const QString& at, const QString& commit) { tallix::test::stageLinks(at, many, commit); });
    const std::optional<GitParsing::IndexLinks> crowdedLinks = tallix::test::indexLinks(crowded.index, 20);
    ASSERT_TRUE(crowdedLinks.has_value());
    EXPECT_EQ(crowdedLinks->givenUp, Limit::manyLinks);
    EXPECT_LE(crowdedLinks->keptBytes,
              GitParsing::IndexLimits().keptBytes + 4096 + GitParsing::IndexLimits::pathCost);
    // Each entry keeps the path before it and adds 64 bytes: 1 MiB of file, 2 GiB of paths.
    const QByteArray growing = tallix::test::growingVersion4Index(8192, 64);
    ASSERT_EQ(growing.size(), 8192 * 128 + 12 + 20);
    const std::optional<GitParsing::IndexLinks> grown = tallix::test::indexLinks(growing, 20);
    ASSERT_TRUE(grown.has_value());
    EXPECT_EQ(grown->givenUp, Limit::longPath);
    EXPECT_TRUE(grown->paths.isEmpty());
    // Under a longest path it could reach, it reads whole, or stops at the budget.
    const QByteArray short4 = tallix::test::growingVersion4Index(8, 64);
    EXPECT_EQ(tallix::test::indexLinks(short4, 20).value_or(GitParsing::IndexLinks()).paths.size(), 8);
}

// The reader of a git folder's index: read, not read (git lists it), or given up on (nobody
// can tell), a split index counted as one against the budget.
TEST(GitIndex, SubmoduleEntriesOfAGitFolder) {
    tallix::test::isolateGit();
    QTemporaryDir dir;
    using tallix::test::git;
    using Kind = GitIndex::Entries::Kind;
    const auto halves = [](int from, int count) {
        QByteArrayList paths;
        for (int i = from; i < from + count; ++i)
            paths.append("half/" + QByteArray::number(100000 + i));
        return paths;
    };
    // Links staged in two halves of count each, the second in a split index's own part.
    const auto splitIndex = [&](const QString& repo, int count, const QString& commit) {
        tallix::test::stageLinks(repo, halves(0, count), commit);
        git(repo, {QStringLiteral("update-index"), QStringLiteral("--split-index")});
        // Kept as a split: git merges the halves once the split holds more than this share.
        git(repo,
            {QStringLiteral("config"), QStringLiteral("splitIndex.maxPercentChange"), QStringLiteral("100")});
        tallix::test::stageLinks(repo, halves(count, count), commit);
    };
    struct Case {
        const char* name;
        std::function<void(const QString& repo, const QString& commit)> prepare;
        Kind kind;
        qsizetype links = 0; // read
    };
    const QList<Case> cases = {
        {"no index", [](const QString&, const QString&) {}, Kind::read},
        {"garbage",
         [](const QString& repo, const QString&) {
             tallix::test::writeFile(repo + QStringLiteral("/.git/index"), "DIRC garbage");
         },
         Kind::unreadable},
        {"growing paths",
         [](const QString& repo, const QString&) {
             tallix::test::writeFile(repo + QStringLiteral("/.git/index"),
                                     tallix::test::growingVersion4Index(8192, 64));
         },
         Kind::givenUp},
        {"a split index within the budget",
         [&](const QString& repo, const QString& commit) { splitIndex(repo, 100, commit); }, Kind::read, 203},
        {"a split index whose halves together pass it",
         [&](const QString& repo, const QString& commit) { splitIndex(repo, 8000, commit); }, Kind::givenUp},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString repo = dir.filePath(QStringLiteral("folder") + QString::number(++n));
        const WrittenIndex written = writeIndex(repo, {}, c.prepare);
        if (QByteArray(c.name).startsWith("a split"))
            ASSERT_TRUE(
                tallix::test::indexLinks(written.index, 20).value_or(GitParsing::IndexLinks()).sharedIndex);
        if (QByteArray(c.name) == "no index")
            ASSERT_TRUE(QFile::remove(repo + QStringLiteral("/.git/index")));
        const GitIndex::Entries entries = GitIndex::submoduleEntries(repo + QStringLiteral("/.git"));
        EXPECT_EQ(entries.kind, c.kind);
        EXPECT_EQ(entries.paths.size(), c.links);
    }
}

// Bytes that are no whole index give nothing, never a shorter list of entries.
TEST(GitParsing, IndexLinksOfIndexesThatDoNotRead) {
    tallix::test::isolateGit();
    QTemporaryDir dir;
    const QByteArray index =
        writeIndex(dir.filePath(QStringLiteral("repo")), {}, [](const QString& repo, const QString&) {
            tallix::test::git(repo, {QStringLiteral("update-index"), QStringLiteral("--index-version"),
                                     QStringLiteral("2")});
        }).index;
    ASSERT_TRUE(tallix::test::indexLinks(index, 20).has_value());
    const auto replaced = [&index](qsizetype at, const QByteArray& bytes) {
        QByteArray changed = index;
        changed.replace(at, bytes.size(), bytes);
        return changed;
    };
    // An extension whose size runs past the checksum, before it.
    QByteArray overlong = index.left(index.size() - 20) + "TREE\0\0\1\0"_qba + index.right(20);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QList<Case> cases = {
        {"nothing", {}},
        {"another signature", replaced(0, "DIRT")},
        {"version 1", replaced(4, "\0\0\0\1"_qba)},
        {"version 5", replaced(4, "\0\0\0\5"_qba)},
        {"more entries than it holds", replaced(8, "\0\1\0\0"_qba)},
        {"cut in an entry", index.left(80)},
        {"cut in its checksum", index.left(index.size() - 1)},
        {"an extension longer than what is left", overlong},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(tallix::test::indexLinks(c.bytes, 20).has_value()) << c.name;
}
