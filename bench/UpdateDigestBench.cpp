// The SHA-256 of a 512 MiB update archive as the installer computes it, in 1 MiB reads,
// against coreutils' sha256sum on the same file (both from the page cache). The memory
// counter is the growth of the resident peak during one digest.
// Links: tallix_update
#include "core/update/UpdateInstaller.h"

#include "support/PeakMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace tallix;
using tallix::bench::resetPeak;
using tallix::bench::statusKiB;

namespace {

constexpr qint64 archiveBytes = qint64(512) * 1024 * 1024;

// One archive for every benchmark of the run, in the page cache once read.
const QString& archivePath() {
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("Tallix.tar.gz"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return QString();
        QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(42);
        for (qint64 written = 0; written < archiveBytes; written += block.size()) {
            generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            out.write(block);
        }
        return file;
    }();
    return path;
}

void InstallerDigest(benchmark::State& state) {
    const QString path = archivePath();
    UpdateInstaller::sha256(path); // reads the file into the page cache
    double growthKiB = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 before = statusKiB("VmRSS:");
        benchmark::DoNotOptimize(UpdateInstaller::sha256(path));
        growthKiB = std::max(growthKiB, double(statusKiB("VmHWM:") - before));
    }
    state.SetBytesProcessed(state.iterations() * archiveBytes);
    state.counters["peakGrowthKiB"] = growthKiB;
}

void Sha256sum(benchmark::State& state) {
    const QString path = archivePath();
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("sha256sum"), {path});
        process.waitForFinished(-1);
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
    state.SetBytesProcessed(state.iterations() * archiveBytes);
}

} // namespace

BENCHMARK(InstallerDigest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (archivePath().isEmpty())
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
