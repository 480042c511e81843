#include "core/git/GitParsing.h"

#include <gtest/gtest.h>

#include <QDateTime>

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
                          "1700000000\n"_qba);
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QList<GitBranchRecord> expected = {
        {QStringLiteral("behind-main"), commit, std::nullopt, false, at},
        {QStringLiteral("fix/ünï-名"), commit, std::nullopt, false, at},
        {QStringLiteral("gone-branch"), commit, QStringLiteral("origin/gone-branch"), true, at},
        {QStringLiteral("lk"), QStringLiteral("3de2f6baf58f40ea37d9eb50090c6b1326906b29"),
         QStringLiteral("origin/lk"), false, at},
        {QStringLiteral("main"), commit, QStringLiteral("origin/main"), false, at},
    };
    EXPECT_EQ(GitParsing::branches(captured), expected);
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
         {2, 3, {QStringLiteral(".env"), QStringLiteral("build"), QStringLiteral("debug.log")}},
         {QStringLiteral("mod file.txt"), QStringLiteral("moved ü.txt"), QStringLiteral(".gitignore"),
          QStringLiteral("new dir/"), QStringLiteral("untracked.txt")}},
        {"rename, modified, untracked folder, ignored folder",
         "R  new\0old\0 M a.txt\0?? b/\0!! build/\0"_qba,
         {2, 1, {QStringLiteral("build")}},
         {QStringLiteral("new"), QStringLiteral("a.txt"), QStringLiteral("b/")}},
        {"copy source skipped; short pieces skipped",
         "C  copy\0orig\0 M\0?? \0A  added\0"_qba,
         {2, 0, {}},
         {QStringLiteral("copy"), QStringLiteral("added")}},
        {"a source path that looks like an entry is still skipped",
         " R x\0?? fake\0!! y/\0"_qba,
         {1, 0, {QStringLiteral("y")}},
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

// Scoped settings as git 2.39 prints them (config --show-scope -z --get-regexp '^filter\.'):
// the "-c" pairs that leave each driver as the user's, the system's and the command line's
// settings define it, or off.
TEST(GitParsing, OwnFilterOverrides) {
    const QByteArray lfs = "global\0filter.lfs.clean\ngit-lfs clean -- %f\0"
                           "global\0filter.lfs.smudge\ngit-lfs smudge -- %f\0"
                           "global\0filter.lfs.process\ngit-lfs filter-process\0"
                           "global\0filter.lfs.required\ntrue\0"_qba;
    const auto pair = [](const char* setting) {
        return QStringList{QStringLiteral("-c"), QString::fromUtf8(setting)};
    };
    struct Case {
        const char* name;
        QByteArray output;
        std::optional<QStringList> pairs;
    };
    const QList<Case> cases = {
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(GitParsing::ownFilterOverrides(c.output), c.pairs) << c.name;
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
