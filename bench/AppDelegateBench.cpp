// The whole application's costs with a stand-in Codex app-server:
//  - PushToRepaint: from a rate-limit push written to the app-server's output to the
//    repainted HUD content (the delegate in-process, 20 pushes; median, min and max).
//  - AppAtRest: the real tallix process showing five limit rows with the pointer away,
//    its CPU share of one core and its resident memory (children not counted).
// Run under a display for the figures of a desktop (xvfb-run -a bench_AppDelegateBench);
// without one the HUD is drawn offscreen.
#include "app/AppDelegate.h"
#include "core/usage/UsageStore.h"
#include "ui/rail/QuotaRowView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tallix;

// Five limits, so the rail shows five rows.
const char* fiveLimits = R"({"rateLimits": {"limitId": "codex", "primary": {"usedPercent": 10}},
  "rateLimitsByLimitId": {
    "codex": {"limitId": "codex", "primary": {"usedPercent": 10, "windowDurationMins": 300}},
    "a": {"limitId": "a", "limitName": "A", "primary": {"usedPercent": 20, "windowDurationMins": 300}},
    "b": {"limitId": "b", "limitName": "B", "primary": {"usedPercent": 30, "windowDurationMins": 300}},
    "c": {"limitId": "c", "limitName": "C", "primary": {"usedPercent": 40, "windowDurationMins": 300}},
    "d": {"limitId": "d", "limitName": "D", "primary": {"usedPercent": 50, "windowDurationMins": 300}}}})";

bool spinUntil(const std::function<bool()>& condition, int boundMs) {
    QDeadlineTimer deadline(boundMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

// Notes when a quota row of the rail paints while it shows `wanted` percent remaining.
class PaintWatch : public QObject {
  public:
    std::optional<double> wanted;
    qint64 paintedAt = -1;
    QElapsedTimer* clock = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && paintedAt < 0 && wanted) {
            auto* row = qobject_cast<QuotaRowView*>(watched);
            if (row && row->fields().snapshot.remainingPercent == *wanted)
                paintedAt = clock->nsecsElapsed();
        }
        return false;
    }
};

void PushToRepaint(benchmark::State& state) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pushes");
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0) {
        state.SkipWithError("no fifo");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAKE_PUSH_FIFO", fifo);

    AppDelegate::Dependencies d = AppDelegate::Dependencies::live();
    d.defaults = std::make_shared<QSettings>(dir.filePath("defaults.ini"), QSettings::IniFormat);
    d.findCodex = [] { return std::optional<QString>(QStringLiteral(TALLIX_FAKE_CODEX)); };
    d.findCodexOnPool = {}; // starts look for the program through findCodex
    d.codexEnvironment = environment;
    d.makeLocalToolProviders = {};
    d.watchesSystemEvents = false;
    d.makeFrontmostApplicationSource = {};
    d.terminate = [] {};
    d.watchesQuitRequests = false;
    d.showsTrayIcon = false;
    d.automaticRefreshInterval = std::chrono::hours(1);
    AppDelegate delegate(LaunchOptions::parse({"--background"}), d);
    delegate.applicationDidFinishLaunching();
    if (!spinUntil([&] { return delegate.store()->state().kind() == UsageState::Kind::current; }, 30000)) {
        state.SkipWithError("the limits never arrived");
        return;
    }
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);

    QElapsedTimer clock;
    clock.start();
    PaintWatch watch;
    watch.clock = &clock;
    qApp->installEventFilter(&watch);

    std::vector<double> millis;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            const int used = 61 + i;
            watch.wanted = 100 - used;
            watch.paintedAt = -1;
            const QByteArray push = "{\"rateLimits\":{\"limitId\":\"codex\",\"primary\":{\"usedPercent\":" +
                                    QByteArray::number(used) + ",\"windowDurationMins\":300}}}\n";
            const qint64 sent = clock.nsecsElapsed();
            if (::write(writer, push.constData(), size_t(push.size())) != push.size()) {
                state.SkipWithError("push not written");
                break;
            }
            if (!spinUntil([&] { return watch.paintedAt >= 0; }, 10000)) {
                state.SkipWithError("no repaint");
                break;
            }
            millis.push_back(double(watch.paintedAt - sent) / 1e6);
            // The next push comes with the rail at rest, as pushes do.
            QThread::msleep(20);
            QCoreApplication::processEvents();
        }
    }
    qApp->removeEventFilter(&watch);
    ::close(writer);
    if (!millis.empty()) {
        std::sort(millis.begin(), millis.end());
        state.counters["median_ms"] = millis[millis.size() / 2];
        state.counters["min_ms"] = millis.front();
        state.counters["max_ms"] = millis.back();
    }
    delegate.quit();
    spinUntil([&] { return delegate.hasRepliedToTermination(); }, 5000);
}
BENCHMARK(PushToRepaint)->Iterations(1)->Unit(benchmark::kMillisecond);

// utime + stime of the process alone, in clock ticks.
long long cpuTicks(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = file.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Fields 14 and 15 of stat; the list starts at field 3.
    return fields.size() > 13 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

double residentMiB(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

void AppAtRest(benchmark::State& state) {
    QTemporaryDir home;
    QDir().mkpath(home.filePath(".local/bin"));
    QFile::link(TALLIX_FAKE_CODEX, home.filePath(".local/bin/codex"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert("XDG_RUNTIME_DIR", home.path());
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
    environment.insert("FAKE_RATE_LIMITS", fiveLimits);
    environment.insert("FAKE_PID_FILE", home.filePath("pids"));
    if (environment.value("DISPLAY").isEmpty())
        environment.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess app;
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(TALLIX_EXECUTABLE), {"--background"});
    if (!app.waitForStarted(20000)) {
        state.SkipWithError("tallix did not start");
        return;
    }
    // Both app-servers up, the rows shown, start-up work done.
    spinUntil([&] { return QFile(home.filePath("pids")).size() > 0; }, 30000);
    QThread::sleep(5);

    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        const long long before = cpuTicks(app.processId());
        QElapsedTimer elapsed;
        elapsed.start();
        QThread::sleep(unsigned(seconds));
        const long long after = cpuTicks(app.processId());
        const double wall = double(elapsed.nsecsElapsed()) / 1e9;
        state.counters["cpu_percent_of_core"] =
            100.0 * double(after - before) / double(ticksPerSecond) / wall;
        state.counters["rss_MiB"] = residentMiB(app.processId());
    }
    ::kill(pid_t(app.processId()), SIGTERM);
    app.waitForFinished(10000);
}
BENCHMARK(AppAtRest)->Arg(30)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
