// Runs the tallix-render developer command on an X display without OpenGL's GLX.
#include "support/HangGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include <csignal>
#include <sys/prctl.h>

namespace {

// An Xvfb of the program's own, started without the GLX extension; it dies with the program.
// -noreset: a server that resets as its last client leaves turns away the next case's client.
class NoGLXDisplay {
  public:
    NoGLXDisplay() {
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        // Xvfb picks a free display number itself and writes it once it accepts clients.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-extension"),
                        QStringLiteral("GLX"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                        QStringLiteral("-noreset"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("640x480x24")});
        if (!m_server.waitForStarted(tallix::test::hangGuardMs)) {
            m_error = "Xvfb did not start (the xvfb package provides it)";
            return;
        }
        QByteArray number;
        while (!number.endsWith('\n') && m_server.state() == QProcess::Running &&
               m_server.waitForReadyRead(tallix::test::hangGuardMs))
            number += m_server.readAllStandardOutput();
        if (!number.endsWith('\n')) {
            m_error = "Xvfb did not say which display it opened";
            return;
        }
        m_display = ":" + QString::fromLatin1(number.trimmed());
    }
    ~NoGLXDisplay() {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

    const QString& display() const { return m_display; }
    const std::string& error() const { return m_error; }

  private:
    QProcess m_server;
    QString m_display;
    std::string m_error;
};

enum class Outcome {
    drawn,   // exit 0 with its pictures
    refused, // exit 1 saying there is no OpenGL, no pictures
    either,  // one of the two, as the machine's drivers allow
};

struct RenderCommandCase {
    const char* name;
    QStringList arguments;
    // The display's platform without any OpenGL, so only the painted pictures can come.
    bool withoutOpenGL;
    Outcome outcome;
    // A picture the command writes when it draws.
    const char* picture;
};

void PrintTo(const RenderCommandCase& c, std::ostream* out) {
    *out << c.name;
}

class RenderCommandTest : public testing::TestWithParam<RenderCommandCase> {
  public:
    static void SetUpTestSuite() { s_display = std::make_unique<NoGLXDisplay>(); }
    static void TearDownTestSuite() { s_display.reset(); }

  protected:
    static inline std::unique_ptr<NoGLXDisplay> s_display;
};

TEST_P(RenderCommandTest, EndsWithItsPicturesOrAClearRefusalNeverAnAbort) {
    const RenderCommandCase& c = GetParam();
    const NoGLXDisplay& display = *s_display;
    if (!display.error().empty())
        GTEST_SKIP() << display.error();
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("LP_NUM_THREADS"), QStringLiteral("2"));
    if (c.withoutOpenGL)
        environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    QProcess render;
    render.setProcessEnvironment(environment);
    render.start(QStringLiteral(TALLIX_RENDER_EXECUTABLE), QStringList(c.arguments)
                                                               << QStringLiteral("--out") << out.path());
    ASSERT_TRUE(render.waitForStarted(tallix::test::hangGuardMs));
    // A guard against a hung driver only.
    ASSERT_TRUE(render.waitForFinished(300000)) << "still running";
    const QByteArray errors = render.readAllStandardError();
    ASSERT_EQ(render.exitStatus(), QProcess::NormalExit) << "ended by a signal:\n" << errors.constData();

    const bool drew = QFileInfo(QDir(out.path()).filePath(QString::fromLatin1(c.picture))).size() > 0;
    const bool refused = errors.contains("no OpenGL context");
    if (c.outcome == Outcome::drawn || (c.outcome == Outcome::either && render.exitCode() == 0)) {
        EXPECT_EQ(render.exitCode(), 0) << errors.constData();
        EXPECT_TRUE(drew) << "no " << c.picture;
    } else {
        EXPECT_EQ(render.exitCode(), 1) << errors.constData();
        EXPECT_TRUE(refused) << errors.constData();
        EXPECT_TRUE(QDir(out.path()).isEmpty()) << "pictures without OpenGL";
    }
    if (c.withoutOpenGL && c.outcome == Outcome::drawn) {
        EXPECT_TRUE(refused) << "the painted pictures only, and why";
        EXPECT_TRUE(QDir(out.path()).entryList({QStringLiteral("*-gl.png")}).isEmpty());
    }
}

// A small picture: the command's end, not its picture, is what the cases check.
const QStringList kShipsArguments{
    QStringLiteral("ships"), QStringLiteral("--kind"),  QStringLiteral("sailboat"), QStringLiteral("--size"),
    QStringLiteral("60x40"), QStringLiteral("--scale"), QStringLiteral("1")};

INSTANTIATE_TEST_SUITE_P(
    NoGLX, RenderCommandTest,
    testing::Values(
        RenderCommandCase{"ShipsWithoutGLX", kShipsArguments, false, Outcome::either, "sailboat.png"},
        RenderCommandCase{"WeatherWithoutOpenGL",
                          {QStringLiteral("weather")},
                          true,
                          Outcome::drawn,
                          "sunny-full-light-cpu.png"},
        RenderCommandCase{"ShipsWithoutOpenGL", kShipsArguments, true, Outcome::refused, "sailboat.png"},
        RenderCommandCase{
            "SceneWithoutOpenGL", {QStringLiteral("scene")}, true, Outcome::refused, "scene.png"}),
    [](const testing::TestParamInfo<RenderCommandCase>& info) { return std::string(info.param.name); });

} // namespace
