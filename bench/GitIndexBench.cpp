// Links: tallix_git
// Reading a git folder's index for its submodule entries, as every scan does for every linked
// worktree: large indexes git wrote (200,000 files, versions 2 and 4, with and without 5,000
// submodule entries) and one whose paths grow by 64 bytes an entry (1 MiB of file, 2 GiB of
// paths), which the read gives up on. Reports the index's size, what was found and how far one
// read raised the process's resident peak.
#include "../tests/support/GrowingIndex.h"
#include "core/git/reading/GitIndex.h"
#include "support/BenchGit.h"
#include "support/CoreBenchMain.h"
#include "support/PeakMemory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tallix;
using tallix::bench::isolateGit;
using tallix::bench::runGit;

namespace {

struct Layout {
    const char* name;
    int files;
    int links;
    int version; // 0: the growing index, written by hand
};

const QList<Layout> layouts = {
    {"files/v2", 200000, 0, 2},          {"files/v4", 200000, 0, 4}, {"files+links/v2", 200000, 5000, 2},
    {"files+links/v4", 200000, 5000, 4}, {"growing/v4", 0, 8192, 0},
};

struct Fixture {
    QTemporaryDir dir;
    QStringList gitFolders; // by layout

    Fixture() {
        isolateGit();
        for (const Layout& layout : layouts) {
            const QString repo = dir.path() + u'/' + QString::fromLatin1(layout.name).replace(u'/', u'-');
            QDir().mkpath(repo);
            runGit(repo, {QStringLiteral("init"), QStringLiteral("-q")});
            gitFolders.append(repo + QStringLiteral("/.git"));
            if (layout.version == 0) {
                QFile index(repo + QStringLiteral("/.git/index"));
                index.open(QIODevice::WriteOnly);
                index.write(tallix::test::growingVersion4Index(layout.links, 64));
                continue;
            }
            const QByteArray blob =
                runGit(repo, {QStringLiteral("hash-object"), QStringLiteral("-w"), QStringLiteral("--stdin")},
                       "content\n")
                    .trimmed();
            // Paths as a source tree has them: folders of a few hundred files.
            QByteArray lines;
            for (int i = 0; i < layout.files; ++i)
                lines += "100644 " + blob + "\tsrc/module" + QByteArray::number(i / 300) + "/part" +
                         QByteArray::number(i % 300) + "/source_file_" + QByteArray::number(i) + ".cpp\n";
            for (int i = 0; i < layout.links; ++i)
                lines += "160000 " + blob + "\tvendor/library" + QByteArray::number(i) + '\n';
            runGit(repo, {QStringLiteral("update-index"), QStringLiteral("--index-info")}, lines);
            runGit(repo, {QStringLiteral("update-index"), QStringLiteral("--index-version"),
                          QString::number(layout.version)});
        }
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void BM_SubmoduleEntries(benchmark::State& state) {
    const Layout& layout = layouts[state.range(0)];
    state.SetLabel(layout.name);
    const QString gitFolder = fixture().gitFolders[state.range(0)];
    const qint64 bytes = QFileInfo(gitFolder + QStringLiteral("/index")).size();
    GitIndex::Entries entries;
    bench::resetPeak();
    const qint64 before = bench::statusKiB("VmRSS:");
    entries = GitIndex::submoduleEntries(gitFolder);
    const qint64 raised = bench::statusKiB("VmHWM:") - before;
    for (auto _ : state) {
        entries = GitIndex::submoduleEntries(gitFolder);
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["indexKiB"] = double(bytes) / 1024;
    state.counters["links"] = double(entries.paths.size());
    state.counters["givenUp"] = entries.kind == GitIndex::Entries::Kind::givenUp ? 1 : 0;
    state.counters["peakRaiseKiB"] = double(raised);
}
BENCHMARK(BM_SubmoduleEntries)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace
