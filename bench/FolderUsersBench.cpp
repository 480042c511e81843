// Links: tallix_git
// Looking for the programs that work in a worktree before it is cleared, on a loaded machine:
// about 500 sleeping processes started through a shell that exits at once, in 40 temporary
// folders; ten of them hold 2,000 descriptors each, of files on the folder's own filesystem
// but outside it (so each one is checked for a mount that shows the folder elsewhere). The
// folder looked for is used by none of them, so every working folder and every descriptor of
// the machine is read (the clearing's usual case, paid twice per cleared worktree).
#include "core/git/FolderUsers.h"
#include "support/SleeperProcesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace tallix;

namespace {

constexpr int folderCount = 40;
constexpr int processCount = 500;
constexpr int heavyCount = 10;
constexpr int heavyDescriptors = 2000;
constexpr int heldFiles = 200;

struct Load {
    QTemporaryDir dir;
    QString unused = dir.path() + QStringLiteral("/worktree");
    QList<qint32> ids;

    Load() {
        QDir().mkpath(unused);
        QStringList folders;
        for (int f = 0; f < folderCount; ++f) {
            folders.append(dir.path() + QStringLiteral("/project-%1").arg(f));
            QDir().mkpath(folders.last());
        }
        // Ten with many descriptors of files beside the folder, handed down from here.
        const QString files = dir.path() + QStringLiteral("/held");
        QDir().mkpath(files);
        for (int h = 0; h < heavyCount; ++h) {
            QList<int> held;
            for (int d = 0; d < heavyDescriptors; ++d) {
                const QByteArray file =
                    QFile::encodeName(files + QStringLiteral("/file-%1").arg(d % heldFiles));
                held.append(::open(file.constData(), O_RDWR | O_CREAT, 0600));
            }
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
            const auto users = FolderUsers::find(dir.path()).users;
            if (users && users->size() >= ids.size())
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

void FindInAnUnusedFolder(benchmark::State& state) {
    const QString folder = load().unused;
    qsizetype found = 0;
    for (auto _ : state) {
        const auto users = FolderUsers::find(folder).users;
        found = users ? users->size() : -1;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}

} // namespace

BENCHMARK(FindInAnUnusedFolder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    load(); // started once, outside every timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
