// Links: tallix_branches
// A cold scan (no cache file) of one repository next to git-delete-merged-branches
// (git-dmb --effort 3 --dry-run) on the same repository: 60 two-commit branches off main,
// every second one squash-merged as one commit titled "... (#N)", 10 of them checked out
// in linked worktrees; and 500 branches with 50 worktrees. The scan's figure runs from its
// start to the end of its row check, when every row is classified (its first size
// measurement starts right after); both sides' git runs are counted by the same wrapper. The
// scan's steps handed to the pool and run aside are counted up to that end too, and the CPU time
// of the whole scan, Tallix's own and git's.
#include "core/async/RunAside.h"
#include "core/branches/BranchesScanner.h"
#include "support/BenchGit.h"

#include "../tests/support/AwaitTask.h"
#include "support/CoreBenchMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include <sys/resource.h>

using namespace tallix;

namespace {

// Seconds since 1970 as bash's EPOCHREALTIME prints them.
double wallSeconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return double(std::chrono::duration_cast<std::chrono::microseconds>(since).count()) / 1e6;
}

// The steps the scan hands to the pool or runs aside, each with its time.
struct Steps {
    std::mutex guard;
    QList<std::pair<double, bool>> handed; // aside or not

    static Steps& all() {
        static Steps steps;
        return steps;
    }
    static void note(QThreadPool* pool) {
        const double at = wallSeconds();
        const std::lock_guard<std::mutex> lock(all().guard);
        all().handed.append({at, pool == asidePool()});
    }
};

// CPU time in ms, the process's own (every thread) or its children's that ended.
double cpuMs(int who) {
    struct rusage usage{};
    ::getrusage(who, &usage);
    const auto ms = [](const timeval& time) {
        return double(time.tv_sec) * 1000 + double(time.tv_usec) / 1000;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Fixture {
    QTemporaryDir dir;
    QString app = dir.path() + QStringLiteral("/app");
    QString home = dir.path() + QStringLiteral("/home");
    QString bin = dir.path() + QStringLiteral("/bin");
    QString log = dir.path() + QStringLiteral("/git-runs");
    QString cacheFile = dir.path() + QStringLiteral("/cache/branches-v1.json");
    int branches = 0;

    Fixture(int branchCount, int worktreeCount) : branches(branchCount) {
        bench::isolateGit();
        QDir().mkpath(app);
        QDir().mkpath(home);
        QDir().mkpath(bin);
        bench::runGit(app, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"),
                            QStringLiteral("main")});

        // One fast-import stream: main keeps changing twenty files; each branch forks from main
        // as it stands, and every second one comes back to main squashed.
        bench::FastImportStream history;
        int main = history.commit("refs/heads/main", std::nullopt, "Start", {{"README", "bench\n"}});
        for (int i = 0; i < 20; ++i)
            main = history.commit("refs/heads/main", main, "Main " + QByteArray::number(i),
                                  {{"src/f" + QByteArray::number(i) + ".txt", "v0\n"}});
        QList<int> toSquash;
        for (int b = 0; b < branches; ++b) {
            const QByteArray n = QByteArray::number(b);
            const QByteArray file = "topic/t" + n + ".txt";
            const int first =
                history.commit("refs/heads/topic-" + n, main, "Topic " + n + " start", {{file, "one\n"}});
            history.commit("refs/heads/topic-" + n, first, "Topic " + n + " end", {{file, "one\ntwo\n"}});
            main = history.commit("refs/heads/main", main, "Main work " + n,
                                  {{"src/f" + QByteArray::number(b % 20) + ".txt", "v" + n + "\n"}});
            if (b % 2 == 0)
                toSquash.append(b);
            // Squashes land a little after their branch was made.
            if (b % 4 == 3 || b == branches - 1) {
                for (int s : std::as_const(toSquash)) {
                    const QByteArray m = QByteArray::number(s);
                    main = history.commit("refs/heads/main", main,
                                          "Topic " + m + " (#" + QByteArray::number(100 + s) + ")",
                                          {{"topic/t" + m + ".txt", "one\ntwo\n"}});
                }
                toSquash.clear();
            }
        }
        bench::runGit(app, {QStringLiteral("fast-import"), QStringLiteral("--quiet")}, history.stream);
        bench::runGit(app, {QStringLiteral("reset"), QStringLiteral("-q"), QStringLiteral("--hard"),
                            QStringLiteral("main")});

        const QString origin = dir.path() + QStringLiteral("/origin.git");
        bench::runGit(dir.path(),
                      {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), origin});
        bench::runGit(app,
                      {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), origin});
        bench::runGit(app, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"),
                            QStringLiteral("main")});
        bench::runGit(app, {QStringLiteral("remote"), QStringLiteral("set-head"), QStringLiteral("origin"),
                            QStringLiteral("main")});
        // Half of the checked-out branches are merged, half are not.
        const int step = branches / worktreeCount;
        for (int k = 0; k < worktreeCount; ++k) {
            const QString branch = QStringLiteral("topic-%1").arg(k * step + k % 2);
            bench::runGit(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                                dir.path() + QStringLiteral("/wt/") + branch, branch});
        }
        bench::runGit(app, {QStringLiteral("config"), QStringLiteral("delete-merged-branches.configured"),
                            QStringLiteral("5.0.0+")});
        bench::runGit(app, {QStringLiteral("config"), QStringLiteral("branch.main.dmb-required"),
                            QStringLiteral("true")});

        // Both sides start this git: it notes the time and arguments of each run.
        QFile script(bin + QStringLiteral("/git"));
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/bash\nprintf '%s %s\\n' \"$EPOCHREALTIME\" \"$*\" >> '%1'\n"
                                    "exec /usr/bin/git \"$@\"\n")
                         .arg(log)
                         .toUtf8());
        script.close();
        QFile::setPermissions(script.fileName(), QFile::ReadOwner | QFile::ExeOwner);
    }

    // Each run's start time and arguments since the last call.
    QList<std::pair<double, QString>> runs() const {
        QList<std::pair<double, QString>> list;
        QFile file(log);
        if (file.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts))
                list.append({line.section(u' ', 0, 0).toDouble(), line.section(u' ', 1)});
        QFile::remove(log);
        return list;
    }

    BranchesScanner::Environment environment() const {
        BranchesScanner::Environment environment;
        environment.home = home;
        environment.cacheFile = cacheFile;
        environment.deletionLogFile = dir.path() + QStringLiteral("/branch-deletions.json");
        environment.git = GitClient(bin + QStringLiteral("/git"));
        environment.addedFolders = [app = app] { return QStringList{app}; };
        return environment;
    }
};

Fixture& fixture(int branches, int worktrees) {
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& f = fixtures[branches];
    if (!f)
        f = std::make_unique<Fixture>(branches, worktrees);
    return *f;
}

void ColdScan(benchmark::State& state) {
    Fixture& f = fixture(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        QFile::remove(f.cacheFile);
        f.runs();
        BranchesScanner scanner(f.environment());
        Steps::all().handed.clear();
        tallix::detail::stepWatch = &Steps::note;
        const double ownBefore = cpuMs(RUSAGE_SELF);
        const double gitBefore = cpuMs(RUSAGE_CHILDREN);
        const double start = wallSeconds();
        test::await(scanner.scan(false, {}));
        const double end = wallSeconds();
        const double ownCpu = cpuMs(RUSAGE_SELF) - ownBefore;
        const double gitCpu = cpuMs(RUSAGE_CHILDREN) - gitBefore;
        tallix::detail::stepWatch = nullptr;
        const QList<std::pair<double, QString>> runs = f.runs();
        double checked = end;
        qsizetype checkRuns = runs.size();
        for (qsizetype i = 0; i < runs.size(); ++i)
            if (runs[i].second.contains(QStringLiteral("status --porcelain=v1 -z --ignored"))) {
                checked = runs[i].first;
                checkRuns = i;
                break;
            }
        int squashed = 0;
        int rows = 0;
        for (const WorkItem& item : scanner.currentSnapshot().items) {
            ++rows;
            if (item.facts.merge && item.facts.merge->kind() == MergeEvidence::Kind::sameChanges)
                ++squashed;
        }
        int poolSteps = 0;
        int asideSteps = 0;
        for (const auto& [at, aside] : std::as_const(Steps::all().handed))
            if (at < checked)
                ++(aside ? asideSteps : poolSteps);
        state.SetIterationTime(checked - start);
        state.counters["checkGitRuns"] = double(checkRuns);
        state.counters["checkPoolSteps"] = poolSteps;
        state.counters["checkAsideSteps"] = asideSteps;
        state.counters["wholeScanCpuMs"] = ownCpu;
        state.counters["wholeScanGitCpuMs"] = gitCpu;
        state.counters["wholeScanGitRuns"] = double(runs.size());
        state.counters["wholeScanSeconds"] = end - start;
        state.counters["rows"] = rows;
        state.counters["squashMerged"] = squashed;
    }
}

void DeleteMergedBranches(benchmark::State& state) {
    Fixture& f = fixture(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        f.runs();
        QProcess peer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), f.bin + u':' + environment.value(QStringLiteral("PATH")));
        peer.setProcessEnvironment(environment);
        peer.setWorkingDirectory(f.app);
        peer.setProcessChannelMode(QProcess::MergedChannels);
        const double start = wallSeconds();
        peer.start(QStringLiteral("git-dmb"),
                   {QStringLiteral("--effort"), QStringLiteral("3"), QStringLiteral("--dry-run")});
        // No to pulling main first; yes to the deletions, which a dry run only lists.
        peer.write("n\ny\n");
        peer.closeWriteChannel();
        peer.waitForFinished(-1);
        const double end = wallSeconds();
        if (peer.exitCode() != 0)
            state.SkipWithError(peer.readAll().constData());
        const QRegularExpressionMatch found = QRegularExpression(QStringLiteral("delete (\\d+) local branch"))
                                                  .match(QString::fromUtf8(peer.readAll()));
        state.SetIterationTime(end - start);
        state.counters["gitRuns"] = double(f.runs().size());
        state.counters["squashMerged"] = found.hasMatch() ? found.captured(1).toDouble() : 0;
    }
}

} // namespace

BENCHMARK(ColdScan)->Args({60, 10})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(DeleteMergedBranches)
    ->Args({60, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
BENCHMARK(ColdScan)->Args({500, 50})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(DeleteMergedBranches)
    ->Args({500, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
