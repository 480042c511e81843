// Links: tallix_git
// The folder sizer on a tree of about 50,000 files: one du run with the ignored entries
// first, against plain du -sk of the folder and against sizing the folder and its ignored
// entries in two walks.
#include "core/git/FolderSizer.h"
#include "core/git/reading/CommandRunner.h"

#include "../tests/support/AwaitTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace std::chrono_literals;
using namespace tallix;
using tallix::test::await;

namespace {

struct Tree {
    QTemporaryDir dir;
    QString folder;
    QStringList ignored;
    int files = 0;

    Tree() {
        folder = dir.path() + QStringLiteral("/work");
        const QByteArray content(700, 'x');
        const auto make = [&](const QString& sub, int folders, int perFolder) {
            for (int d = 0; d < folders; ++d) {
                const QString path = folder + u'/' + sub + QStringLiteral("/d%1").arg(d);
                QDir().mkpath(path);
                for (int f = 0; f < perFolder; ++f) {
                    QFile file(path + QStringLiteral("/f%1.txt").arg(f));
                    file.open(QIODevice::WriteOnly);
                    file.write(content);
                    ++files;
                }
            }
        };
        make(QStringLiteral("src"), 200, 100);              // 20,000 tracked
        make(QStringLiteral("node_modules"), 200, 100);     // 20,000 in a cache
        make(QStringLiteral("packages/web/dist"), 50, 100); // 5,000 in a cache
        make(QStringLiteral("logs"), 50, 100);              // 5,000 other ignored
        ignored = {QStringLiteral("node_modules"), QStringLiteral("packages/web/dist"),
                   QStringLiteral("logs")};
        for (int i = 0; i < 40; ++i) {
            const QString name = QStringLiteral("scratch-%1.tmp").arg(i);
            QFile file(folder + u'/' + name);
            file.open(QIODevice::WriteOnly);
            file.write(content);
            ignored.append(name);
            ++files;
        }
    }
};

Tree& tree() {
    static Tree instance;
    return instance;
}

void DuOfTheFolder(benchmark::State& state) {
    Tree& t = tree();
    for (auto _ : state) {
        const CommandOutput output = await(CommandRunner::execute(
            {{FolderSizer::duExecutable(), {QStringLiteral("-sk"), t.folder}, std::nullopt, std::nullopt}},
            120s));
        benchmark::DoNotOptimize(output.status);
    }
    state.counters["files"] = t.files;
}

void TwoWalks(benchmark::State& state) {
    Tree& t = tree();
    QStringList full;
    for (const QString& entry : std::as_const(t.ignored))
        full.append(t.folder + u'/' + entry);
    for (auto _ : state) {
        const std::optional<qint64> total = await(FolderSizer::bytes(t.folder, 120s));
        const QHash<QString, qint64> each = await(FolderSizer::bytesOfEach(full, 100, 120s));
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(each.size());
    }
    state.counters["files"] = t.files;
}

void OneRunIgnoredFirst(benchmark::State& state) {
    Tree& t = tree();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        const std::optional<FolderSize> size = await(FolderSizer::measure(t.folder, t.ignored, {}, now));
        benchmark::DoNotOptimize(size);
    }
    state.counters["files"] = t.files;
}

} // namespace

BENCHMARK(DuOfTheFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(TwoWalks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OneRunIgnoredFirst)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    tree(); // built once, outside every timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
