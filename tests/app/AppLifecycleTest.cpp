// Starts the real tallix executable and ends it the ways a desktop session does.
#include "AppProcess.h"

#include <QDir>
#include <QFileInfo>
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

TEST(AppLifecycleTest, StartsAndQuitsWithAFifoAtEachFileOfItsOwn) {
    // Opening a FIFO for reading waits for a writer that never comes: the settings were read that
    // way on the main thread before any window showed.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    tallix::test::isolate(environment, home.path());
    const QString settings = home.path() + QStringLiteral("/config/Tallix/Tallix.conf");
    const QStringList files = {settings,
                               settings + QStringLiteral(".lock"),
                               home.path() + QStringLiteral("/data/Tallix/pending-removals.json"),
                               home.path() + QStringLiteral("/data/Tallix/branch-deletions.json"),
                               home.path() + QStringLiteral("/data/Tallix/relay-upload-token"),
                               home.path() + QStringLiteral("/cache/Tallix/branches-v1.json")};
    for (const QString& file : files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    }

    tallix::test::Tallix app(environment);
    ASSERT_TRUE(app.start({}));
    ASSERT_TRUE(app.waitUntilRunning()) << "tallix never installed its quit handlers";
    ASSERT_TRUE(app.quitBy(SIGTERM));
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_TRUE(
        QString::fromLocal8Bit(app.process().readAllStandardError())
            .contains(
                QStringLiteral("Tallix: %1 is not a regular file, so it was left alone").arg(settings)));
    // Nothing was written over the settings it could not read.
    struct stat info{};
    ASSERT_EQ(::lstat(QFile::encodeName(settings).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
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
