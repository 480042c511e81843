// Links: tallix_claude ZLIB::ZLIB
// The Claude app's HTTP cache scan over a large cache: a 100,000-entry index with three
// usage entries. Targets: the first call of a new reader within 1 s; a call with the
// index unchanged within 2 ms; a warm local reading of the Claude provider over that
// cache, its history and the bridge, taking both attempts, within 5 ms.
#include "../tests/claude/ClaudeFilesFixture.h"
#include "../tests/support/AwaitTask.h"

#include "core/claude/ClaudeAutomaticUsageSource.h"
#include "core/claude/ClaudeDesktopUsageCache.h"
#include "core/claude/ClaudeUsageProvider.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace tallix;
using namespace tallix::test;

namespace {

constexpr int entryCount = 100000;

const QDateTime& benchNow() {
    static const QDateTime now = QDateTime::currentDateTimeUtc();
    return now;
}

QByteArray usageBody(int percent) {
    const QByteArray reset = benchNow().addSecs(3600).toString(Qt::ISODate).toUtf8();
    return R"({"five_hour":{"utilization":)" + QByteArray::number(percent) + R"(,"resets_at":")" + reset +
           R"("},"seven_day":{"utilization":40,"resets_at":")" + reset + R"("}})";
}

// Written once per run; the page cache keeps the files warm like a real app's cache.
class LargeCache {
  public:
    LargeCache() : m_folder(m_dir.filePath("Claude/Cache/Cache_Data")) {
        QList<quint64> hashes;
        CacheEntry other;
        other.body = R"({"ok":true})";
        other.info.responseTime = windowsTime(benchNow().addSecs(-60));
        for (int i = 0; i < entryCount - 3; ++i) {
            other.key = "1/0/https://claude.ai/api/organizations/" + QByteArray(organization) +
                        "/chat_conversations/" + QByteArray::number(i);
            m_folder.writeEntry(other);
            hashes.append(other.hash());
        }
        const char* queries[] = {"", "?skip_spend=1", "?cedar_ember=1&skip_spend=1"};
        for (int i = 0; i < 3; ++i) {
            CacheEntry usage;
            usage.key = usageKey(QString::fromLatin1(organization), QString::fromLatin1(queries[i]));
            usage.body = usageBody(10 + i);
            usage.info.responseTime = windowsTime(benchNow().addSecs(-300 + 60 * i));
            m_folder.writeEntry(usage);
            hashes.append(usage.hash());
        }
        m_folder.writeIndex(hashes);
    }

    QString path() const { return m_folder.path(); }
    QString claudeAppDirectory() const { return m_dir.filePath("Claude"); }
    QString bridgeDirectory() const { return m_dir.filePath("claude-usage"); }

    // The app's history newer than its cached responses and disagreeing with them, and an
    // older bridge response: the first attempt finds no usable response, the second shows
    // the history's percentages. Each reads the bridge, the history and the cache.
    void writeHistoryAndBridge() const {
        const QString org = QString::fromLatin1(organization);
        writeFile(claudeAppDirectory() + "/plan-usage-history.json",
                  historyBytes({historyEntry(benchNow().addSecs(-10), org, 99, 98)}));
        QDir().mkpath(bridgeDirectory());
        writeFile(bridgeDirectory() + "/response.json",
                  bridgeResponse(benchNow().addSecs(-100), usageResponse(benchNow(), 20, 30)));
        writeFile(bridgeDirectory() + "/status.json", bridgeStatus(benchNow().addSecs(-50), "ok", org));
    }

  private:
    QTemporaryDir m_dir;
    CacheFolder m_folder;
};

LargeCache& largeCache() {
    static LargeCache cache;
    return cache;
}

void FirstCall(benchmark::State& state) {
    const QString path = largeCache().path();
    for (auto _ : state) {
        const ClaudeDesktopUsageCache cache(path);
        const auto usage = cache.latestUsage(QString::fromLatin1(organization), benchNow());
        if (!usage)
            state.SkipWithError("no usage found");
        benchmark::DoNotOptimize(usage);
    }
}
BENCHMARK(FirstCall)->Unit(benchmark::kMillisecond)->Iterations(5);

void UnchangedIndex(benchmark::State& state) {
    const ClaudeDesktopUsageCache cache(largeCache().path());
    cache.latestUsage(QString::fromLatin1(organization), benchNow());
    for (auto _ : state) {
        const auto usage = cache.latestUsage(QString::fromLatin1(organization), benchNow());
        if (!usage)
            state.SkipWithError("no usage found");
        benchmark::DoNotOptimize(usage);
    }
}
BENCHMARK(UnchangedIndex)->Unit(benchmark::kMillisecond);

void WarmLocalReading(benchmark::State& state) {
    largeCache().writeHistoryAndBridge();
    const auto clock = [] { return benchNow(); };
    ClaudeUsageProvider provider(nullptr,
                                 ClaudeAutomaticUsageSource::forFolders(largeCache().bridgeDirectory(),
                                                                        largeCache().claudeAppDirectory(),
                                                                        clock),
                                 clock);
    test::await(provider.refreshLocalUsage());
    for (auto _ : state) {
        const auto result = test::await(provider.refreshLocalUsage());
        if (!result || result->snapshots().size() != 1 || result->snapshots().first().usedPercent != 99)
            state.SkipWithError("not the history's percentages");
    }
}
BENCHMARK(WarmLocalReading)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
