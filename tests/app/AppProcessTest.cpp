// The real tallix executable with a stand-in Codex app-server on its path: it starts the
// children, and every way of quitting ends it with status 0, through main rather than at its
// watchdog (at its watchdog while its main thread is held for good), and no child left, whatever
// exit's teardown would take. And one Tallix per session: a second start hands over its flags, or
// says Tallix runs already.
#include "AppProcess.h"
#include "PrivateSessionBus.h"
#include "support/AwaitTask.h"
#include "support/HangGuard.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace tallix::test {
namespace {

// A viewable top-level window of that process at least this wide.
bool hasWindowOf(qint64 pid, int minimumWidth) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return false;
    xcb_connection_t* c = x11->connection();
    const char* name = "_NET_WM_PID";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    if (!atom)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    bool found = false;
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_get_property_reply_t* owner = xcb_get_property_reply(
                c, xcb_get_property(c, 0, children[i], atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool ours = owner && xcb_get_property_value_length(owner) == 4 &&
                              *static_cast<uint32_t*>(xcb_get_property_value(owner)) == uint32_t(pid);
            std::free(owner);
            if (!ours)
                continue;
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
            found = attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                    geometry->width >= minimumWidth;
            std::free(attributes);
            std::free(geometry);
        }
    }
    std::free(tree);
    std::free(atom);
    return found;
}

struct QuitCase {
    const char* name;
    int signal;
    bool childIgnoresTerm;
    // The main thread never returns to its event loop (a layout of thousands of widgets did
    // that): the quit's time runs on a thread of its own and ends Tallix at its watchdog.
    bool mainThreadHeld = false;
    // What exit runs after main never ends (the destructors and the heap of a large page torn
    // down, a busy machine): a quit waits on none of it, and still ends through main's end.
    bool exitHeld = false;
};

void PrintTo(const QuitCase& c, std::ostream* os) {
    *os << c.name;
}

class AppProcess : public ::testing::TestWithParam<QuitCase> {};

TEST_P(AppProcess, StartsTheCodexChildrenAndLeavesNoneWhenItQuits) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Found first: the user's own bin folder.
    ASSERT_TRUE(QDir().mkpath(home.filePath(".local/bin")));
    ASSERT_TRUE(QFile::link(TALLIX_FAKE_CODEX, home.filePath(".local/bin/codex")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    isolate(environment, home.path());
    const QString pidFile = home.filePath("codex-pids");
    environment.insert("FAKE_PID_FILE", pidFile);
    if (GetParam().childIgnoresTerm)
        environment.insert("FAKE_IGNORE_TERM", "1");
    const QString marks = home.filePath("clean-exits");
    ASSERT_TRUE(QDir().mkpath(marks));
    // No GL: a quit this soon after the start finds the weather thread compiling its shader,
    // which nothing cuts short and which a busy machine stretches past the watchdog; that end
    // is not what this case judges.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_QPA_OFFSCREEN_NO_GLX", "1");
    environment.insert("LD_PRELOAD", QStringLiteral(TALLIX_CLEAN_EXIT_MARK) + u':' + TALLIX_MAIN_THREAD_HOLD);
    environment.insert("CLEAN_EXIT_MARKS", marks);
    const QString held = home.filePath("held");
    environment.insert("HOLD_MARK", held);
    // Which way the quit ends is judged, not how soon: its stops' wait and its watchdog are
    // stretched past what a busy machine takes, so that only a quit that hangs reaches them. Held,
    // only the watchdog can end it, at its own deadline.
    if (!GetParam().mainThreadHeld)
        environment.insert("TALLIX_TEST_QUIT_STRETCH", "100");
    if (GetParam().exitHeld)
        environment.insert("HOLD_AT_EXIT", QFileInfo(QStringLiteral(TALLIX_EXECUTABLE)).canonicalFilePath());

    Tallix app(environment);
    ASSERT_TRUE(app.start({"--background"}));
    ASSERT_TRUE(app.waitUntilRunning());
    // One app-server for usage, one for agent tasks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pidsInFile(pidFile).size() == 2; }, test::hangGuardMs));

    const qint64 pid = app.pid();
    if (GetParam().mainThreadHeld) {
        // The main thread's id is the process's.
        ASSERT_EQ(::syscall(SYS_tgkill, pid_t(pid), pid_t(pid), SIGUSR2), 0);
        ASSERT_TRUE(spinUntil([&] { return QFile::exists(held); })) << "the main thread was not held";
    }
    ASSERT_TRUE(app.quitBy(GetParam().signal)) << "tallix did not quit";
    // What Tallix said, for a failure to show (a sanitizer's report ends it with status 1).
    const std::string said = app.process().readAllStandardError().toStdString();
    EXPECT_EQ(app.process().exitStatus(), QProcess::NormalExit) << said;
    EXPECT_EQ(app.process().exitCode(), 0) << said;
    // Everything stopped by itself: main returned, where a stop that hung would have ended it with
    // _exit, at the stops' wait or the watchdog; held, only the watchdog could.
    EXPECT_EQ(QFile::exists(marks + u'/' + QString::number(pid)), !GetParam().mainThreadHeld)
        << "the quit did not end where it should";
    // Killed as Tallix ends; gone once the kernel has delivered that.
    for (qint64 child : pidsInFile(pidFile))
        EXPECT_TRUE(spinUntil([&] { return processGone(child); })) << "child " << child << " is left";
}

INSTANTIATE_TEST_SUITE_P(
    Quits, AppProcess,
    ::testing::Values(QuitCase{"Term", SIGTERM, false}, QuitCase{"Int", SIGINT, false},
                      QuitCase{"TermWithAChildIgnoringTerm", SIGTERM, true},
                      QuitCase{"IntWithAChildIgnoringTerm", SIGINT, true},
                      QuitCase{"TermWhileTheMainThreadIsHeld", SIGTERM, false, true},
                      QuitCase{"TermWhenExitsTeardownNeverEnds", SIGTERM, false, false, true}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

TEST(AppProcessTest, WithoutAnyCodexProgramItKeepsRunning) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    isolate(environment, home.path());
    environment.insert("PATH", "/nonexistent");
    Tallix app(environment);
    ASSERT_TRUE(app.start({"--background"}));
    ASSERT_TRUE(app.waitUntilRunning());
    // Its first refresh has failed by now; it carries on.
    QTest::qWait(1500);
    ASSERT_EQ(app.process().state(), QProcess::Running);
    EXPECT_TRUE(app.quitBy(SIGTERM));
    EXPECT_EQ(app.process().exitCode(), 0);
}

TEST(SingleInstanceTest, ASecondStartHandsItsFlagsToTheRunningTallixOverTheSessionBus) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection watcher = bus.connect(QStringLiteral("watcher"));
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    isolate(environment, home.path());
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment.insert("PATH", "/nonexistent");

    Tallix first(environment);
    ASSERT_TRUE(first.start({"--background"}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return watcher.interface()->isServiceRegistered(QStringLiteral("com.kestovar.tallix")).value();
        },
        test::hangGuardMs));
    ASSERT_TRUE(first.waitUntilRunning());
    EXPECT_FALSE(hasWindowOf(first.pid(), 1000));

    Tallix second(environment);
    ASSERT_TRUE(second.start({"--show-main"}));
    ASSERT_TRUE(second.process().waitForFinished(test::hangGuardMs));
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0);
    // The running one opened the main window the flag asked for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasWindowOf(first.pid(), 1000); }, tallix::test::hangGuardMs));
    EXPECT_EQ(first.process().state(), QProcess::Running);

    EXPECT_TRUE(first.quitBy(SIGTERM));
    // What Tallix said, for a failure to show (a sanitizer's report ends it with status 1).
    EXPECT_EQ(first.process().exitCode(), 0) << first.process().readAllStandardError().toStdString();
}

TEST(SingleInstanceTest, WithoutASessionBusTheLockDecidesAndTheSecondStartSaysSo) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    isolate(environment, home.path());
    environment.insert("PATH", "/nonexistent");

    Tallix first(environment);
    ASSERT_TRUE(first.start({"--background"}));
    ASSERT_TRUE(first.waitUntilRunning());

    Tallix second(environment);
    ASSERT_TRUE(second.start({"--show-main"}));
    ASSERT_TRUE(second.process().waitForFinished(test::hangGuardMs));
    EXPECT_EQ(second.process().exitCode(), 0);
    EXPECT_EQ(second.process().readAllStandardOutput(), "Tallix is already running.\n");
    EXPECT_EQ(first.process().state(), QProcess::Running);

    EXPECT_TRUE(first.quitBy(SIGTERM));
    // What Tallix said, for a failure to show (a sanitizer's report ends it with status 1).
    EXPECT_EQ(first.process().exitCode(), 0) << first.process().readAllStandardError().toStdString();
}

} // namespace
} // namespace tallix::test
