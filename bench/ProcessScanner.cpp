// Links: tallix_processes tallix_livework
// The process scanner and the live-work monitor on a loaded machine: about 500 sleeping
// processes started through a shell that exits at once, in 40 temporary folders; ten of them
// hold 2,000 descriptors and a listening socket each. Compared with `ss -ltnp`, which walks the
// same descriptors to name each listener's process.
#include "core/processes/ProcessScanner.h"
#include "core/async/RunOnPool.h"
#include "core/livework/LiveWorkMonitor.h"
#include "core/livework/RunningToolApplications.h"
#include "support/SleeperProcesses.h"

#include "../tests/support/AwaitTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tallix;
using tallix::test::await;

namespace {

constexpr int folderCount = 40;
constexpr int processCount = 500;
constexpr int heavyCount = 10;
constexpr int heavyDescriptors = 2000;

struct Load {
    QTemporaryDir dir;
    QStringList folders;
    QList<qint32> ids;

    Load() {
        for (int f = 0; f < folderCount; ++f) {
            folders.append(dir.path() + QStringLiteral("/project-%1").arg(f));
            QDir().mkpath(folders.last());
        }
        // Ten servers, each with its descriptors and listener handed down from here.
        for (int h = 0; h < heavyCount; ++h) {
            QList<int> held;
            for (int d = 0; d < heavyDescriptors - 1; ++d)
                held.append(::open("/dev/null", O_RDONLY));
            const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
            ::listen(listener, 4);
            held.append(listener);
            ids += tallix::bench::startSleepersIn({folders[h]});
            for (const int fd : std::as_const(held))
                ::close(fd);
        }
        QStringList rest;
        for (int p = heavyCount; p < processCount; ++p)
            rest.append(folders[p % folderCount]);
        ids += tallix::bench::startSleepersIn(rest);
        // Wait until every one sits in its folder.
        for (int attempt = 0; attempt < 200; ++attempt) {
            const auto scanned = ProcessScanner::scan(false, [&](qint32, const QString& folder, const auto&) {
                return folder.startsWith(dir.path());
            });
            if (scanned && scanned->size() >= ids.size())
                break;
            ::usleep(50000);
        }
    }
    ~Load() {
        for (const qint32 id : std::as_const(ids))
            ::kill(id, SIGKILL);
    }
};

Load& load() {
    static Load instance;
    return instance;
}

// What the monitor asks for: four task folders (one holding a server) and two tasks' own processes.
ProcessScanner::Filter monitorFilter() {
    Load& l = load();
    QStringList taskFolders = l.folders.mid(9, 4);
    const QSet<qint32> taskIDs = {l.ids.value(100), l.ids.value(200)};
    return [taskFolders, taskIDs](qint32 id, const QString& folder, const std::optional<QString>&) {
        if (taskIDs.contains(id))
            return true;
        return std::any_of(taskFolders.cbegin(), taskFolders.cend(),
                           [&](const QString& r) { return RepositoryLocator::isAtOrInside(folder, r); });
    };
}

void MonitorFilteredScan(benchmark::State& state) {
    const bool includePorts = state.range(0) != 0;
    const ProcessScanner::Filter filter = monitorFilter();
    qsizetype listed = 0;
    for (auto _ : state) {
        const auto scanned = ProcessScanner::scan(includePorts, filter);
        listed = scanned ? scanned->size() : -1;
        benchmark::DoNotOptimize(listed);
    }
    state.counters["listed"] = double(listed);
}

void DefaultFilterWithPorts(benchmark::State& state) {
    load();
    qsizetype listed = 0;
    for (auto _ : state) {
        const auto scanned = ProcessScanner::scan(true);
        listed = scanned ? scanned->size() : -1;
        benchmark::DoNotOptimize(listed);
    }
    state.counters["listed"] = double(listed);
}

void SsListeningWithProcesses(benchmark::State& state) {
    load();
    for (auto _ : state) {
        QProcess ss;
        ss.start(QStringLiteral("ss"), {QStringLiteral("-ltnp")});
        ss.waitForFinished(60000);
        benchmark::DoNotOptimize(ss.readAllStandardOutput().size());
    }
}

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * ::sysconf(_SC_PAGESIZE);
}

// What every live-work pass reads even with no task: the programs of all processes, for the
// tools' running applications. On this thread, so the CPU column is the pass's own cost.
void RunningApplicationsPass(benchmark::State& state) {
    load();
    std::size_t found = 0;
    for (auto _ : state) {
        found = RunningToolApplications::read().size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["tools"] = double(found);
}

// A pass with no task and no running tool application: the application pass over /proc, the
// memory pressure, and the disk once a minute.
void MonitorPassWithoutWork(benchmark::State& state) {
    load();
    LiveWorkMonitor monitor([] { return QList<CodexAgentTask>(); });
    // Warm-up: the first disk reading, the settings file, the pool's threads and their arenas.
    for (int pass = 0; pass < 100; ++pass)
        await(monitor.refresh());
    const qint64 before = residentBytes();
    for (auto _ : state)
        await(monitor.refresh());
    state.counters["rssGrowthKiB"] = double(residentBytes() - before) / 1024;
}

} // namespace

BENCHMARK(MonitorFilteredScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(DefaultFilterWithPorts)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(SsListeningWithProcesses)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(RunningApplicationsPass)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(MonitorPassWithoutWork)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1000);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    load(); // started once, outside every timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
