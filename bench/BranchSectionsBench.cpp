// Links: tallix_git
// Removing the settings of 1,000 deleted branches from a repository's config of 3,000 branch
// sections (each pushed, with its upstream, every fifth with a description; 220 KB) as agents
// leave it: read and removed at once (BranchSections::read), written under git's lock
// (BranchSections::replace), and, for scale, as one `git config --local --remove-section` per
// branch does it, each of which rewrites the whole file.
#include "core/git/clearing/BranchSections.h"
#include "support/BenchGit.h"

#include "support/CoreBenchMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tallix;

namespace {

constexpr int branchCount = 3000;
constexpr int removedCount = 1000;

QString branchName(int i) {
    return QStringLiteral("task-%1").arg(i);
}

QByteArray config() {
    QByteArray text =
        "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n\tbare = false\n"
        "\tlogallrefupdates = true\n[remote \"origin\"]\n\turl = git@example.invalid:team/app.git\n"
        "\tfetch = +refs/heads/*:refs/remotes/origin/*\n";
    for (int i = 0; i < branchCount; ++i) {
        const QByteArray name = branchName(i).toUtf8();
        text += "[branch \"" + name + "\"]\n\tremote = origin\n\tmerge = refs/heads/" + name + '\n';
        if (i % 5 == 0)
            text += "\tdescription = Task " + QByteArray::number(i) + "\n";
    }
    return text;
}

// Every third branch: spread over the file, as a batch's are.
QSet<QString> removed() {
    QSet<QString> names;
    for (int i = 0; i < branchCount && names.size() < removedCount; i += 3)
        names.insert(branchName(i));
    return names;
}

void BM_ReadAndRemove(benchmark::State& state) {
    const QByteArray bytes = config();
    const QSet<QString> names = removed();
    qsizetype left = 0;
    for (auto _ : state) {
        const std::optional<BranchSections::Read> read = BranchSections::read(bytes, names);
        if (!read || read->entries.size() != removedCount)
            qFatal("the config was not read");
        left = read->bytes.size();
        benchmark::DoNotOptimize(left);
    }
    state.counters["config_bytes"] = double(bytes.size());
    state.counters["left_bytes"] = double(left);
}
BENCHMARK(BM_ReadAndRemove)->Unit(benchmark::kMillisecond);

void writeConfig(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("the config could not be written");
}

// The write under git's lock, synced: the one change to the file.
void BM_Replace(benchmark::State& state) {
    const QByteArray bytes = config();
    const std::optional<BranchSections::Read> read = BranchSections::read(bytes, removed());
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-XXXXXX"));
    const QString path = dir.path() + QStringLiteral("/config");
    for (auto _ : state) {
        state.PauseTiming();
        writeConfig(path, bytes);
        state.ResumeTiming();
        if (const std::optional<BranchSections::Refusal> why = BranchSections::replace(
                path, bytes, read->bytes, BranchSections::draftOf(path + QStringLiteral(".lock"))))
            qFatal("%s", qPrintable(why->why));
    }
}
BENCHMARK(BM_Replace)->Unit(benchmark::kMillisecond);

// One git per branch, as before: each run reads and rewrites the whole config.
void BM_GitPerBranch(benchmark::State& state) {
    bench::isolateGit();
    const QByteArray bytes = config();
    const QStringList names = removed().values();
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-XXXXXX"));
    bench::runGit(dir.path(), {QStringLiteral("init"), QStringLiteral("-q")});
    const QString path = dir.path() + QStringLiteral("/.git/config");
    for (auto _ : state) {
        state.PauseTiming();
        writeConfig(path, bytes);
        state.ResumeTiming();
        for (const QString& name : names)
            bench::runGit(dir.path(), {QStringLiteral("config"), QStringLiteral("--local"),
                                       QStringLiteral("--remove-section"), QStringLiteral("branch.") + name});
    }
    state.counters["gits"] = double(names.size());
}
BENCHMARK(BM_GitPerBranch)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
