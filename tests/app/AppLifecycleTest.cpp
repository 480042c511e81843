// Starts the real tallix executable and ends it the ways a desktop session does.
#include "AppProcess.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// True once the process has installed handlers for both SIGTERM and SIGINT, so a
// signal sent now is handled by Tallix rather than ending it by default.
bool catchesQuitSignals(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("SigCgt:"))
            continue;
        bool ok = false;
        const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        const quint64 wanted = (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1));
        return ok && (mask & wanted) == wanted;
    }
    return false;
}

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

    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TALLIX_EXECUTABLE), GetParam().arguments);
    ASSERT_TRUE(app.waitForStarted(20000));

    ASSERT_TRUE(QTest::qWaitFor([&] { return catchesQuitSignals(app.processId()); }, 60000))
        << "tallix never installed its quit handlers";
    ::kill(static_cast<pid_t>(app.processId()), GetParam().signal);

    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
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
