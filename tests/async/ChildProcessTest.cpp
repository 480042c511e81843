#include "core/async/ChildProcess.h"

#include "AsyncTestSupport.h"
#include "support/HangGuard.h"
#include "support/ProcessChecks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>

using namespace std::chrono_literals;
using tallix::CancelToken;
using tallix::ProcessRequest;
using tallix::ProcessResult;
using tallix::runProcess;
using tallix::test::childrenOf;
using tallix::test::pidInFile;
using tallix::test::processGone;
using tallix::test::spinUntil;

namespace {

ProcessRequest shell(const QString& script) {
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-c"), script};
    return request;
}

struct ChildProcessTest : ::testing::Test {
    // Whatever happened, a finished run leaves no child behind, not even a zombie.
    void TearDown() override { EXPECT_EQ(childrenOf(::getpid()), QList<qint64>()); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ChildProcessTest, CollectsOutputExitCodeAndFeedsStandardInput) {
    auto request = shell(QStringLiteral("cat; echo oops >&2; exit 3"));
    request.standardInput = "hello\nworld\n";
    const ProcessResult result = tallix::test::awaitOrThrow(runProcess(request));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.standardOutput, "hello\nworld\n");
    EXPECT_EQ(result.standardError, "oops\n");
    EXPECT_FALSE(result.crashed || result.timedOut || result.cancelled || result.outputTruncated ||
                 result.failedToStart);
    EXPECT_FALSE(result.succeeded());
}

TEST_F(ChildProcessTest, ArgumentsAreNeverInterpretedByAShell) {
    ProcessRequest request;
    request.program = QStringLiteral("/bin/echo");
    request.arguments = {QStringLiteral("$HOME; rm -rf x"), QStringLiteral("`id`")};
    const ProcessResult result = tallix::test::awaitOrThrow(runProcess(request));
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput, "$HOME; rm -rf x `id`\n");
}

TEST_F(ChildProcessTest, WorkingDirectoryAndEnvironment) {
    auto request = shell(QStringLiteral("pwd; echo \"$TALLIX_PROBE\""));
    request.workingDirectory = dir.path();
    QProcessEnvironment env;
    env.insert(QStringLiteral("TALLIX_PROBE"), QStringLiteral("probe value"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    request.environment = env;
    const ProcessResult result = tallix::test::awaitOrThrow(runProcess(request));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput,
              (QFileInfo(dir.path()).canonicalFilePath() + "\nprobe value\n").toUtf8());
}

TEST_F(ChildProcessTest, LargeInputAndBoundedOutput) {
    // More than a pipe holds, both ways; the child must never block on us.
    const QByteArray big(1 << 20, 'x');
    auto request = shell(QStringLiteral("cat; cat /dev/zero | head -c 3000000 >&2"));
    request.standardInput = big;
    request.maxOutputBytes = 100000;
    const ProcessResult result = tallix::test::awaitOrThrow(runProcess(request));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.outputTruncated);
    EXPECT_EQ(result.standardOutput, big.left(100000));
    EXPECT_EQ(result.standardError.size(), 100000);

    request.maxOutputBytes = 0; // the default bound, which this fits in
    const ProcessResult unbounded = tallix::test::awaitOrThrow(runProcess(request));
    EXPECT_FALSE(unbounded.outputTruncated);
    EXPECT_EQ(unbounded.standardOutput.size(), big.size());
    EXPECT_EQ(unbounded.standardError.size(), 3000000);
}

TEST_F(ChildProcessTest, FailureToStartIsReported) {
    struct Case {
        QString program;
        QString workingDirectory;
    };
    const QList<Case> cases = {
        {QStringLiteral("/nonexistent/tool"), {}},
        {QStringLiteral("tallix-no-such-program-on-path"), {}},
        {QStringLiteral("/dev/null"), {}}, // not executable
        {QStringLiteral("/bin/true"), QStringLiteral("/nonexistent/folder")},
    };
    for (const Case& c : cases) {
        ProcessRequest request;
        request.program = c.program;
        request.workingDirectory = c.workingDirectory;
        request.standardInput = "ignored";
        request.timeout = 10s;
        const ProcessResult result = tallix::test::awaitOrThrow(runProcess(request));
        EXPECT_TRUE(result.failedToStart) << c.program.toStdString();
        EXPECT_EQ(result.exitCode, -1) << c.program.toStdString();
        EXPECT_FALSE(result.succeeded());
    }
}

TEST_F(ChildProcessTest, ChildDyingBySignalIsACrash) {
    const ProcessResult result =
        tallix::test::awaitOrThrow(runProcess(shell(QStringLiteral("kill -SEGV $$"))));
    EXPECT_TRUE(result.crashed);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_FALSE(result.timedOut || result.cancelled);
}

TEST_F(ChildProcessTest, TimeOutKillsTheChild) {
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sleep");
    request.arguments = {QStringLiteral("30")};
    request.timeout = 50ms;
    const ProcessResult result = tallix::test::awaitOrThrow(runProcess(request));
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.crashed);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.exitCode, -1);
}

TEST_F(ChildProcessTest, CancelKillsTheChildAndWhatItStarted) {
    const QString childPidFile = dir.filePath(QStringLiteral("child"));
    const QString grandchildPidFile = dir.filePath(QStringLiteral("grandchild"));
    // The shell starts a grandchild, reports both pids, then waits for it.
    auto request =
        shell(QStringLiteral("/bin/sleep 30 & echo $! > '%1'; echo $$ > '%2.tmp'; mv '%2.tmp' '%2'; wait")
                  .arg(grandchildPidFile, childPidFile));
    request.timeout = 0ms;
    CancelToken token;
    bool done = false;
    ProcessResult result;
    auto task = [](ProcessRequest r, CancelToken t, ProcessResult* out, bool* d) -> QCoro::Task<void> {
        *out = co_await runProcess(std::move(r), std::move(t));
        *d = true;
    }(request, token, &result, &done);

    ASSERT_TRUE(spinUntil([&] { return pidInFile(childPidFile) > 0; }));
    const qint64 child = pidInFile(childPidFile);
    const qint64 grandchild = pidInFile(grandchildPidFile);
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(::kill(pid_t(child), 0), 0);
    EXPECT_FALSE(done);

    token.cancel();
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.crashed);
    EXPECT_FALSE(result.timedOut);
    // Reaped by us: no zombie left behind.
    EXPECT_EQ(::kill(pid_t(child), 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(spinUntil([&] { return processGone(grandchild); }));
}

TEST_F(ChildProcessTest, AlreadyCancelledTokenStartsNothing) {
    CancelToken token;
    token.cancel();
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const ProcessResult result =
        tallix::test::awaitOrThrow(runProcess(shell(QStringLiteral("touch '%1'").arg(marker)), token));
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(ChildProcessTest, CancelAfterFinishChangesNothing) {
    CancelToken token;
    const ProcessResult result =
        tallix::test::awaitOrThrow(runProcess(shell(QStringLiteral("echo done")), token));
    token.cancel();
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput, "done\n");
}

TEST_F(ChildProcessTest, ChildrenGetTheDeathSignal) {
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        GTEST_SKIP() << "needs python3 to read the death signal back";
    // PR_GET_PDEATHSIG is 2; prints the signal the child receives when Tallix dies.
    const QStringList probe = {QStringLiteral("-c"),
                               QStringLiteral("import ctypes; s = ctypes.c_int(0); "
                                              "ctypes.CDLL(None).prctl(2, ctypes.byref(s)); print(s.value)")};
    const QByteArray sigkill = QByteArray::number(SIGKILL) + "\n";

    QProcess process;
    tallix::prepareChildProcess(process);
    process.start(python, probe);
    ASSERT_TRUE(process.waitForFinished(tallix::test::hangGuardMs));
    EXPECT_EQ(process.readAllStandardOutput(), sigkill);

    ProcessRequest request;
    request.program = python;
    request.arguments = probe;
    EXPECT_EQ(tallix::test::awaitOrThrow(runProcess(request)).standardOutput, sigkill);

    QProcess plain;
    plain.start(python, probe);
    ASSERT_TRUE(plain.waitForFinished(tallix::test::hangGuardMs));
    EXPECT_EQ(plain.readAllStandardOutput(), "0\n");
}
