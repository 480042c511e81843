// The start script of `make run` on a machine without a display: the screenshot command it
// prints works, and Ctrl+C in the terminal ends Tallix cleanly before the virtual display.
#include "AppProcess.h"
#include "support/HangGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace tallix::test {
namespace {

TEST(RunScriptTest, TheScreenshotCommandWorksAndCtrlCQuitsTallixBeforeItsDisplay) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    isolate(environment, home.path());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));

    QProcess script;
    script.setProcessEnvironment(environment);
    // A process group of its own, as a terminal gives the command it runs: Ctrl+C signals
    // every process of that group.
    script.setChildProcessModifier([] { ::setpgid(0, 0); });
    script.start(QStringLiteral("bash"), {QStringLiteral(TALLIX_RUN_SCRIPT),
                                          QStringLiteral(TALLIX_EXECUTABLE), QStringLiteral("--background")});
    ASSERT_TRUE(script.waitForStarted(tallix::test::hangGuardMs));
    const qint64 group = script.processId();

    QByteArray output;
    QString command;
    const QRegularExpression lookLine(QStringLiteral("Look at it with: (.+)\n"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            output += script.readAllStandardOutput();
            const auto match = lookLine.match(QString::fromUtf8(output));
            if (match.hasMatch())
                command = match.captured(1);
            return !command.isEmpty() || script.state() == QProcess::NotRunning;
        },
        hangGuardMs))
        << output.constData();
    ASSERT_FALSE(command.isEmpty()) << output.constData() << script.readAllStandardError().constData();

    // Tallix is up once it handles the quit signals (so does the script's Xvfb).
    const QString tallix = QFileInfo(QStringLiteral(TALLIX_EXECUTABLE)).canonicalFilePath();
    qint64 app = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const qint64 child : childrenOf(group)) {
                if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(child)).symLinkTarget() == tallix &&
                    catchesSignals(child, {SIGINT, SIGTERM}))
                    app = child;
            }
            return app != 0;
        },
        hangGuardMs));

    QTemporaryDir shots;
    QProcess shot;
    shot.setWorkingDirectory(shots.path());
    shot.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(shot.waitForFinished(test::hangGuardMs));
    EXPECT_EQ(shot.exitCode(), 0) << shot.readAllStandardError().constData();
    QFile image(shots.filePath(QStringLiteral("screenshot.png")));
    ASSERT_TRUE(image.open(QIODevice::ReadOnly)) << command.toStdString();
    const QByteArray head = image.read(24);
    EXPECT_TRUE(head.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(head.mid(16, 8), QByteArray::fromHex("0000078000000438")) << "1920 x 1080";

    ::kill(-pid_t(group), SIGINT);
    ASSERT_TRUE(script.waitForFinished(test::hangGuardMs));
    const QByteArray errors = script.readAllStandardError();
    EXPECT_EQ(script.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(script.exitCode(), 0) << errors.constData();
    EXPECT_FALSE(errors.contains("X11 connection")) << errors.constData();
    EXPECT_TRUE(processGone(app));
    // The display went after Tallix, with its screen file.
    const QString screenFile = command.section(QLatin1Char(' '), 1, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(screenFile); }, tallix::test::hangGuardMs))
        << screenFile.toStdString();
}

} // namespace
} // namespace tallix::test
