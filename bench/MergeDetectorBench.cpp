// Links: tallix_git
// Finding which of 60 branches already landed on a main branch of 5,000 commits: 20
// squash-merged, 20 rebased, 20 never landed, forking all along the history. The
// main-branch index reads main's patches once and answers each tip from its own
// commits; the per-tip way reads main's patches since each tip's fork point again for
// every tip. Both report the git processes they started next to the wall time.
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/GitClient.h"
#include "core/git/reading/GitParsing.h"
#include "support/BenchGit.h"

#include "../tests/support/AwaitTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tallix;
using tallix::bench::isolateGit;
using tallix::bench::runGit;
using tallix::test::await;

namespace {

constexpr int mainCommits = 5000;
constexpr int branchesPerKind = 20;

struct Fixture {
    QTemporaryDir dir;
    QString repository;
    QString base;
    QStringList tips;
    QList<qint64> ownCommits;
    bench::CountingGit gits{dir.path()};

    Fixture() {
        isolateGit();
        repository = dir.path() + QStringLiteral("/app");
        QDir().mkpath(repository);
        runGit(repository,
               {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});

        // main's commits change a hundred small files in turn; each branch forks somewhere along
        // main and adds files of its own in two commits.
        bench::FastImportStream history;
        // Where each branch forks, and where main later takes its work.
        QHash<int, QList<int>> forksAt;
        QHash<int, int> squashAt;
        QHash<int, int> rebaseAt;
        const int branches = 3 * branchesPerKind;
        for (int b = 0; b < branches; ++b) {
            const int fork = 50 + b * (mainCommits - 200) / branches;
            forksAt[fork].append(b);
            if (b % 3 == 0)
                squashAt[fork + 40] = b;
            else if (b % 3 == 1)
                rebaseAt[fork + 40] = b;
        }
        int last = 0;
        for (int i = 0; i < mainCommits; ++i) {
            const QByteArray n = QByteArray::number(i);
            if (squashAt.contains(i)) {
                const QByteArray b = QByteArray::number(squashAt[i]);
                last =
                    history.commit("refs/heads/main", last ? std::optional(last) : std::nullopt,
                                   "Topic " + b + " (#" + b + ")", {{"topic/t" + b + ".txt", "one\ntwo\n"}});
            } else if (rebaseAt.contains(i)) {
                const QByteArray b = QByteArray::number(rebaseAt[i]);
                last = history.commit("refs/heads/main", last, "Topic " + b + " part 1",
                                      {{"topic/t" + b + "-1.txt", "one\n"}});
                last = history.commit("refs/heads/main", last, "Topic " + b + " part 2",
                                      {{"topic/t" + b + "-2.txt", "two\n"}});
                ++i;
            } else {
                last =
                    history.commit("refs/heads/main", last ? std::optional(last) : std::nullopt, "Main " + n,
                                   {{"src/f" + QByteArray::number(i % 100) + ".txt", "v" + n + "\n"}});
            }
            for (int b : forksAt.value(i)) {
                const QByteArray name = QByteArray::number(b);
                const QByteArray ref = "refs/heads/topic-" + name;
                if (b % 3 == 0) {
                    const int first = history.commit(ref, last, "Topic " + name + " start",
                                                     {{"topic/t" + name + ".txt", "one\n"}});
                    history.commit(ref, first, "Topic " + name + " end",
                                   {{"topic/t" + name + ".txt", "one\ntwo\n"}});
                } else if (b % 3 == 1) {
                    const int first = history.commit(ref, last, "Topic " + name + " part 1",
                                                     {{"topic/t" + name + "-1.txt", "one\n"}});
                    history.commit(ref, first, "Topic " + name + " part 2",
                                   {{"topic/t" + name + "-2.txt", "two\n"}});
                } else {
                    const int first = history.commit(ref, last, "Topic " + name + " part 1",
                                                     {{"topic/u" + name + "-1.txt", "one\n"}});
                    history.commit(ref, first, "Topic " + name + " part 2",
                                   {{"topic/u" + name + "-2.txt", "two\n"}});
                }
            }
        }
        runGit(repository, {QStringLiteral("fast-import"), QStringLiteral("--quiet")}, history.stream);
        base = QString::fromUtf8(
            runGit(repository, {QStringLiteral("rev-parse"), QStringLiteral("main")}).trimmed());
        for (int b = 0; b < branches; ++b) {
            const QString ref = QStringLiteral("topic-%1").arg(b);
            tips.append(QString::fromUtf8(runGit(repository, {QStringLiteral("rev-parse"), ref}).trimmed()));
            ownCommits.append(runGit(repository, {QStringLiteral("rev-list"), QStringLiteral("--count"), ref,
                                                  QStringLiteral("--not"), base})
                                  .trimmed()
                                  .toLongLong());
        }
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

struct Found {
    int squashed = 0;
    int rebased = 0;
};

Found withIndex(const GitClient& git, const Fixture& f) {
    const MainBranchIndex index =
        *await(MergeDetector::updatedIndex(git, f.repository, f.base, std::nullopt));
    Found found;
    for (qsizetype i = 0; i < f.tips.size(); ++i) {
        const std::optional<MergeEvidence> evidence = await(
            MergeDetector::contentEvidence(git, f.repository, f.tips[i], f.ownCommits[i], f.base, index));
        if (evidence && evidence->kind() == MergeEvidence::Kind::sameChanges)
            ++found.squashed;
        else if (evidence && evidence->kind() == MergeEvidence::Kind::sameCommits)
            ++found.rebased;
    }
    return found;
}

// The same answers without a kept index: main's patches since the fork, for each tip.
Found perTip(const GitClient& git, const Fixture& f) {
    const auto patchIDs = [&](QStringList arguments) {
        const CommandOutput output =
            await(git.patchIDs(f.repository, arguments, MergeDetector::indexTimeout));
        QSet<QString> ids;
        for (const GitPatchID& pair : GitParsing::patchIDs(output.text()))
            ids.insert(pair.patchID);
        return ids;
    };
    Found found;
    for (const QString& tip : f.tips) {
        const CommandOutput forkOutput = await(
            CommandRunner::execute({git.command(f.repository, {QStringLiteral("merge-base"), tip, f.base})}));
        const QString fork = forkOutput.text().trimmed();
        const QSet<QString> onMain = patchIDs(MergeDetector::logOptions() + MergeDetector::diffOptions() +
                                              QStringList{f.base, QStringLiteral("--not"), fork});
        const QSet<QString> whole = patchIDs(QStringList{QStringLiteral("diff")} +
                                             MergeDetector::diffOptions() + QStringList{fork, tip});
        if (!whole.isEmpty() && onMain.contains(*whole.cbegin())) {
            ++found.squashed;
            continue;
        }
        const QSet<QString> own = patchIDs(MergeDetector::logOptions() + MergeDetector::diffOptions() +
                                           QStringList{tip, QStringLiteral("--not"), f.base});
        if (!own.isEmpty() && onMain.contains(own))
            ++found.rebased;
    }
    return found;
}

template <Found (*Approach)(const GitClient&, const Fixture&)> void Measure(benchmark::State& state) {
    Fixture& f = fixture();
    f.gits.runs();
    const Found counted = Approach(f.gits.counting, f);
    state.counters["gitRuns"] = double(f.gits.runs());
    state.counters["squashed"] = counted.squashed;
    state.counters["rebased"] = counted.rebased;
    state.counters["tips"] = double(f.tips.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(Approach(f.gits.plain, f).squashed);
}

void IndexThenTips(benchmark::State& state) {
    Measure<withIndex>(state);
}

void PerTipScan(benchmark::State& state) {
    Measure<perTip>(state);
}

// Main's 5,000 commits through patch-id, once.
void BuildIndex(benchmark::State& state) {
    Fixture& f = fixture();
    f.gits.runs();
    state.counters["entries"] =
        double(await(MergeDetector::updatedIndex(f.gits.counting, f.repository, f.base, std::nullopt))
                   ->commitsByPatchID.size());
    state.counters["gitRuns"] = double(f.gits.runs());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            await(MergeDetector::updatedIndex(f.gits.plain, f.repository, f.base, std::nullopt)));
}

// What a later scan costs while main has not moved: the kept index, then the tips.
void TipsWithKeptIndex(benchmark::State& state) {
    Fixture& f = fixture();
    const MainBranchIndex index =
        *await(MergeDetector::updatedIndex(f.gits.plain, f.repository, f.base, std::nullopt));
    const auto answer = [&](const GitClient& git) {
        int found = 0;
        await(MergeDetector::updatedIndex(git, f.repository, f.base, index));
        for (qsizetype i = 0; i < f.tips.size(); ++i)
            found += await(MergeDetector::contentEvidence(git, f.repository, f.tips[i], f.ownCommits[i],
                                                          f.base, index))
                         ? 1
                         : 0;
        return found;
    };
    f.gits.runs();
    state.counters["found"] = answer(f.gits.counting);
    state.counters["gitRuns"] = double(f.gits.runs());
    for (auto _ : state)
        benchmark::DoNotOptimize(answer(f.gits.plain));
}

} // namespace

BENCHMARK(BuildIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(IndexThenTips)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(TipsWithKeptIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PerTipScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture(); // built once, outside every timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
