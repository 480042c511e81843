#include "core/git/reading/CommandRunner.h"

#include "GitTestSupport.h"
#include "support/ProcessChecks.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace tallix;
using tallix::test::childrenOf;
using tallix::test::pidInFile;
using tallix::test::processGone;
using tallix::test::spinUntil;

namespace {

ShellCommand shell(const QString& script) {
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, std::nullopt, std::nullopt};
}

CommandOutput run(QList<ShellCommand> stages,
                  std::chrono::milliseconds timeout = CommandRunner::defaultTimeout,
                  qint64 cap = CommandRunner::defaultMaximumOutputBytes, CancelToken token = {}) {
    return tallix::test::await(CommandRunner::execute(std::move(stages), timeout, cap, std::move(token)));
}

struct CommandRunnerTest : ::testing::Test {
    void TearDown() override {
        // Every run reaps what it started, even after delivering early.
        EXPECT_TRUE(spinUntil([] { return childrenOf(::getpid()).isEmpty(); }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString file(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(CommandRunnerTest, QuietSuccess) {
    const CommandOutput output = run({{QStringLiteral("/bin/true"), {}, std::nullopt, std::nullopt}});
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.text(), QString());
    EXPECT_EQ(output.errorText(), QString());
    EXPECT_FALSE(output.timedOut);
    EXPECT_FALSE(output.truncated);
    EXPECT_TRUE(output.usable());
}

TEST_F(CommandRunnerTest, FailureKeepsOutputAndTrimsOnlyErrors) {
    const CommandOutput output =
        run({shell(QStringLiteral("printf '  message\\n'; printf '  message\\n' >&2; exit 3"))});
    EXPECT_EQ(output.status, 3);
    EXPECT_EQ(output.text(), QStringLiteral("  message\n"));
    EXPECT_EQ(output.errorText(), QStringLiteral("message"));
    EXPECT_FALSE(output.usable());
}

TEST_F(CommandRunnerTest, InvalidUtf8BecomesReplacementCharacters) {
    const CommandOutput output = run({shell(QStringLiteral("printf 'a\\377b'"))});
    EXPECT_EQ(output.standardOutput, QByteArray("a\xff"
                                                "b"));
    EXPECT_EQ(output.text(), QStringLiteral("a\uFFFDb"));
}

TEST_F(CommandRunnerTest, OutputPastTheCapIsDrainedAndDropped) {
    struct Case {
        const char* name;
        qint64 printed;
        qint64 cap;
        bool truncated;
    };
    const Case cases[] = {
        {"one byte over the default cap", CommandRunner::defaultMaximumOutputBytes + 1,
         CommandRunner::defaultMaximumOutputBytes, true},
        {"exactly the default cap", CommandRunner::defaultMaximumOutputBytes,
         CommandRunner::defaultMaximumOutputBytes, false},
        {"far over a small cap", 3'000'000, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The child only exits after everything it printed was read.
        const CommandOutput output =
            run({shell(QStringLiteral("head -c %1 /dev/zero; echo done >&2").arg(c.printed))}, 20s, c.cap);
        EXPECT_EQ(output.status, 0);
        EXPECT_EQ(output.standardOutput.size(), std::min(c.printed, c.cap));
        EXPECT_EQ(output.truncated, c.truncated);
        EXPECT_EQ(output.errorText(), QStringLiteral("done"));
    }
}

// Asked to, a run whose output passes the cap ends there: a child that would print forever is
// ended, as a time-out ends one, and what it printed up to the cap is kept.
TEST_F(CommandRunnerTest, OutputPastTheCapCanEndTheRun) {
    // Only a broken build waits for this time-out.
    const CommandOutput output = tallix::test::await(
        CommandRunner::execute({{QStringLiteral("/usr/bin/yes"), {}, std::nullopt, std::nullopt}}, 10min,
                               1 << 20, {}, CommandRunner::PastTheCap::end));
    EXPECT_TRUE(output.truncated);
    EXPECT_FALSE(output.timedOut);
    EXPECT_NE(output.status, 0);
    EXPECT_EQ(output.standardOutput, QByteArray("y\n").repeated(1 << 19));
    EXPECT_FALSE(output.usable());
}

TEST_F(CommandRunnerTest, StandardErrorIsCappedSilently) {
    const CommandOutput output = run({shell(QStringLiteral("head -c 200000 /dev/zero >&2"))});
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.standardError.size(), CommandOutput::maximumErrorBytes);
    EXPECT_FALSE(output.truncated);
}

TEST_F(CommandRunnerTest, PipelineFeedsStagesAndKeepsOnlyTheLastStagesErrors) {
    const CommandOutput output =
        run({shell(QStringLiteral("printf 'b\\na\\n'; echo first >&2")),
             shell(QStringLiteral("sort; echo middle >&2")), shell(QStringLiteral("cat; echo last >&2"))});
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.text(), QStringLiteral("a\nb\n"));
    EXPECT_EQ(output.errorText(), QStringLiteral("last"));
}

TEST_F(CommandRunnerTest, FirstStageReadsNothing) {
    // Standard input is /dev/null, so a reader sees end-of-file at once instead of waiting.
    const CommandOutput output = run({shell(QStringLiteral("cat; echo end"))}, 20s);
    EXPECT_EQ(output.status, 0);
    EXPECT_FALSE(output.timedOut);
    EXPECT_EQ(output.text(), QStringLiteral("end\n"));
}

TEST_F(CommandRunnerTest, FirstStageCanBeGivenItsInput) {
    // More than a pipe holds, NUL bytes included; later stages' input fields are ignored.
    QByteArray input;
    for (int i = 0; i < 100000; ++i)
        input += QByteArray::number(i) + '\0';
    ShellCommand first = shell(QStringLiteral("cat"));
    first.standardInput = input;
    ShellCommand second = shell(QStringLiteral("cat"));
    second.standardInput = QByteArray("never read");
    const CommandOutput output = run({first, second});
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.standardOutput, input);
}

TEST_F(CommandRunnerTest, PipelineStatusIsTheFirstFailureInStageOrder) {
    struct Case {
        const char* name;
        QList<ShellCommand> stages;
        int status;
    };
    const QList<Case> cases = {
        {"earlier stage fails, last succeeds",
         {shell(QStringLiteral("exit 128")), shell(QStringLiteral("cat"))},
         128},
        {"both fail", {shell(QStringLiteral("exit 2")), shell(QStringLiteral("cat; exit 5"))}, 2},
        {"only the last fails",
         {shell(QStringLiteral("echo x")), shell(QStringLiteral("cat >/dev/null; exit 7"))},
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.stages).status, c.status);
    }
}

TEST_F(CommandRunnerTest, MissingProgramOrFolderNeverStarts) {
    const ShellCommand missing{QStringLiteral("/nonexistent/tool"), {}, std::nullopt, std::nullopt};
    const ShellCommand badFolder{
        QStringLiteral("/bin/true"), {}, QStringLiteral("/nonexistent/folder"), std::nullopt};
    const ShellCommand notExecutable{QStringLiteral("/dev/null"), {}, std::nullopt, std::nullopt};
    const QList<QList<ShellCommand>> cases = {
        {missing},
        {badFolder},
        {notExecutable},
        // The stage already launched is stopped, not left running for 30 s.
        {shell(QStringLiteral("exec sleep 30")), missing},
        {},
    };
    for (const QList<ShellCommand>& stages : cases) {
        SCOPED_TRACE(stages.size());
        const CommandOutput output = run(stages, 60s);
        EXPECT_EQ(output, CommandOutput{});
        EXPECT_EQ(output.status, -1);
    }
}

TEST_F(CommandRunnerTest, TimeOutAsksPolitelyFirst) {
    // sleep dies on SIGTERM: the run ends with that signal's status, not the forced kill's -1.
    const CommandOutput output = run({shell(QStringLiteral("echo begun; exec sleep 30"))}, 1000ms);
    EXPECT_TRUE(output.timedOut);
    EXPECT_EQ(output.status, SIGTERM);
    EXPECT_FALSE(output.leftRunning);
    EXPECT_EQ(output.text(), QStringLiteral("begun\n"));
    EXPECT_FALSE(output.usable());
}

// A child still there at the forced kill (as one stuck in the kernel on a file system that stopped
// answering, where SIGKILL waits too) is said to be: what it was doing may still happen.
TEST_F(CommandRunnerTest, TimeOutKillsWhatIgnoresTheRequest) {
    QElapsedTimer clock;
    clock.start();
    const CommandOutput output =
        run({shell(QStringLiteral("trap '' TERM; echo stubborn; sleep 30; sleep 30"))}, 1000ms);
    EXPECT_TRUE(output.timedOut);
    EXPECT_EQ(output.status, -1);
    EXPECT_TRUE(output.leftRunning);
    EXPECT_EQ(output.text(), QStringLiteral("stubborn\n"));
    // The grace really was waited for.
    EXPECT_GE(clock.elapsed(), 1000 + CommandRunner::killGrace.count() - 100);
}

TEST_F(CommandRunnerTest, TimeOutEndsTheWholeProcessGroup) {
    const QString grandchild = file("grandchild");
    const CommandOutput output =
        run({shell(QStringLiteral("sleep 30 & echo $! > '%1.tmp'; mv '%1.tmp' '%1'; wait").arg(grandchild))},
            2000ms);
    EXPECT_TRUE(output.timedOut);
    const qint64 pid = pidInFile(grandchild);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(spinUntil([&] { return processGone(pid); }));
}

TEST_F(CommandRunnerTest, GrandchildHoldingThePipeDoesNotHoldTheRun) {
    const QString grandchild = file("grandchild");
    const CommandOutput output =
        run({shell(QStringLiteral("sleep 30 & echo $! > '%1'; echo hi").arg(grandchild))}, 20s);
    EXPECT_EQ(output.status, 0);
    EXPECT_FALSE(output.timedOut);
    EXPECT_EQ(output.text(), QStringLiteral("hi\n"));
    const qint64 pid = pidInFile(grandchild);
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
}

TEST_F(CommandRunnerTest, CancelBeforeStartLaunchesNothing) {
    CancelToken token;
    token.cancel();
    const QString marker = file("ran");
    const CommandOutput output = run({shell(QStringLiteral("touch '%1'").arg(marker))}, 20s,
                                     CommandRunner::defaultMaximumOutputBytes, token);
    EXPECT_EQ(output, CommandOutput{});
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(CommandRunnerTest, CancelDuringTheRunStopsItAndStillAnswers) {
    struct Case {
        const char* name;
        QString before; // runs before the child says it has started
        QString after;
        int status;
        bool leftRunning;
    };
    const Case cases[] = {
        {"stops on request", QStringLiteral(":"), QStringLiteral("exec sleep 30"), SIGTERM, false},
        {"ignores the request", QStringLiteral("trap '' TERM"), QStringLiteral("sleep 30; sleep 30"), -1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString started = file("started");
        QFile::remove(started);
        CancelToken token;
        std::optional<CommandOutput> output;
        auto task = [](QList<ShellCommand> stages, CancelToken t,
                       std::optional<CommandOutput>* out) -> QCoro::Task<void> {
            *out = co_await CommandRunner::execute(std::move(stages), 60s,
                                                   CommandRunner::defaultMaximumOutputBytes, t);
        }({shell(QStringLiteral("%2; echo $$ > '%1.tmp'; mv '%1.tmp' '%1'; %3")
                                                              .arg(started, c.before, c.after))},
                                                          token, &output);
        ASSERT_TRUE(spinUntil([&] { return pidInFile(started) > 0; }));
        EXPECT_FALSE(output.has_value());
        token.cancel();
        ASSERT_TRUE(spinUntil([&] { return output.has_value(); }));
        EXPECT_EQ(output->status, c.status);
        EXPECT_EQ(output->leftRunning, c.leftRunning);
        EXPECT_FALSE(output->timedOut);
    }
}

TEST_F(CommandRunnerTest, ArgumentsAndEnvironmentReachTheChildVerbatim) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PROBE"), QStringLiteral("a b;$HOME"));
    const ShellCommand command{QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"), QStringLiteral("pwd; printf '%s|' \"$PROBE\" \"$1\""),
                                QStringLiteral("sh"), QStringLiteral("`id` 'x'")},
                               dir.path(),
                               environment};
    const CommandOutput output = run({command});
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.text(), QDir(dir.path()).canonicalPath() + QStringLiteral("\na b;$HOME|`id` 'x'|"));
}
