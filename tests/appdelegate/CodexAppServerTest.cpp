// The delegate with real app-server children: a stand-in that reads and pushes limits,
// and the real Codex program, which has no account here.
#include "CodexCliInstallation.h"
#include "DelegateFixture.h"
#include "support/ProcessChecks.h"

#include "core/relay/RelaySyncController.h"
#include "core/usage/UsageState.h"
#include "core/usage/UsageStore.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace tallix::test {
namespace {

class CodexAppServerTest : public DelegateTest {
  protected:
    // Live time: the children answer in real time.
    AppDelegate::Dependencies withCodex(const QString& program, const QProcessEnvironment& environment) {
        AppDelegate::Dependencies d = dependencies();
        d.clock = Clock::live();
        d.findCodex = [program] { return std::optional<QString>(program); };
        d.codexEnvironment = environment;
        d.makeLocalToolProviders = {};
        // Nothing but a push can change what the rail shows.
        d.automaticRefreshInterval = std::chrono::hours(1);
        return d;
    }

    QProcessEnvironment fakeEnvironment() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("FAKE_PID_FILE", pidFile);
        environment.insert("FAKE_PUSH_FIFO", fifo);
        return environment;
    }

    void SetUp() override { ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0); }

    QString pidFile = dir.filePath("pids");
    QString fifo = dir.filePath("pushes");
};

TEST_F(CodexAppServerTest, ShowsTheLimitsAndTheirPushesAndStopsTheChildrenAtQuit) {
    AppDelegate& d = launch({"--background"}, withCodex(TALLIX_FAKE_CODEX, fakeEnvironment()));
    ASSERT_TRUE(d.hasCodex());
    ASSERT_TRUE(spinUntil([&] { return railText(d).contains("75 percent remaining"); }))
        << railText(d).toStdString();
    EXPECT_TRUE(railText(d).startsWith("ChatGPT, ")) << railText(d).toStdString();
    ASSERT_EQ(d.relaySync()->latestSnapshots().size(), 1);
    EXPECT_EQ(d.relaySync()->latestSnapshots()[0].remainingPercent, 75);

    // A push reaches the rail although no poll is due for an hour.
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const QByteArray push =
        R"({"rateLimits":{"limitId":"codex","primary":{"usedPercent":60,"windowDurationMins":300}}})"
        "\n";
    ASSERT_EQ(::write(writer, push.constData(), size_t(push.size())), push.size());
    ASSERT_TRUE(spinUntil([&] { return railText(d).contains("40 percent remaining"); }))
        << railText(d).toStdString();

    // One child for usage; the agent connection has its own.
    ASSERT_TRUE(spinUntil([&] { return pidsInFile(pidFile).size() == 2; }));
    d.quit();
    ASSERT_TRUE(spinUntil([&] { return terminations == 1; }));
    EXPECT_TRUE(d.hasStoppedCleanly());
    ::close(writer);
    for (qint64 pid : pidsInFile(pidFile))
        EXPECT_TRUE(spinUntil([&] { return !isAlive(pid); })) << pid;
}

TEST_F(CodexAppServerTest, ASignedOutAccountShowsTheSignedOutState) {
    QProcessEnvironment environment = fakeEnvironment();
    environment.insert("FAKE_ACCOUNT", "signedOut");
    AppDelegate& d = launch({"--background"}, withCodex(TALLIX_FAKE_CODEX, environment));
    ASSERT_TRUE(spinUntil([&] { return d.store()->state().kind() == UsageState::Kind::signedOut; }));
    EXPECT_EQ(railText(d), "Signed Out\nSign in to Codex, Claude Code, Cursor, or Grok Build");
}

TEST_F(CodexAppServerTest, TheRealCodexProgramWithoutAnAccountShowsTheSignedOutState) {
    const Installation& installed = installation();
    if (!installed.binFolder)
        GTEST_SKIP() << "The Codex program could not be installed: " << installed.failure.toStdString();
    const QString home = dir.filePath("home");
    ASSERT_TRUE(QDir().mkpath(home));
    const QString program = *installed.binFolder + "/codex";
    // On the scene's clock, which nothing advances: however long the real program takes to start and
    // answer on a busy machine, no request of it times out.
    AppDelegate::Dependencies codex = withCodex(program, isolatedEnvironment(home, *installed.binFolder));
    codex.clock = clock;
    AppDelegate& d = launch({"--background"}, std::move(codex));
    ASSERT_TRUE(
        spinUntil([&] { return d.store()->state().kind() != UsageState::Kind::connecting; }, hangGuardMs));
    EXPECT_EQ(d.store()->state().kind(), UsageState::Kind::signedOut) << railText(d).toStdString();
    d.quit();
    ASSERT_TRUE(spinUntil([&] { return terminations == 1; }));
}

} // namespace
} // namespace tallix::test
