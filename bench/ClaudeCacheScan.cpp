// The Claude app's HTTP cache scan over a large cache: a 100,000-entry index with three
// usage entries. Targets: the first call of a new reader within 1 s; a call with the
// index unchanged within 2 ms.
#include "../tests/claude/ClaudeCacheFixture.h"

#include "core/claude/ClaudeDesktopUsageCache.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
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
    LargeCache() : m_folder(m_dir.filePath("Cache_Data")) {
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
