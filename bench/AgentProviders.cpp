// Links: tallix_agents
// The Claude Code and Grok Build agent sources as the agent store polls them, once a
// second. Claude Code: 1,000 session records, 10 of them for running processes, each with
// a 20 MB transcript; a refresh with nothing changed must read no transcript bytes, and
// one grown transcript must cost one bounded read of its end. Grok Build: a 100 MB
// unified log; an unchanged log is not opened, an appended one costs one bounded tail.
// bytes_read is what the process read from files during one refresh (/proc/self/io).
#include "core/agents/ClaudeCodeAgentProvider.h"
#include "core/agents/GrokBuildAgentProvider.h"
#include "support/BytesRead.h"

#include "../tests/support/AwaitTask.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace tallix;
using tallix::bench::bytesRead;
using tallix::bench::measuringCost;
using tallix::test::await;

namespace {

constexpr int kSessionRecords = 1000;
constexpr int kRunningSessions = 10;
constexpr qint64 kTranscriptBytes = 20'000'000;
constexpr qint64 kLogBytes = 100'000'000;
// Beyond any kernel's pid_max: ids that name no process.
constexpr std::int32_t kExitedPidBase = (1 << 22) + 1;

void write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    if (!file.open(mode) || file.write(bytes) != bytes.size())
        std::abort();
}

QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QByteArray transcriptLine(int i) {
    if (i % 50 == 0)
        return R"({"type":"assistant","gitBranch":"main","message":{"stop_reason":"end_turn","content":[]}})"
               "\n";
    if (i % 10 == 0)
        return R"({"type":"user","gitBranch":"main","message":{"content":"go on"}})"
               "\n";
    return R"({"type":"assistant","message":{"stop_reason":"tool_use","content":[{"type":"tool_use","name":"Bash","input":{"command":")" +
           QByteArray(300 + (i * 37) % 1500, 'x') + "\"}}]}}\n";
}

struct ClaudeFolder {
    QTemporaryDir dir;
    QString claude = dir.filePath(".claude");
    QStringList transcripts;

    ClaudeFolder() {
        QByteArray transcript;
        for (int i = 0; transcript.size() < kTranscriptBytes; ++i)
            transcript += transcriptLine(i);
        const std::int32_t self = std::int32_t(::getpid());
        for (int i = 0; i < kSessionRecords; ++i) {
            const bool running = i % (kSessionRecords / kRunningSessions) == 0;
            const QString id = QStringLiteral("0b6f1c1e-%1").arg(i, 4, 10, QChar(u'0'));
            const QString cwd = QStringLiteral("/home/me/work/project-%1").arg(i % 40);
            const std::int32_t pid = running ? self : kExitedPidBase + i;
            write(claude + "/sessions/" + id + ".json",
                  QStringLiteral(R"({"pid":%1,"sessionId":"%2","cwd":"%3","startedAt":1790000000000})")
                      .arg(pid)
                      .arg(id, cwd)
                      .toUtf8());
            if (running) {
                const QString path = claude + "/projects/" +
                                     ClaudeCodeAgentProvider::projectDirectoryName(cwd) + "/" + id + ".jsonl";
                write(path, transcript);
                transcripts.append(path);
            }
        }
    }
};

const ClaudeFolder& claudeFolder() {
    static const ClaudeFolder instance;
    return instance;
}

QByteArray logLine(int i, const QString& time, std::int32_t livePid) {
    static const char* const events[] = {"prompt received", "turn.first_activity",   "tool.call",
                                         "tool.result",     "turn.phase_transition", "turn.complete"};
    const int session = i % 12;
    // Two of every twelve sessions belong to processes that still run.
    const std::int32_t pid = session < 2 ? livePid : kExitedPidBase + session;
    return QStringLiteral(
               R"({"ts":"%1","lvl":"info","msg":"%2","sid":"0198c0de-%3","pid":%4,"ctx":{"to":"tool_call","detail":"%5"}})")
               .arg(time, QString::fromLatin1(events[i % 6]))
               .arg(session)
               .arg(pid)
               .arg(QString(80 + (i * 13) % 200, u'd'))
               .toUtf8() +
           "\n";
}

struct GrokFolder {
    QTemporaryDir dir;
    QString log = dir.filePath("logs/unified.jsonl");

    GrokFolder() {
        const std::int32_t self = std::int32_t(::getpid());
        const QString time = now();
        QByteArray chunk;
        int i = 0;
        while (chunk.size() < 4'000'000)
            chunk += logLine(i++, time, self);
        QByteArray all;
        all.reserve(kLogBytes + chunk.size());
        while (all.size() < kLogBytes)
            all += chunk;
        write(log, all);
        QDir().mkpath(dir.filePath("sessions/%2Fhome%2Fme%2Fshop"));
        write(dir.filePath("sessions/%2Fhome%2Fme%2Fshop/0198c0de-0"), "{}");
    }
};

const GrokFolder& grokFolder() {
    static const GrokFolder instance;
    return instance;
}

void report(benchmark::State& state, qint64 totalRead, qsizetype tasks) {
    state.counters["bytes_read"] = benchmark::Counter(double(totalRead), benchmark::Counter::kAvgIterations,
                                                      benchmark::Counter::kIs1024);
    state.counters["tasks"] = double(tasks);
}

// Times one refresh of a warmed-up provider per iteration and reports the file bytes each
// read; change, when given, alters the files untimed before each refresh.
template <class Provider>
void measureRefreshes(benchmark::State& state, Provider& provider, const std::function<void()>& change = {}) {
    await(provider.refresh());
    const qint64 cost = measuringCost();
    qint64 total = 0;
    qsizetype tasks = 0;
    for (auto _ : state) {
        if (change) {
            state.PauseTiming();
            change();
            state.ResumeTiming();
        }
        const qint64 before = bytesRead();
        tasks = await(provider.refresh()).size();
        total += bytesRead() - before - cost;
    }
    report(state, total, tasks);
}

void ClaudeFirstRefresh(benchmark::State& state) {
    const ClaudeFolder& folder = claudeFolder();
    const qint64 cost = measuringCost();
    qint64 total = 0;
    qsizetype tasks = 0;
    for (auto _ : state) {
        ClaudeCodeAgentProvider provider(folder.claude);
        const qint64 before = bytesRead();
        tasks = await(provider.refresh()).size();
        total += bytesRead() - before - cost;
    }
    report(state, total, tasks);
}

void ClaudeUnchangedRefresh(benchmark::State& state) {
    const ClaudeFolder& folder = claudeFolder();
    ClaudeCodeAgentProvider provider(folder.claude);
    measureRefreshes(state, provider);
}

void ClaudeOneTranscriptGrew(benchmark::State& state) {
    const ClaudeFolder& folder = claudeFolder();
    ClaudeCodeAgentProvider provider(folder.claude);
    const QByteArray line = transcriptLine(10);
    int next = 0;
    measureRefreshes(state, provider, [&] {
        write(folder.transcripts.at(next++ % folder.transcripts.size()), line, QIODevice::Append);
    });
}

void GrokUnchangedRefresh(benchmark::State& state) {
    const GrokFolder& folder = grokFolder();
    GrokBuildAgentProvider provider(folder.dir.path());
    measureRefreshes(state, provider);
}

void GrokAfterAppend(benchmark::State& state) {
    const GrokFolder& folder = grokFolder();
    GrokBuildAgentProvider provider(folder.dir.path());
    const std::int32_t self = std::int32_t(::getpid());
    int next = 0;
    measureRefreshes(state, provider,
                     [&] { write(folder.log, logLine(next++, now(), self), QIODevice::Append); });
}

} // namespace

BENCHMARK(ClaudeFirstRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(ClaudeUnchangedRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(ClaudeOneTranscriptGrew)->Unit(benchmark::kMillisecond);
BENCHMARK(GrokUnchangedRefresh)->Unit(benchmark::kMillisecond);
BENCHMARK(GrokAfterAppend)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The providers hand their file work to the pool and resume on this thread's event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
