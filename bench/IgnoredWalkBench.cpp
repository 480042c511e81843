// Links: tallix_git
// The look at a worktree's ignored entries (IgnoredEntries::look) over 1,000,000 files in twenty
// entries of 50,000 each (a Python env/, a data/ folder), each within what a look walks of one
// entry: what the walk costs in time and memory, beside du over the same entries, which the
// measurement runs after it. The tree is made once in a temporary folder (TMPDIR: a disk, or tmpfs)
// and removed at the end; the cache is warm after its making.
#include "core/git/FolderSizer.h"
#include "core/git/IgnoredEntries.h"
#include "core/git/reading/CommandRunner.h"

#include "../tests/support/AwaitTask.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace tallix;
using tallix::test::await;

namespace {

constexpr int entryCount = 20;
constexpr int foldersPerEntry = 500;
constexpr int filesPerFolder = 100;

struct Tree {
    QTemporaryDir dir;
    QString folder = dir.path();
    QStringList entries;
    qint64 files = 0;

    Tree() {
        for (int e = 0; e < entryCount; ++e) {
            const QString entry = QStringLiteral("data%1/").arg(e);
            entries.append(entry);
            ::mkdir(QFile::encodeName(folder + u'/' + entry).constData(), 0700);
            for (int d = 0; d < foldersPerEntry; ++d) {
                const QByteArray sub =
                    QFile::encodeName(folder + u'/' + entry + QStringLiteral("d%1").arg(d));
                ::mkdir(sub.constData(), 0700);
                for (int f = 0; f < filesPerFolder; ++f) {
                    const int made = ::open((sub + "/f" + QByteArray::number(f)).constData(),
                                            O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                    if (made >= 0) {
                        ::close(made);
                        ++files;
                    }
                }
            }
        }
    }
};

Tree& tree() {
    static Tree* const instance = new Tree;
    return *instance;
}

qint64 peakKibibytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void WalkOfAMillionFiles(benchmark::State& state) {
    Tree& t = tree();
    const qint64 before = peakKibibytes();
    qint64 walked = 0;
    for (auto _ : state) {
        const IgnoredLook look = IgnoredEntries::look(t.folder, t.entries);
        if (look.unmeasured != IgnoredLook::Unmeasured::none) {
            state.SkipWithError("an entry could not be measured");
            return;
        }
        walked = 0;
        for (const IgnoredEntry& entry : look.entries)
            walked += entry.files;
        benchmark::DoNotOptimize(walked);
    }
    state.counters["files"] = double(t.files);
    state.counters["walked"] = double(walked);
    // The process's high-water mark, and how much the walks raised it.
    state.counters["peakKiB"] = double(peakKibibytes());
    state.counters["peakGrowthKiB"] = double(peakKibibytes() - before);
}

void DuOfTheSameEntries(benchmark::State& state) {
    Tree& t = tree();
    QStringList arguments = {QStringLiteral("-sk"), QStringLiteral("--")};
    for (const QString& entry : std::as_const(t.entries))
        arguments.append(t.folder + u'/' + entry.chopped(1));
    for (auto _ : state) {
        const CommandOutput output = await(CommandRunner::execute(
            {{FolderSizer::duExecutable(), arguments, std::nullopt, std::nullopt, std::nullopt}}, 600s));
        benchmark::DoNotOptimize(output.status);
    }
    state.counters["files"] = double(t.files);
}

} // namespace

BENCHMARK(WalkOfAMillionFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);
BENCHMARK(DuOfTheSameEntries)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    tree(); // made once, outside every timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A million files: gone before the program ends.
    tree().dir.remove();
    return 0;
}
