#include "core/grok/GrokBuildCLI.h"
#include "core/async/VirtualClock.h"
#include "core/tools/UserProgramFinder.h"

#include "grok/GrokTestEnvironment.h"
#include "support/AwaitTask.h"
#include "support/ProcessChecks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

void writeCLIFile(const QString& path, const QByteArray& bytes, bool executable) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    auto permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    file.setPermissions(permissions);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gone from the process table: for our own child, reaped.
bool isGone(qint64 pid) {
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

// A GROK_HOME with the given script as bin/grok, and the environment of a run.
struct GrokHome {
    QTemporaryDir folder;
    QString path(const QString& relative) const { return folder.filePath(relative); }
    QProcessEnvironment environment() const {
        QProcessEnvironment env;
        env.insert("GROK_HOME", folder.path());
        env.insert("HOME", folder.filePath("home"));
        env.insert("PATH", "/usr/bin:/bin");
        env.insert("TERM", "xterm-256color");
        env.insert("NO_COLOR", "0");
        env.insert("KEPT", "yes");
        return env;
    }
    void script(const QByteArray& body) { writeCLIFile(path("bin/grok"), "#!/bin/sh\n" + body, true); }
};

} // namespace

TEST(GrokBuildCLITest, SearchesGroksOwnFoldersFirst) {
    struct Row {
        const char* name;
        QProcessEnvironment environment;
        QStringList folders;
    };
    const Row rows[] = {
        {"both", environment({{"GROK_HOME", "/g"}, {"HOME", "/h"}}), {"/g/bin", "/h/.grok/bin"}},
        {"empty GROK_HOME", environment({{"GROK_HOME", ""}, {"HOME", "/h"}}), {"/h/.grok/bin"}},
        {"trailing slash", environment({{"GROK_HOME", "/g/"}, {"HOME", "/h"}}), {"/g//bin", "/h/.grok/bin"}},
        {"relative GROK_HOME", environment({{"GROK_HOME", "g"}, {"HOME", "/h"}}), {"/h/.grok/bin"}},
        {"relative HOME", environment({{"HOME", "h"}}), {}},
        {"nothing", environment({}), {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(GrokBuildCLI::firstFolders(row.environment), row.folders) << row.name;

    // PATH last, in order, without its empty and relative elements.
    const auto env = environment({{"GROK_HOME", "/g/"}, {"HOME", "/h"}, {"PATH", "/a::.:bin:/b/:"}});
    const QStringList candidates =
        UserProgramFinder::candidates("grok", env, GrokBuildCLI::firstFolders(env));
    ASSERT_GE(candidates.size(), 4);
    EXPECT_EQ(candidates.mid(0, 2), QStringList({"/g/bin/grok", "/h/.grok/bin/grok"}));
    EXPECT_EQ(candidates.mid(candidates.size() - 2), QStringList({"/a/grok", "/b/grok"}));

    QStringList probed;
    const auto found = GrokBuildCLI::executablePath(env, [&](const QString& path) {
        probed.append(path);
        return path == "/h/.grok/bin/grok";
    });
    EXPECT_EQ(found, "/h/.grok/bin/grok");
    EXPECT_EQ(probed, QStringList({"/g/bin/grok", "/h/.grok/bin/grok"}));
}

TEST(GrokBuildCLITest, OnlyAnExecutableFileIsTheProgram) {
    QTemporaryDir root;
    const QString pathFolder = root.filePath("path");
    const auto env = environment({{"GROK_HOME", root.filePath("grokhome") + "/"},
                                  {"HOME", root.filePath("home")},
                                  {"PATH", "::relative:" + pathFolder}});
    // Only files below the test folder count, whatever this computer has installed.
    const auto underRoot = [&](const QString& path) {
        return path.startsWith(root.path()) && UserProgramFinder::isExecutableFile(path);
    };
    EXPECT_EQ(GrokBuildCLI::executablePath(env, underRoot), std::nullopt);

    writeCLIFile(root.filePath("grokhome/bin/grok"), "#!/bin/sh\n", false); // not executable
    QDir().mkpath(root.filePath("home/.grok/bin/grok"));                    // a folder named grok
    writeCLIFile(pathFolder + "/grok", "#!/bin/sh\n", true);
    EXPECT_EQ(GrokBuildCLI::executablePath(env, underRoot), pathFolder + "/grok");

    // A relative PATH element would run a file from our working folder.
    const QString workingFolder = QDir::currentPath();
    writeCLIFile(root.filePath("relative/grok"), "#!/bin/sh\n", true);
    QFile::remove(pathFolder + "/grok");
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    EXPECT_EQ(GrokBuildCLI::executablePath(env, underRoot), std::nullopt);
    QDir::setCurrent(workingFolder);

    // GROK_HOME with a trailing "/" still finds its program.
    QFile::setPermissions(root.filePath("grokhome/bin/grok"), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(GrokBuildCLI::executablePath(env, underRoot), root.filePath("grokhome/bin/grok"));
}

TEST(GrokBuildCLITest, RunsTheProgramWithItsEnvironmentAndNullStreams) {
    GrokHome home;
    home.script(R"(printf '%s\n' "$@" > "$GROK_HOME/arguments"
env > "$GROK_HOME/environment"
in=$(readlink /proc/$$/fd/0) out=$(readlink /proc/$$/fd/1) err=$(readlink /proc/$$/fd/2)
printf '%s\n' "$in" "$out" "$err" > "$GROK_HOME/streams"
exit 1
)");
    EXPECT_TRUE(await(GrokBuildCLI::refreshSignIn(30s, home.environment())));
    EXPECT_EQ(readFile(home.path("arguments")), "models\n");
    const QList<QByteArray> variables = readFile(home.path("environment")).split('\n');
    EXPECT_TRUE(variables.contains("TERM=dumb"));
    EXPECT_TRUE(variables.contains("NO_COLOR=1"));
    EXPECT_TRUE(variables.contains("KEPT=yes"));
    EXPECT_EQ(readFile(home.path("streams")), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST(GrokBuildCLITest, TheProgramMayRewriteTheAuthFile) {
    GrokHome home;
    home.script(R"(printf '{"auth.x.ai":{"key":"fresh"}}' > "$GROK_HOME/auth.json")");
    EXPECT_TRUE(await(GrokBuildCLI::refreshSignIn(30s, home.environment())));
    EXPECT_EQ(readFile(home.path("auth.json")), R"({"auth.x.ai":{"key":"fresh"}})");
}

// A clock no time passes on unless the test moves it.
std::shared_ptr<VirtualClock> stillClock() {
    return std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
}

TEST(GrokBuildCLITest, NoProgramOrOneThatCannotStartIsFalseAtOnce) {
    GrokHome home;
    const auto env = home.environment();
    // No time passes: only an end that waits on no time-out comes.
    const auto clock = stillClock();
    if (!UserProgramFinder::find("grok", env, GrokBuildCLI::firstFolders(env)))
        EXPECT_FALSE(await(GrokBuildCLI::refreshSignIn(30s, env, clock)));

    home.script({});
    writeCLIFile(home.path("bin/grok"), "#!/nonexistent/interpreter\n", true);
    EXPECT_FALSE(await(GrokBuildCLI::refreshSignIn(30s, env, clock)));
}

TEST(GrokBuildCLITest, AHangingProgramIsEndedWithWhatItStarted) {
    GrokHome home;
    home.script(R"(echo $$ > "$GROK_HOME/self"
sleep 300 &
echo $! > "$GROK_HOME/child"
wait
)");
    const auto clock = stillClock();
    // A time-out below a second is stretched to one.
    QCoro::Task<bool> renewal = GrokBuildCLI::refreshSignIn(200ms, home.environment(), clock);
    // Its time runs from before the program starts; it has started what it waits for.
    ASSERT_TRUE(spinUntil([&] { return pidInFile(home.path("child")) > 0; }));
    const qint64 self = pidInFile(home.path("self"));
    const qint64 child = pidInFile(home.path("child"));
    ASSERT_GT(self, 0);
    clock->advance(999ms);
    EXPECT_FALSE(renewal.isReady());
    EXPECT_TRUE(isAlive(self));
    clock->advance(1ms);
    EXPECT_FALSE(await(std::move(renewal)));
    EXPECT_TRUE(spinUntil([&] { return isGone(self) && !isAlive(child); }));
}

// SIGTERM first; what ignores it is killed five seconds later, whether or not the program
// itself is still there.
TEST(GrokBuildCLITest, WhatIgnoresTheTerminationIsKilledLater) {
    GrokHome stubborn;
    stubborn.script(R"(trap '' TERM
echo $$ > "$GROK_HOME/self"
sleep 300 &
echo $! > "$GROK_HOME/child"
wait
)");
    GrokHome orphaning; // the program obeys, the process it started does not
    orphaning.script(R"(echo $$ > "$GROK_HOME/self"
sh -c 'trap "" TERM; sleep 300' &
echo $! > "$GROK_HOME/child"
wait
)");
    const auto clock = stillClock();
    auto first = GrokBuildCLI::refreshSignIn(0ms, stubborn.environment(), clock);
    auto second = GrokBuildCLI::refreshSignIn(0ms, orphaning.environment(), clock);
    // Every process that should outlast the termination ignores it before the time runs out.
    const auto ignoring = [](const QString& file) {
        const qint64 pid = pidInFile(file);
        return pid > 0 && ignoresSignals(pid, {SIGTERM});
    };
    ASSERT_TRUE(spinUntil([&] {
        return ignoring(stubborn.path("self")) && ignoring(stubborn.path("child")) &&
               ignoring(orphaning.path("child")) && pidInFile(orphaning.path("self")) > 0;
    }));
    clock->advance(1s);
    EXPECT_FALSE(await(std::move(first)));
    EXPECT_FALSE(await(std::move(second)));

    const qint64 pids[] = {pidInFile(stubborn.path("self")), pidInFile(stubborn.path("child")),
                           pidInFile(orphaning.path("child"))};
    EXPECT_TRUE(spinUntil([&] { return isGone(pidInFile(orphaning.path("self"))); }));
    for (const qint64 pid : pids)
        EXPECT_TRUE(isAlive(pid)) << pid; // still there after the time-out, until the grace ends
    clock->advance(4999ms);
    EXPECT_EQ(clock->pendingCount(), 2) << "both last kills still to come";
    for (const qint64 pid : pids)
        EXPECT_TRUE(isAlive(pid)) << pid;
    clock->advance(1ms);
    EXPECT_EQ(clock->pendingCount(), 0);
    EXPECT_TRUE(spinUntil([&] { return std::none_of(std::begin(pids), std::end(pids), isAlive); }));
    EXPECT_TRUE(spinUntil([&] { return isGone(pids[0]); }));
}
