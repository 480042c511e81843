// Links: tallix_agents
// The Codex session phase cache over 200 session files of 50 MB in all, as one agent poll
// sees them: the first poll searches every file from its end, a poll with nothing changed
// must read no file bytes, and one grown file must cost one bounded read of its end.
// bytes_read is what the process read from files during one poll (/proc/self/io).
#include "core/agents/CodexAgentSessionDecoder.h"
#include "core/agents/CodexSessionPhaseCache.h"
#include "support/BytesRead.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace tallix;
using tallix::bench::bytesRead;
using tallix::bench::measuringCost;

namespace {

constexpr int kFiles = 200;
constexpr qint64 kTotalBytes = 50'000'000;

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

QByteArray event(const char* type) {
    return QByteArray(R"({"timestamp":"2027-01-15T08:00:00.000Z","type":"event_msg","payload":{"type":")") +
           type + "\"}}\n";
}

// A response line of about the given size, as tool output and messages make them.
QByteArray response(int bytes) {
    return R"({"timestamp":"2027-01-15T08:00:00.000Z","type":"response_item","payload":{"type":"function_call_output","output":")" +
           QByteArray(std::max(bytes - 130, 1), 'o') + "\"}}\n";
}

struct Sessions {
    QTemporaryDir dir;
    QStringList paths;
    QSet<QString> pathSet;

    Sessions() {
        // Sizes from 50 KB to 450 KB, 250 KB on average. Every fifth file ends in a long
        // stretch of output after its last event, so its first read needs earlier windows.
        const char* endings[] = {"task_complete", "exec_approval_request", "task_started", "error",
                                 "request_user_input"};
        for (int i = 0; i < kFiles; ++i) {
            const qint64 size = kTotalBytes / kFiles - 200'000 + (i * 400'000) / (kFiles - 1);
            QByteArray content = event("task_started") + event("user_message");
            const qint64 quietTail = i % 5 == 0 ? std::min<qint64>(size * 3 / 4, 300'000) : 4000;
            while (content.size() < size - quietTail)
                content += response(500 + (content.size() % 3500));
            content += event(endings[i % 5]);
            while (content.size() < size)
                content += response(1500);
            const QString path = dir.filePath(QStringLiteral("rollout-%1.jsonl").arg(i));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                std::abort();
            paths.append(path);
        }
        pathSet = QSet<QString>(paths.begin(), paths.end());
    }

    void poll(CodexSessionPhaseCache& cache) const {
        for (const QString& path : paths)
            benchmark::DoNotOptimize(cache.phase(path, kNow, kNow));
        cache.retainOnly(pathSet);
    }
};

const Sessions& sessions() {
    static const Sessions instance;
    return instance;
}

void report(benchmark::State& state, qint64 totalRead) {
    state.counters["bytes_read"] = benchmark::Counter(double(totalRead), benchmark::Counter::kAvgIterations,
                                                      benchmark::Counter::kIs1024);
    state.counters["files"] = kFiles;
}

void FirstPoll(benchmark::State& state) {
    const Sessions& s = sessions();
    const qint64 cost = measuringCost();
    qint64 total = 0;
    for (auto _ : state) {
        CodexSessionPhaseCache cache;
        const qint64 before = bytesRead();
        s.poll(cache);
        total += bytesRead() - before - cost;
    }
    report(state, total);
}

void UnchangedPoll(benchmark::State& state) {
    const Sessions& s = sessions();
    CodexSessionPhaseCache cache;
    s.poll(cache);
    const qint64 cost = measuringCost();
    qint64 total = 0;
    for (auto _ : state) {
        const qint64 before = bytesRead();
        s.poll(cache);
        total += bytesRead() - before - cost;
    }
    report(state, total);
}

void OneFileGrew(benchmark::State& state) {
    const Sessions& s = sessions();
    CodexSessionPhaseCache cache;
    s.poll(cache);
    const qint64 cost = measuringCost();
    const QByteArray line = response(800);
    qint64 total = 0;
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile file(s.paths.at(next++ % kFiles));
        if (!file.open(QIODevice::Append) || file.write(line) != line.size())
            std::abort();
        file.close();
        state.ResumeTiming();
        const qint64 before = bytesRead();
        s.poll(cache);
        total += bytesRead() - before - cost;
    }
    report(state, total);
}

} // namespace

BENCHMARK(FirstPoll)->Unit(benchmark::kMillisecond);
BENCHMARK(UnchangedPoll)->Unit(benchmark::kMillisecond);
BENCHMARK(OneFileGrew)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
