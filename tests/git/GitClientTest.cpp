#include "core/git/reading/GitClient.h"
#include "core/async/RunAside.h"
#include "core/files/LookWatch.h"
#include "core/git/clearing/BranchSections.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/ConfigFiles.h"
#include "core/git/reading/FilterAnswers.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/WorktreeIdentity.h"

#include "CountingGit.h"
#include "GitTestSupport.h"
#include "support/GitReadsAgain.h"
#include "support/IndexInMemory.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

using namespace std::chrono_literals;
using namespace tallix;
using tallix::test::args;
using tallix::test::git;
using tallix::test::makeRepository;
using tallix::test::writeFile;

namespace {

struct GitClientTest : ::testing::Test {
    void SetUp() override {
        tallix::test::isolateGit();
        client = GitClient::find();
        ASSERT_TRUE(client.has_value());
    }
    CommandOutput run(const QString& folder, const QStringList& arguments) {
        return tallix::test::await(CommandRunner::execute({client->command(folder, arguments)}));
    }
    // What git names repo's main folder, as a scan's read finds it.
    static std::optional<FilterAnswers::Vouch> mainVouch(const QString& repo) {
        const std::optional<FileStamp> main =
            WorktreeIdentity::mainFolder(repo + QStringLiteral("/.git"), repo);
        EXPECT_TRUE(main.has_value());
        if (!main)
            return std::nullopt;
        return FilterAnswers::Vouch{repo + QStringLiteral("/.git"), repo + QStringLiteral("/.git"), *main};
    }
    static CommandOutput statusOfMain(const GitClient& client, const FilterAnswers& filters,
                                      const QString& repo, std::chrono::milliseconds timeout) {
        return tallix::test::await(filters.runOnFiles(
            client, repo, {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z")},
            timeout, {}, mainVouch(repo)));
    }
    // The -c pairs Tallix gives every git it starts, a status's included.
    static constexpr int ownPairs = 20;
    QTemporaryDir dir;
    std::optional<GitClient> client;
};

} // namespace

// Those that judge whether a folder holds work, and those alone, run with every setting that
// would make git report less pinned: a checkout with links pinned on fails where the file
// system has none.
TEST(GitClient, OnlyCommandsThatJudgeAFolderPinWhatGitReports) {
    struct Case {
        const char* name;
        QStringList arguments;
        bool pinned;
    };
    const QList<Case> cases = {
        {"a status", args({"status", "--porcelain=v1"}), true},
        {"a status of a linked worktree", args({"--git-dir=/w/.git", "--work-tree=/w", "status"}), true},
        {"a worktree removal", args({"worktree", "remove", "--", "/w"}), true},
        {"a worktree added", args({"worktree", "add", "--", "/w", "b"}), false},
        {"a checkout", args({"--git-dir=/w/.git", "--work-tree=/w", "reset", "--hard"}), false},
        {"a path named status", args({"log", "--", "status"}), false},
    };
    const GitClient git(QStringLiteral("/usr/bin/git"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList arguments = git.command(QStringLiteral("/r"), c.arguments).arguments;
        EXPECT_EQ(arguments.contains(QStringLiteral("core.ignoreCase=false")), c.pinned);
        EXPECT_EQ(arguments.contains(QStringLiteral("core.useReplaceRefs=false")), c.pinned);
        EXPECT_EQ(arguments.mid(arguments.size() - c.arguments.size()), c.arguments);
    }
}

TEST(GitClient, CommandPinsOptionsAndCleansTheEnvironment) {
    qputenv("GIT_DIR", "/elsewhere/.git");
    qputenv("GIT_EXTERNAL_DIFF", "/bin/evil");
    qputenv("LC_ALL", "de_DE.UTF-8");
    qputenv("TALLIX_UNRELATED", "kept");
    const ShellCommand command =
        GitClient(QStringLiteral("/usr/bin/git")).command(QStringLiteral("/r"), {QStringLiteral("status")});
    qunsetenv("GIT_DIR");
    qunsetenv("GIT_EXTERNAL_DIFF");
    qunsetenv("LC_ALL");
    qunsetenv("TALLIX_UNRELATED");

    const QStringList expected = {
        QStringLiteral("-C"),     QStringLiteral("/r"),
        QStringLiteral("-c"),     QStringLiteral("core.ignoreCase=false"),
        QStringLiteral("-c"),     QStringLiteral("core.checkStat=default"),
        QStringLiteral("-c"),     QStringLiteral("core.trustctime=true"),
        QStringLiteral("-c"),     QStringLiteral("core.fileMode=true"),
        QStringLiteral("-c"),     QStringLiteral("core.symlinks=true"),
        QStringLiteral("-c"),     QStringLiteral("core.useReplaceRefs=false"),
        QStringLiteral("-c"),     QStringLiteral("core.fsmonitor=false"),
        QStringLiteral("-c"),     QStringLiteral("core.hooksPath=/dev/null"),
        QStringLiteral("-c"),     QStringLiteral("core.untrackedCache=false"),
        QStringLiteral("-c"),     QStringLiteral("core.pager=cat"),
        QStringLiteral("-c"),     QStringLiteral("core.quotePath=false"),
        QStringLiteral("-c"),     QStringLiteral("color.ui=false"),
        QStringLiteral("-c"),     QStringLiteral("gc.auto=0"),
        QStringLiteral("-c"),     QStringLiteral("maintenance.auto=false"),
        QStringLiteral("-c"),     QStringLiteral("diff.submodule=short"),
        QStringLiteral("-c"),     QStringLiteral("diff.ignoreSubmodules=none"),
        QStringLiteral("-c"),     QStringLiteral("submodule.recurse=false"),
        QStringLiteral("-c"),     QStringLiteral("status.submoduleSummary=false"),
        QStringLiteral("-c"),     QStringLiteral("status.showUntrackedFiles=normal"),
        QStringLiteral("-c"),     QStringLiteral("log.showSignature=false"),
        QStringLiteral("status"),
    };
    EXPECT_EQ(command.executable, QStringLiteral("/usr/bin/git"));
    EXPECT_EQ(command.arguments, expected);
    EXPECT_FALSE(command.directory.has_value());
    ASSERT_TRUE(command.environment.has_value());
    const QProcessEnvironment& env = *command.environment;
    EXPECT_FALSE(env.contains(QStringLiteral("GIT_DIR")));
    EXPECT_FALSE(env.contains(QStringLiteral("GIT_EXTERNAL_DIFF")));
    EXPECT_EQ(env.value(QStringLiteral("LC_ALL")), QStringLiteral("C"));
    EXPECT_EQ(env.value(QStringLiteral("GIT_OPTIONAL_LOCKS")), QStringLiteral("0"));
    EXPECT_EQ(env.value(QStringLiteral("GIT_TERMINAL_PROMPT")), QStringLiteral("0"));
    EXPECT_EQ(env.value(QStringLiteral("GIT_NO_LAZY_FETCH")), QStringLiteral("1"));
    EXPECT_EQ(env.value(QStringLiteral("TALLIX_UNRELATED")), QStringLiteral("kept"));
    EXPECT_EQ(env.value(QStringLiteral("PATH")), qEnvironmentVariable("PATH"));
}

TEST(GitClient, EachCommandSeesTheEnvironmentAsItIsThen) {
    const GitClient git(QStringLiteral("/usr/bin/git"));
    const auto valueIn = [&git](const char* name) {
        const ShellCommand command = git.command(QStringLiteral("/r"), {QStringLiteral("status")});
        return command.environment->contains(QString::fromLatin1(name))
                   ? std::optional(command.environment->value(QString::fromLatin1(name)))
                   : std::nullopt;
    };
    EXPECT_EQ(valueIn("TALLIX_LATER"), std::nullopt);
    qputenv("TALLIX_LATER", "one");
    EXPECT_EQ(valueIn("TALLIX_LATER"), QStringLiteral("one"));
    // Same length, same place among the variables.
    qputenv("TALLIX_LATER", "two");
    EXPECT_EQ(valueIn("TALLIX_LATER"), QStringLiteral("two"));
    qputenv("GIT_DIR", "/elsewhere/.git");
    EXPECT_EQ(valueIn("GIT_DIR"), std::nullopt);
    EXPECT_EQ(valueIn("TALLIX_LATER"), QStringLiteral("two"));
    qunsetenv("GIT_DIR");
    qunsetenv("TALLIX_LATER");
    EXPECT_EQ(valueIn("TALLIX_LATER"), std::nullopt);
}

TEST(GitClient, EnvironmentRemovesEveryRedirection) {
    QProcessEnvironment base;
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",
                             "GIT_ALTERNATE_OBJECT_DIRECTORIES", "GIT_EXTERNAL_DIFF"})
        base.insert(QString::fromLatin1(name), QStringLiteral("x"));
    base.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("1"));
    base.insert(QStringLiteral("HOME"), QStringLiteral("/home/me"));
    QProcessEnvironment expected;
    expected.insert(QStringLiteral("HOME"), QStringLiteral("/home/me"));
    expected.insert(QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0"));
    expected.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    expected.insert(QStringLiteral("GIT_NO_LAZY_FETCH"), QStringLiteral("1"));
    expected.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    EXPECT_EQ(GitClient::environment(base), expected);
}

TEST(GitClient, FindPrefersPathThenTheUsualPlaces) {
    QTemporaryDir dir;
    const QString fake = dir.filePath(QStringLiteral("bin/git"));
    writeFile(fake, "#!/bin/sh\n");
    writeFile(dir.filePath(QStringLiteral("plain/git")), "not executable");
    QFile::setPermissions(fake, QFile::ReadOwner | QFile::ExeOwner);
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString plain = dir.filePath(QStringLiteral("plain"));
    const bool usrBin = QFileInfo(QStringLiteral("/usr/bin/git")).isExecutable();

    const auto withPath = [](const QString& path) {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), path);
        return environment;
    };

    EXPECT_EQ(GitClient::find(withPath(plain + u':' + bin))->executable(), fake);
    // Relative entries are never searched.
    EXPECT_NE(GitClient::find(withPath(QStringLiteral("relative:") + bin))->executable(),
              QStringLiteral("relative/git"));
    if (usrBin) {
        EXPECT_EQ(GitClient::find(withPath(plain))->executable(), QStringLiteral("/usr/bin/git"));
        EXPECT_EQ(GitClient::find(QProcessEnvironment())->executable(), QStringLiteral("/usr/bin/git"));
    }
}

TEST_F(GitClientTest, RunsInTheFolderWithoutTouchingIt) {
    const QString repo = dir.filePath(QStringLiteral("repo"));
    makeRepository(repo);
    writeFile(repo + QStringLiteral("/b.txt"), "b\n");
    // A changed stat makes a plain status rewrite the index; ours must not.
    tallix::test::makeGitReadAgain(repo + QStringLiteral("/a.txt"));
    const QByteArray indexBefore = [&] {
        QFile f(repo + QStringLiteral("/.git/index"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const CommandOutput status =
        run(repo, {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z")});
    ASSERT_TRUE(status.usable()) << status.errorText().toStdString();
    EXPECT_EQ(GitParsing::statusCounts(status.standardOutput).untracked, 1);
    QFile index(repo + QStringLiteral("/.git/index"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_EQ(index.readAll(), indexBefore); // no optional index refresh

    const CommandOutput missing = run(dir.filePath(QStringLiteral("nowhere")), {QStringLiteral("status")});
    EXPECT_NE(missing.status, 0);
    EXPECT_FALSE(missing.errorText().isEmpty());
}

TEST_F(GitClientTest, PatchIDsOfAHistory) {
    const QString repo = dir.filePath(QStringLiteral("repo"));
    makeRepository(repo);
    writeFile(repo + QStringLiteral("/a.txt"), "a\nb\n");
    git(repo, {QStringLiteral("commit"), QStringLiteral("-qam"), QStringLiteral("second")});
    const QString tip = tallix::test::headOf(repo);
    const CommandOutput output = tallix::test::await(client->patchIDs(
        repo, {QStringLiteral("log"), QStringLiteral("-p"), QStringLiteral("-1"), tip}, 20s));
    ASSERT_TRUE(output.usable()) << output.errorText().toStdString();
    const QList<GitPatchID> ids = GitParsing::patchIDs(output.text());
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(ids[0].commit, tip);
    EXPECT_EQ(ids[0].patchID.size(), 40);

    // The content command failing fails the pipeline although patch-id itself succeeds.
    const CommandOutput bad = tallix::test::await(client->patchIDs(
        repo, {QStringLiteral("log"), QStringLiteral("-p"), QStringLiteral("no-such-ref")}, 20s));
    EXPECT_NE(bad.status, 0);
    EXPECT_FALSE(bad.usable());
}

TEST_F(GitClientTest, BloblessCloneNeverFetchesMissingObjects) {
    const QString source = dir.filePath(QStringLiteral("source"));
    makeRepository(source);
    writeFile(source + QStringLiteral("/a.txt"), "a\nchanged\n");
    git(source, {QStringLiteral("commit"), QStringLiteral("-qam"), QStringLiteral("second")});
    const QString origin = dir.filePath(QStringLiteral("origin.git"));
    git(dir.path(),
        {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), source, origin});
    git(origin, {QStringLiteral("config"), QStringLiteral("uploadpack.allowFilter"), QStringLiteral("true")});
    const QString clone = dir.filePath(QStringLiteral("clone"));
    git(dir.path(), {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--filter=blob:none"),
                     QStringLiteral("--no-checkout"), QStringLiteral("file://") + origin, clone});

    const CommandOutput output = tallix::test::await(
        client->patchIDs(clone, {QStringLiteral("log"), QStringLiteral("-p"), QStringLiteral("HEAD")},
                         std::chrono::milliseconds(tallix::test::hangGuardMs)));
    EXPECT_NE(output.status, 0);
    // It failed by itself, not at the time-out.
    EXPECT_FALSE(output.timedOut);
    EXPECT_FALSE(output.usable());

    // Nothing was fetched: the blobs are still missing.
    const CommandOutput missing = run(clone, {QStringLiteral("rev-list"), QStringLiteral("--objects"),
                                              QStringLiteral("--missing=print"), QStringLiteral("HEAD")});
    ASSERT_TRUE(missing.usable()) << missing.errorText().toStdString();
    EXPECT_EQ(missing.text().count(u'?'), 2);
}

// A repository's own config (local, a linked worktree's own, or a file either includes)
// names a filter program for every file: the status of a changed-looking file would run it.
// None runs; the file reads as it is, unchanged.
TEST_F(GitClientTest, RunOnFilesStartsNoFilterTheRepositoryNames) {
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString evil = QStringLiteral("touch '%1'").arg(marker);
    struct Case {
        const char* name;
        // Sets the filter up in the repository; gives the folder the status runs in.
        std::function<QString(const QString& repo)> configure;
        bool refused = false; // the run is refused instead
        QString driver = QStringLiteral("evil");
    };
    const auto config = [](const QString& folder, const QStringList& arguments) {
        git(folder, QStringList{QStringLiteral("config")} + arguments);
    };
    const QList<Case> cases = {
        {"clean",
         [&](const QString& repo) {
             config(repo, {QStringLiteral("filter.evil.clean"), evil});
             return repo;
         }},
        {"process",
         [&](const QString& repo) {
             config(repo, {QStringLiteral("filter.evil.process"), evil});
             return repo;
         }},
        {"required clean",
         [&](const QString& repo) {
             config(repo, {QStringLiteral("filter.evil.clean"), evil});
             config(repo, {QStringLiteral("filter.evil.required"), QStringLiteral("true")});
             return repo;
         }},
        {"a linked worktree's own config",
         [&](const QString& repo) {
             const QString linked = repo + QStringLiteral("-linked");
             git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                        QStringLiteral("--detach"), linked});
             config(repo, {QStringLiteral("extensions.worktreeConfig"), QStringLiteral("true")});
             config(linked, {QStringLiteral("--worktree"), QStringLiteral("filter.evil.clean"), evil});
             return linked;
         }},
        {"a file the local config includes",
         [&](const QString& repo) {
             writeFile(repo + QStringLiteral("/.git/evil.cfg"),
                       QStringLiteral("[filter \"evil\"]\n\tprocess = %1\n").arg(evil).toUtf8());
             config(repo, {QStringLiteral("include.path"), QStringLiteral("evil.cfg")});
             return repo;
         }},
        {"a file the local config includes for its own folder",
         [&](const QString& repo) {
             writeFile(repo + QStringLiteral("/.git/evil.cfg"),
                       QStringLiteral("[filter \"evil\"]\n\tclean = %1\n").arg(evil).toUtf8());
             config(repo, {QStringLiteral("includeIf.gitdir:") + repo + QStringLiteral("/.path"),
                           repo + QStringLiteral("/.git/evil.cfg")});
             return repo;
         }},
        {"a driver whose name git would split",
         [&](const QString& repo) {
             config(repo, {QStringLiteral("filter.ev=il.clean"), evil});
             return repo;
         },
         true, QStringLiteral("ev=il")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString repo = dir.filePath(QStringLiteral("repo%1").arg(++n));
        makeRepository(repo);
        writeFile(repo + QStringLiteral("/.gitattributes"), "* filter=" + c.driver.toUtf8() + "\n");
        git(repo, {QStringLiteral("add"), QStringLiteral(".gitattributes")});
        git(repo, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("Attributes")});
        const QString folder = c.configure(repo);
        tallix::test::makeGitReadAgain(folder + QStringLiteral("/a.txt"));

        const CommandOutput status = tallix::test::await(FilterAnswers().runOnFiles(
            *client, folder,
            {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z")}, 20s));
        if (c.refused) {
            EXPECT_FALSE(status.usable());
            EXPECT_EQ(status.errorText(),
                      QStringLiteral("This repository's own settings name a filter program that Tallix "
                                     "can't turn off."));
        } else {
            EXPECT_TRUE(status.usable()) << status.errorText().toStdString();
            EXPECT_EQ(status.standardOutput, QByteArray());
        }
        EXPECT_FALSE(QFileInfo::exists(marker));
        QFile::remove(marker);
    }
}

// The user's own filters (git-lfs installs its driver in the user's config) still run, also
// where the repository's own config names the same driver.
TEST_F(GitClientTest, RunOnFilesKeepsTheUsersOwnFilters) {
    const QString global = dir.filePath(QStringLiteral("gitconfig"));
    const auto restore = qScopeGuard([] { qputenv("GIT_CONFIG_GLOBAL", "/dev/null"); });
    const QString trusted = dir.filePath(QStringLiteral("trusted"));
    const QString evil = dir.filePath(QStringLiteral("evil"));
    for (const bool redefined : {false, true}) {
        SCOPED_TRACE(redefined ? "redefined by the repository" : "the user's alone");
        const QString repo = dir.filePath(redefined ? QStringLiteral("redefined") : QStringLiteral("plain"));
        makeRepository(repo);
        writeFile(repo + QStringLiteral("/.gitattributes"), "* filter=lfs\n");
        git(repo, {QStringLiteral("add"), QStringLiteral(".gitattributes")});
        git(repo, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("Attributes")});
        writeFile(global,
                  QStringLiteral("[filter \"lfs\"]\n\tclean = \"sh -c 'touch %1; cat'\"\n\trequired = true\n")
                      .arg(trusted)
                      .toUtf8());
        qputenv("GIT_CONFIG_GLOBAL", QFile::encodeName(global));
        if (redefined)
            git(repo, {QStringLiteral("config"), QStringLiteral("filter.lfs.clean"),
                       QStringLiteral("touch '%1'").arg(evil)});
        tallix::test::makeGitReadAgain(repo + QStringLiteral("/a.txt"));
        const CommandOutput status = tallix::test::await(FilterAnswers().runOnFiles(
            *client, repo, {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z")},
            20s));
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
        ASSERT_TRUE(status.usable()) << status.errorText().toStdString();
        EXPECT_EQ(status.standardOutput, QByteArray());
        EXPECT_TRUE(QFileInfo::exists(trusted));
        EXPECT_FALSE(QFileInfo::exists(evil));
        QFile::remove(trusted);
    }
}

// One pass's answers: the worktrees git named as a repository's share one question, unless a
// worktree may see settings of its own, the config changed since, or a folder is no longer
// the one git named. Statuses in the main folder and two worktrees, twice; the filter never runs.
TEST_F(GitClientTest, RunOnFilesAsksOncePerConfigAPassCanSee) {
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString evil = QStringLiteral("touch '%1'").arg(marker);
    struct Scene {
        QString repo, a, b;
        QString gitDir() const { return repo + QStringLiteral("/.git"); }
    };
    const auto config = [](const QString& folder, const QStringList& arguments) {
        git(folder, QStringList{QStringLiteral("config")} + arguments);
    };
    const auto evilFile = [&](const Scene& s) {
        const QString file = s.gitDir() + QStringLiteral("/evil.cfg");
        writeFile(file, QStringLiteral("[filter \"evil\"]\n\tclean = \"%1\"\n").arg(evil).toUtf8());
        return file;
    };
    // An empty file in the git folder, where a filter is named later.
    const auto laterFile = [](const Scene& s, const char* name) {
        const QString file = s.gitDir() + u'/' + QString::fromLatin1(name);
        writeFile(file, "");
        return file;
    };
    const auto nameIn = [&](const Scene& s, const char* name) {
        writeFile(s.gitDir() + u'/' + QString::fromLatin1(name),
                  QStringLiteral("[filter \"evil\"]\n\tclean = \"%1\"\n").arg(evil).toUtf8());
    };
    struct Case {
        const char* name;
        std::function<void(const Scene&)> configure;
        int questions;
        bool bAlone = false; // the filter is b's alone, else every folder's (at the end)
        std::function<void(const Scene&, const FilterAnswers&)> between = {}; // after the first round
        bool vouched = true;
    };
    // Tallix's own change of the config that takes a branch's sections out, as a clearing's.
    const auto takeOutBranch = [](const Scene& s, const FilterAnswers& filters) {
        const QString path = s.gitDir() + QStringLiteral("/config");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        const std::optional<BranchSections::Read> read = BranchSections::read(before, {QStringLiteral("a")});
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->entries.size(), 1);
        ASSERT_EQ(BranchSections::replace(path, before, read->bytes,
                                          BranchSections::draftOf(path + QStringLiteral(".lock"))),
                  std::nullopt);
        filters.ownChange(path, ConfigFiles::digestOf(before), ConfigFiles::digestOf(read->bytes));
    };
    const auto describeBranches = [&](const Scene& s) {
        for (const char* branch : {"a", "b"})
            config(s.repo, {QStringLiteral("branch.%1.description").arg(QLatin1String(branch)),
                            QStringLiteral("work")});
    };
    const QList<Case> cases = {
        {"the repository's own filter, for all its worktrees",
         [&](const Scene& s) { config(s.repo, {QStringLiteral("filter.evil.clean"), evil}); }, 1},
        {"a worktree config of one worktree's own",
         [&](const Scene& s) {
             config(s.repo, {QStringLiteral("extensions.worktreeConfig"), QStringLiteral("true")});
             config(s.b, {QStringLiteral("--worktree"), QStringLiteral("filter.evil.clean"), evil});
         },
         3, true},
        {"an include for one worktree's git folder",
         [&](const Scene& s) {
             config(s.repo,
                    {QStringLiteral("includeIf.gitdir:") + s.gitDir() + QStringLiteral("/worktrees/b.path"),
                     evilFile(s)});
         },
         3, true},
        {"an include for one worktree's branch",
         [&](const Scene& s) { config(s.repo, {QStringLiteral("includeIf.onbranch:b.path"), evilFile(s)}); },
         3, true},
        {"a filter the repository's config gains after its answer", [](const Scene&) {}, 2, false,
         [&](const Scene& s, const FilterAnswers&) {
             config(s.repo, {QStringLiteral("filter.evil.clean"), evil});
         }},
        {"a branch's sections Tallix takes out after its answer",
         [&](const Scene& s) {
             describeBranches(s);
             config(s.repo, {QStringLiteral("filter.evil.clean"), evil});
         },
         1, false, takeOutBranch},
        {"a filter the config gains before Tallix takes a branch's sections out", describeBranches, 2, false,
         [&](const Scene& s, const FilterAnswers& filters) {
             config(s.repo, {QStringLiteral("filter.evil.clean"), evil});
             takeOutBranch(s, filters);
         }},
        {"a filter the config gains after Tallix takes a branch's sections out", describeBranches, 2, false,
         [&](const Scene& s, const FilterAnswers& filters) {
             takeOutBranch(s, filters);
             config(s.repo, {QStringLiteral("filter.evil.clean"), evil});
         }},
        {"a filter a file the config includes gains after its answer",
         [&](const Scene& s) { config(s.repo, {QStringLiteral("include.path"), laterFile(s, "later.cfg")}); },
         2, false, [&](const Scene& s, const FilterAnswers&) { nameIn(s, "later.cfg"); }},
        {"a filter a file an included file includes gains after its answer",
         [&](const Scene& s) {
             writeFile(s.gitDir() + QStringLiteral("/outer.cfg"), "[include]\n\tpath = deep/later.cfg\n");
             laterFile(s, "deep/later.cfg");
             config(s.repo, {QStringLiteral("include.path"), QStringLiteral("outer.cfg")});
         },
         2, false, [&](const Scene& s, const FilterAnswers&) { nameIn(s, "deep/later.cfg"); }},
        {"a filter a file included for one worktree's git folder gains after its answer",
         [&](const Scene& s) {
             config(s.repo,
                    {QStringLiteral("includeIf.gitdir:") + s.gitDir() + QStringLiteral("/worktrees/b.path"),
                     laterFile(s, "later.cfg")});
         },
         6, true, [&](const Scene& s, const FilterAnswers&) { nameIn(s, "later.cfg"); }},
        {"a .git that names another repository once git named it", [](const Scene&) {}, 2, true,
         [&](const Scene& s, const FilterAnswers&) {
             const QString other = s.repo + QStringLiteral("-other");
             makeRepository(other);
             config(other, {QStringLiteral("filter.evil.clean"), evil});
             writeFile(s.b + QStringLiteral("/.git"), "gitdir: " + QFile::encodeName(other) + "/.git\n");
         }},
        {"folders git was not asked about",
         [&](const Scene& s) { config(s.repo, {QStringLiteral("filter.evil.clean"), evil}); },
         6,
         false,
         {},
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = dir.filePath(QStringLiteral("pass%1").arg(++n));
        const Scene scene{root + QStringLiteral("/repo"), root + QStringLiteral("/a"),
                          root + QStringLiteral("/b")};
        makeRepository(scene.repo);
        writeFile(scene.repo + QStringLiteral("/.gitattributes"), "* filter=evil\n");
        git(scene.repo, {QStringLiteral("add"), QStringLiteral(".gitattributes")});
        git(scene.repo, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("Attributes")});
        for (const QString& worktree : {scene.a, scene.b})
            git(scene.repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                             QStringLiteral("-b"), QFileInfo(worktree).fileName(), worktree});
        c.configure(scene);
        const QStringList folders = {scene.repo, scene.a, scene.b};
        for (const QString& folder : folders) {
            tallix::test::makeGitReadAgain(folder + QStringLiteral("/a.txt"));
        }

        tallix::test::CountingGit counting(root);
        const FilterAnswers filters;
        QHash<QString, FilterAnswers::Vouch> vouches;
        if (c.vouched) {
            const std::optional<FileStamp> main = WorktreeIdentity::mainFolder(scene.gitDir(), scene.repo);
            ASSERT_TRUE(main.has_value());
            vouches.insert(scene.repo, {scene.gitDir(), scene.gitDir(), *main});
            for (const QString& worktree : {scene.a, scene.b}) {
                const WorktreeIdentity::Finding identity =
                    tallix::test::await(WorktreeIdentity::check(scene.gitDir(), worktree));
                ASSERT_EQ(identity.mismatch, std::nullopt);
                vouches.insert(worktree, {identity.gitDirectory, scene.gitDir(), identity.gitFile});
            }
        }
        for (int round = 0; round < 2; ++round) {
            if (round == 1 && c.between)
                c.between(scene, filters);
            for (const QString& folder : folders) {
                const CommandOutput status = tallix::test::await(filters.runOnFiles(
                    counting.client, folder,
                    {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z")}, 20s,
                    {}, vouches.contains(folder) ? std::optional(vouches.value(folder)) : std::nullopt));
                EXPECT_TRUE(status.usable())
                    << folder.toStdString() << ": " << status.errorText().toStdString();
            }
        }
        EXPECT_FALSE(QFileInfo::exists(marker));
        EXPECT_EQ(counting.calls().filter(QStringLiteral(" config --show-scope ")).size(), c.questions);
        // Where git itself would run it.
        for (const QString& folder : folders)
            EXPECT_EQ(QString::fromUtf8(git(folder, {QStringLiteral("config"), QStringLiteral("--list")}))
                          .contains(QStringLiteral("filter.evil.")),
                      !c.bAlone || folder == scene.b)
                << folder.toStdString();
        QFile::remove(marker);
    }
}

// The look an answer is made from, taken ahead in a step the caller runs anyway (a scan's row
// check: the step after the status before it): the answer takes it only where it is its own
// folder's and was taken, taken after the config gained a filter, and no command found the answer
// it checked changed since; otherwise it looks for itself. The filter never runs.
TEST_F(GitClientTest, RunOnFilesTakesChecksMadeAheadOnlyWhereTheyHold) {
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString evil = QStringLiteral("touch '%1'").arg(marker);
    struct Case {
        const char* name;
        bool forOtherFolder; // made for the other worktree
        bool made;           // their work() done
        bool filterBefore;   // the filter named before their work(), else after it
        int questions;
        bool askedBetween = false; // a command in the folder, after the filter, asks the question again
    };
    const QList<Case> cases = {
        {"a filter named before the checks", false, true, true, 2},
        {"checks made for another folder, a filter named since", true, true, false, 2},
        {"checks never made, a filter named since they were asked for", false, false, false, 2},
        {"checks made, a filter named since that another command found", false, true, false, 2, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = dir.filePath(QStringLiteral("ahead%1").arg(++n));
        const QString repo = root + QStringLiteral("/repo");
        const QString gitDir = repo + QStringLiteral("/.git");
        const QStringList worktrees = {root + QStringLiteral("/a"), root + QStringLiteral("/b")};
        makeRepository(repo);
        writeFile(repo + QStringLiteral("/.gitattributes"), "* filter=evil\n");
        git(repo, args({"add", ".gitattributes"}));
        git(repo, args({"commit", "-qm", "Attributes"}));
        tallix::test::CountingGit counting(root);
        const FilterAnswers filters;
        QHash<QString, FilterAnswers::Vouch> vouches;
        for (const QString& worktree : worktrees) {
            git(repo, args({"worktree", "add", "-q", "-b"}) << QFileInfo(worktree).fileName() << worktree);
            tallix::test::makeGitReadAgain(worktree + QStringLiteral("/a.txt"));
            const WorktreeIdentity::Finding identity =
                tallix::test::await(WorktreeIdentity::check(gitDir, worktree));
            ASSERT_EQ(identity.mismatch, std::nullopt);
            vouches.insert(worktree, {identity.gitDirectory, gitDir, identity.gitFile});
        }
        const auto status = [&](const QString& folder, FilterAnswers::Ahead ahead = {}) {
            const GitRunAnswer answer = tallix::test::await(
                filters.answer(counting.client, folder, GitClient::worktreeOptions(folder),
                               vouches.value(folder), 20s, {}, std::move(ahead)));
            const CommandOutput output = tallix::test::await(counting.client.runOnFiles(
                answer.filters(), folder,
                GitClient::worktreeOptions(folder) + args({"status", "--porcelain=v1", "-z"}), 20s));
            EXPECT_TRUE(output.usable()) << folder.toStdString() << ": " << output.errorText().toStdString();
        };
        const QString& folder = worktrees.first();
        // The answer the look is for.
        status(folder);
        const QString madeFor = worktrees[c.forOtherFolder ? 1 : 0];
        const FilterAnswers::Ahead ahead =
            filters.lookAhead(madeFor, GitClient::worktreeOptions(madeFor), gitDir);
        ASSERT_FALSE(ahead.isEmpty());
        const auto nameFilter = [&] { git(repo, args({"config", "filter.evil.clean"}) << evil); };
        if (c.filterBefore)
            nameFilter();
        if (c.made)
            ahead.take(vouches.value(madeFor));
        if (!c.filterBefore)
            nameFilter();
        if (c.askedBetween)
            status(folder);
        status(folder, ahead);
        EXPECT_FALSE(QFileInfo::exists(marker));
        EXPECT_EQ(counting.calls().filter(QStringLiteral(" config --show-scope ")).size(), c.questions);
        QFile::remove(marker);
    }
}

// A worktree's look taken ahead in the step that found what git names the folder, with the git
// folder its .git names as that step read it: it reads the .git, its HEAD and commondir no more,
// the command given it takes no step aside of its own, and a filter named since the answer it
// checks was asked is still turned off.
TEST_F(GitClientTest, RunOnFilesTakesTheLookMadeWithTheWorktreesIdentity) {
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString root = dir.filePath(QStringLiteral("identity"));
    const QString repo = root + QStringLiteral("/repo");
    const QString gitDir = repo + QStringLiteral("/.git");
    const QString worktree = root + QStringLiteral("/a");
    makeRepository(repo);
    writeFile(repo + QStringLiteral("/.gitattributes"), "* filter=evil\n");
    git(repo, args({"add", ".gitattributes"}));
    git(repo, args({"commit", "-qm", "Attributes"}));
    git(repo, args({"worktree", "add", "-q", "-b", "a"}) << worktree);
    tallix::test::makeGitReadAgain(worktree + QStringLiteral("/a.txt"));
    tallix::test::CountingGit counting(root);
    const FilterAnswers filters;
    const QStringList status =
        GitClient::worktreeOptions(worktree) + args({"status", "--porcelain=v1", "-z"});
    const WorktreeIdentity::Finding identity = WorktreeIdentity::inspect(gitDir, worktree);
    ASSERT_EQ(identity.mismatch, std::nullopt);
    ASSERT_FALSE(identity.gitFileNames.isEmpty());
    const FilterAnswers::Vouch vouch{identity.gitDirectory, gitDir, identity.gitFile};
    // The answer the look checks.
    EXPECT_TRUE(
        tallix::test::await(filters.runOnFiles(counting.client, worktree, status, 20s, {}, vouch)).usable());
    git(repo, args({"config", "filter.evil.clean"}) << QStringLiteral("touch '%1'").arg(marker));

    static std::mutex guard;
    static QHash<QString, int> looks;
    static std::atomic<int> aside;
    detail::lookWatch = [](const QString& path) {
        const std::lock_guard<std::mutex> held(guard);
        ++looks[path];
    };
    detail::stepWatch = [](QThreadPool* pool) {
        if (pool == asidePool())
            ++aside;
    };
    const auto unwatched = qScopeGuard([] {
        detail::lookWatch = nullptr;
        detail::stepWatch = nullptr;
    });
    const FilterAnswers::Ahead ahead =
        filters.lookAhead(worktree, GitClient::worktreeOptions(worktree), gitDir);
    ASSERT_FALSE(ahead.isEmpty());
    ahead.take(vouch, nullptr, identity.gitFileNames);
    {
        const std::lock_guard<std::mutex> held(guard);
        EXPECT_EQ(looks.value(worktree + QStringLiteral("/.git")), 0);
        EXPECT_EQ(looks.value(identity.gitDirectory + QStringLiteral("/HEAD")), 0);
        EXPECT_EQ(looks.value(identity.gitDirectory + QStringLiteral("/commondir")), 0);
    }
    const CommandOutput output =
        tallix::test::await(filters.runOnFiles(counting.client, worktree, status, 20s, {}, vouch, ahead));
    EXPECT_TRUE(output.usable()) << output.errorText().toStdString();
    EXPECT_EQ(aside, 0);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(counting.calls().filter(QStringLiteral(" config --show-scope ")).size(), 2);
}

// The answer made early (while a scan checks a repository's tips), its question asked once
// however often: checked before the command after it, it asks nothing more, but a filter named
// in between is off too.
TEST_F(GitClientTest, RunOnFilesChecksAnAnswerAskedEarly) {
    const QString marker = dir.filePath(QStringLiteral("ran"));
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "a filter named after the question" : "nothing named since");
        const QString root = dir.filePath(named ? QStringLiteral("named") : QStringLiteral("unchanged"));
        const QString repo = root + QStringLiteral("/repo");
        makeRepository(repo);
        writeFile(repo + QStringLiteral("/.gitattributes"), "* filter=evil\n");
        git(repo, args({"add", ".gitattributes"}));
        git(repo, args({"commit", "-qm", "Attributes"}));
        tallix::test::makeGitReadAgain(repo + QStringLiteral("/a.txt"));
        tallix::test::CountingGit counting(root);
        const FilterAnswers filters;
        std::optional<GitRunAnswer> early;
        for (int asked = 0; asked < 2; ++asked)
            early = tallix::test::await(filters.answer(counting.client, repo, {}, mainVouch(repo), 20s));
        if (named)
            git(repo, args({"config", "filter.evil.clean"}) << QStringLiteral("touch '%1'").arg(marker));
        const GitRunAnswer checked = tallix::test::await(early->checked(counting.client, 20s));
        const CommandOutput status = tallix::test::await(counting.client.runOnFiles(
            checked.filters(), repo, args({"status", "--porcelain=v1", "-z"}), 20s));
        EXPECT_TRUE(status.usable()) << status.errorText().toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker));
        EXPECT_EQ(counting.calls().filter(QStringLiteral(" config --show-scope ")).size(), named ? 2 : 1);
        QFile::remove(marker);
    }
}

// Submodules as an agent may leave them, whose own configs name a filter program for every
// file, a file in each looking changed to git: git's status looks into each checked-out one
// and would run their filters there. None runs, the user's own still does, and the work inside
// still shows.
TEST_F(GitClientTest, RunOnFilesStartsNoFilterASubmoduleNames) {
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString evil = QStringLiteral("touch '%1'").arg(marker);
    const QString trusted = dir.filePath(QStringLiteral("trusted"));
    const QString global = dir.filePath(QStringLiteral("gitconfig"));
    writeFile(
        global,
        QStringLiteral("[filter \"evil\"]\n\tclean = \"sh -c 'touch %1; cat'\"\n").arg(trusted).toUtf8());
    const auto restore = qScopeGuard([] { qputenv("GIT_CONFIG_GLOBAL", "/dev/null"); });
    const QString inner = tallix::test::filteredSubmoduleSource(dir.filePath(QStringLiteral("sources")));
    // Each case starts from a copy: git's submodule folders name each other by relative paths.
    const QString made = dir.filePath(QStringLiteral("made"));
    makeRepository(made);
    tallix::test::addSubmodule(made, inner, QStringLiteral("sub"));
    const auto config = [](const QString& folder, const QStringList& arguments) {
        git(folder, QStringList{QStringLiteral("config")} + arguments);
    };
    const auto clean = [&](const QString& folder) {
        config(folder, {QStringLiteral("filter.evil.clean"), evil});
    };
    struct Case {
        const char* name;
        // Sets the filter up in the repository holding the submodule "sub" (and "sub/deep");
        // gives the folder the status runs in.
        std::function<QString(const QString& repo)> configure;
        qsizetype changed = 0; // entries the status shows
        bool usersOwn = false; // the user's config names the driver too
    };
    const QList<Case> cases = {
        {"a submodule's clean",
         [&](const QString& repo) {
             clean(repo + QStringLiteral("/sub"));
             return repo;
         }},
        {"a submodule's process",
         [&](const QString& repo) {
             config(repo + QStringLiteral("/sub"), {QStringLiteral("filter.evil.process"), evil});
             return repo;
         }},
        {"a submodule's submodule",
         [&](const QString& repo) {
             clean(repo + QStringLiteral("/sub/deep"));
             return repo;
         }},
        {"a file a submodule's config includes",
         [&](const QString& repo) {
             writeFile(repo + QStringLiteral("/.git/modules/sub/evil.cfg"),
                       QStringLiteral("[filter \"evil\"]\n\tclean = %1\n").arg(evil).toUtf8());
             config(repo + QStringLiteral("/sub"),
                    {QStringLiteral("include.path"), QStringLiteral("evil.cfg")});
             return repo;
         }},
        {"a submodule's own worktree config",
         [&](const QString& repo) {
             const QString sub = repo + QStringLiteral("/sub");
             config(sub, {QStringLiteral("extensions.worktreeConfig"), QStringLiteral("true")});
             config(sub, {QStringLiteral("--worktree"), QStringLiteral("filter.evil.clean"), evil});
             return repo;
         }},
        {"a repository added as it is, its .git folder inside",
         [&](const QString& repo) {
             git(repo, {QStringLiteral("clone"), QStringLiteral("-q"), inner, QStringLiteral("held")});
             git(repo, {QStringLiteral("add"), QStringLiteral("held")});
             git(repo, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("Held")});
             clean(repo + QStringLiteral("/held"));
             return repo;
         }},
        {"a linked worktree's submodules",
         [&](const QString& repo) {
             const QString linked = repo + QStringLiteral("-linked");
             git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                        QStringLiteral("--detach"), linked});
             tallix::test::checkOutSubmodules(linked);
             clean(linked + QStringLiteral("/sub"));
             clean(linked + QStringLiteral("/sub/deep"));
             return linked;
         }},
        {"a split index that names a changed submodule entry by its place alone",
         [&](const QString& repo) {
             git(repo, {QStringLiteral("update-index"), QStringLiteral("--split-index")});
             git(repo + QStringLiteral("/sub"),
                 {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                  QStringLiteral("-m"), QStringLiteral("More")});
             git(repo, {QStringLiteral("add"), QStringLiteral("sub")});
             QFile index(repo + QStringLiteral("/.git/index"));
             EXPECT_TRUE(index.open(QIODevice::ReadOnly));
             EXPECT_TRUE(
                 tallix::test::indexLinks(index.readAll(), 20).value_or(GitParsing::IndexLinks()).pathless);
             clean(repo + QStringLiteral("/sub"));
             return repo;
         },
         1},
        {"a changed file in a submodule's submodule",
         [&](const QString& repo) {
             clean(repo + QStringLiteral("/sub/deep"));
             writeFile(repo + QStringLiteral("/sub/deep/a.txt"), "changed\n");
             return repo;
         },
         1},
        {"an untracked file in a submodule",
         [&](const QString& repo) {
             clean(repo + QStringLiteral("/sub"));
             writeFile(repo + QStringLiteral("/sub/new.txt"), "new\n");
             return repo;
         },
         1},
        {"a monitor a submodule's config names",
         [&](const QString& repo) {
             config(repo + QStringLiteral("/sub"), {QStringLiteral("core.fsmonitor"), evil});
             return repo;
         }},
        {"the user's own driver, redefined by a submodule",
         [&](const QString& repo) {
             clean(repo + QStringLiteral("/sub"));
             return repo;
         },
         0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString repo = dir.filePath(QStringLiteral("repo%1").arg(++n));
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), made, repo}), 0);
        const QString folder = c.configure(repo);
        for (const QString& file :
             {QStringLiteral("/sub/a.txt"), QStringLiteral("/sub/deep/a.txt"), QStringLiteral("/held/a.txt")})
            if (QFileInfo::exists(folder + file))
                tallix::test::makeGitReadAgain(folder + file);

        if (c.usersOwn)
            qputenv("GIT_CONFIG_GLOBAL", QFile::encodeName(global));
        const CommandOutput status = tallix::test::await(FilterAnswers().runOnFiles(
            *client, folder,
            {QStringLiteral("status"), QStringLiteral("--porcelain=v1"), QStringLiteral("-z")}, 20s));
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
        EXPECT_TRUE(status.usable()) << status.errorText().toStdString();
        const GitStatusCounts counts = GitParsing::statusCounts(status.standardOutput);
        EXPECT_EQ(counts.changed + counts.untracked, c.changed) << status.standardOutput.toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker));
        EXPECT_EQ(QFileInfo::exists(trusted), c.usersOwn);
        QFile::remove(marker);
        QFile::remove(trusted);
    }
}

// Ignores of submodules by the thousand (a repository's config, or a checked-out submodule's
// .gitmodules): past the bound the command is refused with the reason, and no git is given more
// pairs than the bound; up to it, each name is pinned once however many configs name it, and
// worked out with the answer, which the pass's later commands share.
TEST_F(GitClientTest, RunOnFilesPinsSubmoduleIgnoresUpToTheBound) {
    const auto sections = [](int from, int count) {
        QByteArray text;
        for (int i = from; i < from + count; ++i)
            text += "[submodule \"s" + QByteArray::number(i) + "\"]\n\tignore = all\n";
        return text;
    };
    const int bound = GitParsing::maximumIgnorePins;
    struct Case {
        const char* name;
        QByteArray config;     // appended to the repository's config
        QByteArray gitmodules; // the checked-out submodule's .gitmodules, where given
        std::optional<int> pins;
    };
    const QList<Case> cases = {
        {"sixty thousand in the config", sections(0, 60000), {}, std::nullopt},
        {"one more than the bound in the config", sections(0, bound + 1), {}, std::nullopt},
        {"sixty thousand in a submodule's .gitmodules", {}, sections(0, 60000), std::nullopt},
        {"the bound's count in the config", sections(0, bound), {}, bound},
        {"the same names in the config and a submodule's .gitmodules", sections(0, 200), sections(0, 200),
         200},
        {"the bound's count between them", sections(0, 200), sections(100, bound - 100), bound},
        {"one more than the bound between them", sections(0, 200), sections(100, bound - 99), std::nullopt},
    };
    const QString inner = tallix::test::filteredSubmoduleSource(dir.filePath(QStringLiteral("sources")));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = dir.filePath(QStringLiteral("pins%1").arg(++n));
        const QString repo = root + QStringLiteral("/repo");
        makeRepository(repo);
        if (!c.gitmodules.isEmpty()) {
            tallix::test::addSubmodule(repo, inner, QStringLiteral("sub"));
            writeFile(repo + QStringLiteral("/sub/.gitmodules"), c.gitmodules);
        }
        QFile config(repo + QStringLiteral("/.git/config"));
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write(c.config);
        config.close();

        tallix::test::CountingGit counting(root);
        const FilterAnswers filters;
        for (int run = 0; run < 3; ++run) {
            const CommandOutput status = statusOfMain(counting.client, filters, repo, 20s);
            if (c.pins) {
                EXPECT_TRUE(status.usable()) << status.errorText().toStdString();
            } else {
                EXPECT_FALSE(status.usable());
                EXPECT_EQ(
                    status.errorText(),
                    QStringLiteral("This repository's settings name more submodules than Tallix reads."));
            }
        }
        const QStringList statuses =
            counting.commands().filter(QRegularExpression(QStringLiteral("^status ")));
        EXPECT_EQ(statuses.size(), c.pins ? 3 : 0);
        for (const QString& call : counting.calls()) {
            const qsizetype pairs = call.split(u' ').count(QStringLiteral("-c"));
            EXPECT_LE(pairs, bound + ownPairs) << call.left(200).toStdString();
            if (c.pins && call.contains(QStringLiteral(" status ")))
                EXPECT_EQ(call.count(QStringLiteral(".ignore=none")), *c.pins);
        }
        // Where each file is small enough to watch, the pass asks once about the repository's
        // config, and about each checked-out submodule's config and .gitmodules (sub, and
        // sub/deep unless sub's pass the bound already).
        if (c.config.size() < 1024 * 1024 && c.gitmodules.size() < 1024 * 1024)
            EXPECT_EQ(counting.calls().filter(QStringLiteral(" config --show-scope ")).size(),
                      c.gitmodules.isEmpty() ? 1 : (c.pins ? 5 : 3));
    }
}

// Settings by the hundred thousand that name no more than a driver (400,000 lines under one
// filter, 2.8 MB; git's answer would be 7.6 MB): git's answer is read up to a megabyte, git is
// ended there, and the command is refused with the reason, however many commands ask.
TEST_F(GitClientTest, RunOnFilesRefusesSettingsLargerThanTallixReads) {
    const QString root = dir.filePath(QStringLiteral("long"));
    const QString repo = root + QStringLiteral("/repo");
    makeRepository(repo);
    QFile config(repo + QStringLiteral("/.git/config"));
    ASSERT_TRUE(config.open(QIODevice::Append));
    config.write("[filter \"a\"]\n" + QByteArray("\tx = y\n").repeated(400000));
    config.close();

    tallix::test::CountingGit counting(root);
    const FilterAnswers filters;
    for (int run = 0; run < 2; ++run) {
        const CommandOutput status = statusOfMain(counting.client, filters, repo, 60s);
        EXPECT_FALSE(status.usable());
        EXPECT_EQ(status.errorText(),
                  QStringLiteral("This repository's settings are larger than Tallix reads."));
    }
    EXPECT_EQ(counting.commands().filter(QRegularExpression(QStringLiteral("^status "))), QStringList());
}

// Filter drivers by the thousand (a repository's config, or a checked-out submodule's): past
// the bound for all the configs a command looks into, the command is refused with the reason
// and no git is given the pairs; up to it, each driver is turned off once however many configs
// name it.
TEST_F(GitClientTest, RunOnFilesTurnsOffFilterDriversUpToTheBound) {
    const auto sections = [](int from, int count) {
        QByteArray text;
        for (int i = from; i < from + count; ++i)
            text += "[filter \"f" + QByteArray::number(i) + "\"]\n\tclean = cat\n";
        return text;
    };
    const int bound = GitParsing::maximumFilterDrivers;
    struct Case {
        const char* name;
        QByteArray config;    // appended to the repository's config
        QByteArray submodule; // to the checked-out submodule's, where given
        std::optional<int> drivers;
    };
    const QList<Case> cases = {
        {"seven thousand in the config", sections(0, 7000), {}, std::nullopt},
        {"one more than the bound in the config", sections(0, bound + 1), {}, std::nullopt},
        {"seven thousand in a submodule's config", {}, sections(0, 7000), std::nullopt},
        {"the bound's count in the config", sections(0, bound), {}, bound},
        {"the same drivers in the config and a submodule's", sections(0, 200), sections(0, 200), 200},
        {"the bound's count between them", sections(0, 200), sections(100, bound - 100), bound},
        {"one more than the bound between them", sections(0, 200), sections(100, bound - 99), std::nullopt},
    };
    const QString inner = tallix::test::filteredSubmoduleSource(dir.filePath(QStringLiteral("sources")));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = dir.filePath(QStringLiteral("drivers%1").arg(++n));
        const QString repo = root + QStringLiteral("/repo");
        makeRepository(repo);
        const auto append = [](const QString& path, const QByteArray& text) {
            QFile config(path);
            ASSERT_TRUE(config.open(QIODevice::Append));
            config.write(text);
        };
        if (!c.submodule.isEmpty()) {
            tallix::test::addSubmodule(repo, inner, QStringLiteral("sub"));
            append(repo + QStringLiteral("/.git/modules/sub/config"), c.submodule);
        }
        append(repo + QStringLiteral("/.git/config"), c.config);

        tallix::test::CountingGit counting(root);
        const FilterAnswers filters;
        for (int run = 0; run < 2; ++run) {
            const CommandOutput status = statusOfMain(counting.client, filters, repo, 20s);
            if (c.drivers) {
                EXPECT_TRUE(status.usable()) << status.errorText().toStdString();
            } else {
                EXPECT_FALSE(status.usable());
                EXPECT_EQ(status.errorText(),
                          QStringLiteral("This repository's settings name more filters than Tallix reads."));
            }
        }
        EXPECT_EQ(counting.commands().filter(QRegularExpression(QStringLiteral("^status "))).size(),
                  c.drivers ? 2 : 0);
        for (const QString& call : counting.calls()) {
            EXPECT_LE(call.split(u' ').count(QStringLiteral("-c")), bound + ownPairs)
                << call.left(200).toStdString();
            if (c.drivers && call.contains(QStringLiteral(" status ")))
                EXPECT_EQ(call.count(QRegularExpression(QStringLiteral("filter\\.f[0-9]+\\.clean= "))),
                          *c.drivers);
        }
    }
}
