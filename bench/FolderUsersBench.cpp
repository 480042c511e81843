// Links: tallix_git
// Looking for the programs that work in a worktree before it is cleared, on a loaded machine:
// about 500 sleeping processes started through a shell that exits at once, in 40 temporary
// folders; ten of them hold 2,000 descriptors each, of files on the folder's own filesystem
// but outside it (so each one is checked for a mount that shows the folder elsewhere). The
// folder looked for is used by none of them, so every working folder and every descriptor of
// the machine is read (the clearing's usual case, paid twice per cleared worktree).
// Three more cases add one large program beside that load, working elsewhere: one of 2,000
// threads that share everything; one holding 10,000 mappings, 9,000 of them private and
// read-only (as libraries are) and 1,000 shared and writable, of files on the folder's own
// filesystem but outside it; and one whose 1,000 shared mappings are of files inside the folder,
// opened and mapped read-only (as a search tool reads), which makes the scan read that
// program's mapping details to see none may be made writable. This program stands in for them
// (`--hold-threads`, `--hold-mappings`).
#include "core/git/folderusers/FolderUsers.h"
#include "support/SleeperProcesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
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

void findIn(const QString& folder, benchmark::State& state) {
    qsizetype found = 0;
    for (auto _ : state) {
        const auto users = FolderUsers::find(folder).users;
        found = users ? users->size() : -1;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
}

void FindInAnUnusedFolder(benchmark::State& state) {
    findIn(load().unused, state);
}

constexpr int heldThreads = 2000;
constexpr int heldMappings = 10000;
constexpr int sharedMappings = 1000;
constexpr int mappedFiles = 100;

[[noreturn]] void holdForever() {
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (;;)
        ::pause();
}

void* waitForever(void*) {
    for (;;)
        ::pause();
}

int holdThreads(int count) {
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstacksize(&attributes, 64 * 1024);
    for (int t = 1; t < count; ++t) {
        pthread_t thread;
        if (::pthread_create(&thread, &attributes, waitForever, nullptr) != 0)
            return 1;
    }
    holdForever();
}

// One page of each file, mapped again and again: each mapping starts the file over, so none
// merges with its neighbour. The private ones are of files in folder, the shared ones of files
// in sharedFolder, opened and mapped for writing or only for reading.
int holdMappings(int count, int shared, const char* folder, const char* sharedFolder, bool writable) {
    const long page = ::sysconf(_SC_PAGESIZE);
    for (int m = 0; m < count; ++m) {
        const bool isShared = m < shared;
        const std::string file = isShared
                                     ? std::string(sharedFolder) + "/data-" + std::to_string(m % mappedFiles)
                                     : std::string(folder) + "/lib-" + std::to_string(m % mappedFiles);
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, page) != 0)
            return 1;
        if (isShared && !writable) {
            ::close(fd);
            if ((fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC)) < 0)
                return 1;
        }
        const int protection = isShared && writable ? PROT_READ | PROT_WRITE : PROT_READ;
        void* mapped =
            ::mmap(nullptr, std::size_t(page), protection, isShared ? MAP_SHARED : MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED)
            return 1;
    }
    holdForever();
}

// This program started again as one of the large programs, working in the load's folder;
// killed when it goes.
struct HeldProgram {
    QProcess process;
    explicit HeldProgram(const QStringList& arguments) {
        process.setWorkingDirectory(load().dir.path());
        process.start(QCoreApplication::applicationFilePath(), arguments);
        if (!process.waitForReadyRead(60000) || !process.readAllStandardOutput().startsWith("ready"))
            std::abort();
    }
    ~HeldProgram() {
        process.kill();
        process.waitForFinished();
    }
};

void FindBesideAProgramOf2000Threads(benchmark::State& state) {
    const HeldProgram program({QStringLiteral("--hold-threads"), QString::number(heldThreads)});
    findIn(load().unused, state);
}

void findBesideMappings(const QString& sharedFolder, const QString& sharing, benchmark::State& state) {
    const QString files = load().dir.path() + QStringLiteral("/mapped");
    QDir().mkpath(files);
    const HeldProgram program({QStringLiteral("--hold-mappings"), QString::number(heldMappings),
                               QString::number(sharedMappings), files, sharedFolder, sharing});
    findIn(load().unused, state);
}

void FindBesideAProgramOf10000Mappings(benchmark::State& state) {
    findBesideMappings(load().dir.path() + QStringLiteral("/mapped"), QStringLiteral("writable"), state);
}

void FindBesideAProgramMappingFilesInsideReadOnly(benchmark::State& state) {
    findBesideMappings(load().unused, QStringLiteral("read-only"), state);
}

} // namespace

BENCHMARK(FindInAnUnusedFolder)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FindBesideAProgramOf2000Threads)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FindBesideAProgramOf10000Mappings)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FindBesideAProgramMappingFilesInsideReadOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hold-threads") == 0)
        return holdThreads(std::atoi(argv[2]));
    if (argc == 7 && std::strcmp(argv[1], "--hold-mappings") == 0)
        return holdMappings(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], argv[5],
                            std::strcmp(argv[6], "writable") == 0);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    load(); // started once, outside every timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
