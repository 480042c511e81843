// Starts the real tallix executable and ends it the ways a desktop session does.
#include "AppProcess.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

struct QuitCase {
    const char* name;
    int signal;
    QStringList arguments;
};

void PrintTo(const QuitCase& c, std::ostream* os) {
    *os << c.name;
}

class AppLifecycle : public ::testing::TestWithParam<QuitCase> {};

TEST_P(AppLifecycle, QuitsWithStatusZeroOnASignal) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    tallix::test::isolate(environment, home.path());

    tallix::test::Tallix app(environment);
    app.process().setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_TRUE(app.start(GetParam().arguments));

    ASSERT_TRUE(app.waitUntilRunning()) << "tallix never installed its quit handlers";
    ASSERT_TRUE(app.quitBy(GetParam().signal));
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
}

TEST(AppLifecycleTest, QuitsWithAFifoAtCursorsDatabase) {
    // Reading Cursor's sign-in and agents opens that path on the pool: a FIFO there must not
    // hold the read, or the quit, for good.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    tallix::test::isolate(environment, home.path());
    const QString folder = home.path() + QStringLiteral("/config/Cursor/User/globalStorage");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/state.vscdb")).constData(), 0600), 0);

    tallix::test::Tallix app(environment);
    app.process().setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ASSERT_TRUE(app.start({}));
    ASSERT_TRUE(app.waitUntilRunning()) << "tallix never installed its quit handlers";
    ASSERT_TRUE(app.quitBy(SIGTERM));
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, AppLifecycle,
    ::testing::Values(QuitCase{"Term", SIGTERM, {}},
                      QuitCase{"Int", SIGINT, {QStringLiteral("--background")}},
                      QuitCase{"TermWithUnknownArguments",
                               SIGTERM,
                               {QStringLiteral("--no-such-flag"), QStringLiteral("extra")}}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

} // namespace
