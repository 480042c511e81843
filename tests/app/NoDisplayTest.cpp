// Starts the real tallix executable where no X server answers.
#include "AppProcess.h"
#include "support/HangGuard.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct DisplayCase {
    const char* name;
    // Unset when null.
    const char* display;
};

void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.name;
}

class NoDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(NoDisplay, FallsBackToQtsOwnPlatformOrEndsWithAClearMessage) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    tallix::test::isolate(environment, home.path());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    if (GetParam().display)
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(GetParam().display));

    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(TALLIX_EXECUTABLE), {QStringLiteral("--background")});
    ASSERT_TRUE(app.waitForStarted(tallix::test::hangGuardMs));
    // Either Qt's own platform starts (then it quits on SIGTERM as usual), or none
    // does and Tallix says so and ends: never an abort.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return app.state() == QProcess::NotRunning ||
                   tallix::test::catchesSignals(app.processId(), {SIGTERM});
        },
        tallix::test::hangGuardMs));
    if (app.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(tallix::test::hangGuardMs));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), 0);
    } else {
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << "ended by a signal";
        EXPECT_EQ(app.exitCode(), 1);
    }
    const QByteArray errors = app.readAllStandardError();
    EXPECT_TRUE(
        errors.contains("Tallix: no X server answers, so the HUD cannot place itself on this desktop.\n"))
        << errors.constData();
    if (app.exitCode() == 1)
        EXPECT_TRUE(errors.contains("Tallix cannot start: no window system answers")) << errors.constData();
}

INSTANTIATE_TEST_SUITE_P(Sessions, NoDisplay,
                         ::testing::Values(DisplayCase{"Unset", nullptr},
                                           DisplayCase{"Unreachable", ":64999"}),
                         [](const ::testing::TestParamInfo<DisplayCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
