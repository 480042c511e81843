// Links: tallix_sessionlogs
// The session log index over a generated home: 8,000 Claude Code transcripts in 100
// project folders and 2,000 Codex session files in 60 day folders (70 % of 4-64 KiB,
// 25 % up to 1 MiB, 5 % up to 50 MiB, the large ones with sparse middles), a 2,000-line
// Codex session index and a Cursor database of 1,000 conversations.
//
// ColdPass indexes with no previous index; WarmPass hands the last index back in, so no
// log is opened. bytes_read is what the process read through read(2) and its kin
// (/proc/self/io rchar) per pass; log_bytes_read leaves out the Codex session index and
// the Cursor database, which every pass reads. peakGrowthKiB is the growth of the resident
// peak during one cold pass. PlainReads* do the same file work in a bare C loop, for scale.
#include "core/sessionlogs/SessionLogIndexer.h"

#include "support/BytesRead.h"
#include "support/PeakMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace tallix;
using tallix::bench::bytesRead;
using tallix::bench::measuringCost;
using tallix::bench::resetPeak;
using tallix::bench::statusKiB;

namespace {

constexpr int kProjects = 100;
constexpr int kTranscripts = 8000;
constexpr int kDays = 60;
constexpr int kCodexFiles = 2000;
constexpr int kConversations = 1000;
constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;
constexpr qint64 kWindow = 64 * kKiB;

QByteArray uuid() {
    return QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

// 70 % of 4-64 KiB, 25 % up to 1 MiB, 5 % up to 50 MiB.
qint64 logSize(QRandomGenerator& random) {
    const int bucket = random.bounded(100);
    if (bucket < 70)
        return random.bounded(4 * kKiB, 64 * kKiB);
    if (bucket < 95)
        return random.bounded(64 * kKiB, kMiB);
    return random.bounded(kMiB, 50 * kMiB);
}

// Lines until at least size bytes.
QByteArray linesOf(qint64 size, const std::function<QByteArray(int)>& line) {
    QByteArray bytes;
    bytes.reserve(size + 4 * kKiB);
    for (int i = 0; bytes.size() < size; ++i)
        bytes += line(i);
    return bytes;
}

// A file of the given size: the head and tail written, the middle left a hole.
void writeLog(const QString& path, qint64 size, const QByteArray& head, const QByteArray& tail) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        std::abort();
    if (size <= 2 * kWindow) {
        QByteArray whole = head + tail;
        whole.truncate(size - 1);
        whole += '\n';
        if (::write(fd, whole.constData(), size_t(whole.size())) != whole.size())
            std::abort();
    } else {
        const QByteArray first = head.left(kWindow);
        const QByteArray last = tail.right(kWindow);
        if (::pwrite(fd, first.constData(), size_t(first.size()), 0) != first.size() ||
            ::pwrite(fd, last.constData(), size_t(last.size()), size - last.size()) != last.size())
            std::abort();
    }
    ::close(fd);
}

struct GeneratedHome {
    QTemporaryDir dir;
    QString home = dir.path();
    qint64 sessionIndexBytes = 0;
    qint64 logBytes = 0;

    GeneratedHome() {
        QRandomGenerator random(2027);
        const QByteArray text(1500, 'w');

        for (int project = 0; project < kProjects; ++project) {
            const QByteArray cwd = "/home/me/work/project-" + QByteArray::number(project);
            const QString folder =
                home + "/.claude/projects/-home-me-work-project-" + QString::number(project);
            QDir().mkpath(folder);
            for (int n = 0; n < kTranscripts / kProjects; ++n) {
                const QByteArray session = uuid();
                const QByteArray branch = "feature/task-" + QByteArray::number(random.bounded(500));
                const bool custom = random.bounded(10) == 0;
                const bool titled = random.bounded(2) == 0;
                auto record = [&](int i) {
                    return R"({"parentUuid":")" + session +
                           R"(","isSidechain":false,"userType":"external","cwd":")" + cwd +
                           R"(","sessionId":")" + session + R"(","version":"1.0.0","gitBranch":")" + branch +
                           R"(","type":")" + (i % 2 ? "assistant" : "user") +
                           R"(","message":{"role":"assistant","content":[{"type":"text","text":")" +
                           text.left(200 + (i * 97) % 1300) +
                           R"("}]},"timestamp":"2026-05-01T09:30:00.000Z"})" + "\n";
                };
                QByteArray head =
                    custom ? R"({"type":"custom-title","customTitle":"Named by hand )" + session + "\"}\n"
                           : QByteArray();
                head += linesOf(kWindow, record);
                QByteArray tail = linesOf(kWindow, [&](int i) { return record(i + 7); });
                if (titled)
                    tail += R"({"type":"ai-title","aiTitle":"Refactor the parser of )" + session + "\"}\n";
                const qint64 size = logSize(random);
                writeLog(folder + "/" + QString::fromLatin1(session) + ".jsonl", size, head, tail);
                logBytes += size;
            }
        }

        QByteArray sessionIndex;
        for (int n = 0; n < kCodexFiles; ++n) {
            const int day = n % kDays;
            const QString folder = home + QStringLiteral("/.codex/sessions/2026/%1/%2")
                                              .arg(day / 28 + 3, 2, 10, QChar(u'0'))
                                              .arg(day % 28 + 1, 2, 10, QChar(u'0'));
            QDir().mkpath(folder);
            const QByteArray id = uuid();
            const QByteArray cwd = "/home/me/work/project-" + QByteArray::number(n % kProjects);
            QByteArray head =
                R"({"timestamp":"2026-05-01T09:30:00.000Z","type":"session_meta","payload":{"id":")" + id +
                R"(","cwd":")" + cwd +
                R"(","originator":"codex_cli_rs","cli_version":"0.40.0","instructions":")" + text +
                R"(","git":{"commit_hash":"0123456789abcdef","branch":"task-)" + QByteArray::number(n) +
                R"(","repository_url":"git@example.com:me/project.git"}}})" + "\n";
            auto event = [&](int i) {
                return R"({"timestamp":"2026-05-01T09:31:00.000Z","type":"response_item","payload":{"type":"message","content":")" +
                       text.left(100 + (i * 89) % 1400) + "\"}}\n";
            };
            head += linesOf(kWindow, event);
            const qint64 size = logSize(random);
            writeLog(folder + "/rollout-2026-05-01T09-30-00-" + QString::fromLatin1(id) + ".jsonl", size,
                     head, linesOf(kWindow, event));
            logBytes += size;
            sessionIndex += R"({"id":")" + id + R"(","thread_name":"Fix the build of project )" +
                            QByteArray::number(n) + R"(","updated_at":"2026-05-01T09:30:00Z"})" + "\n";
        }
        QFile index(home + "/.codex/session_index.jsonl");
        if (!index.open(QIODevice::WriteOnly) || index.write(sessionIndex) != sessionIndex.size())
            std::abort();
        sessionIndexBytes = sessionIndex.size();

        const QString databaseFolder = home + "/.config/Cursor/User/globalStorage";
        QDir().mkpath(databaseFolder);
        sqlite3* db = nullptr;
        if (sqlite3_open(QFile::encodeName(databaseFolder + "/state.vscdb").constData(), &db) != SQLITE_OK)
            std::abort();
        sqlite3_exec(
            db,
            "CREATE TABLE composerHeaders (composerId TEXT PRIMARY KEY, lastUpdatedAt INTEGER, value TEXT, "
            "isArchived INTEGER DEFAULT 0, isSubagent INTEGER DEFAULT 0);"
            "CREATE TABLE cursorDiskKV (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB);"
            "BEGIN",
            nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO composerHeaders VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
        for (int n = 0; n < kConversations; ++n) {
            const QByteArray id = uuid();
            const QByteArray header =
                R"({"type":"head","composerId":")" + id + R"(","name":"Conversation )" +
                QByteArray::number(n) +
                R"(","createdAt":1777000000000,"unifiedMode":"agent","hasBlockingPendingActions":false,"draftTarget":{"environment":{"uri":{"scheme":"file","fsPath":"/home/me/work/project-)" +
                QByteArray::number(n % kProjects) + R"(","path":"/home/me/work/project"}}},"subtitle":")" +
                text.left(300) + "\"}";
            sqlite3_bind_text(insert, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, 1777000000000 + n * 60000);
            sqlite3_bind_text(insert, 3, header.constData(), int(header.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 4, n % 7 == 0);
            sqlite3_bind_int(insert, 5, n % 11 == 0);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
};

const GeneratedHome& generatedHome() {
    static const GeneratedHome instance;
    return instance;
}

SessionLogIndexer indexer() {
    return SessionLogIndexer{generatedHome().home, std::nullopt};
}

// What one Cursor listing reads, so that the warm pass's log reads can be told apart.
qint64 cursorBytesRead() {
    const qint64 cost = measuringCost();
    SessionLogIndex index;
    const qint64 before = bytesRead();
    indexer().indexCursor(index);
    return bytesRead() - before - cost;
}

void ColdPass(benchmark::State& state) {
    const SessionLogIndexer pass = indexer();
    pass.index({}); // the page cache holds what the pass reads
    const qint64 cost = measuringCost();
    qint64 total = 0;
    double growthKiB = 0;
    qsizetype entries = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 rss = statusKiB("VmRSS:");
        const qint64 before = bytesRead();
        const SessionLogIndex index = pass.index({});
        total += bytesRead() - before - cost;
        growthKiB = std::max(growthKiB, double(statusKiB("VmHWM:") - rss));
        entries = index.size();
    }
    state.counters["entries"] = double(entries);
    state.counters["bytes_read"] =
        benchmark::Counter(double(total), benchmark::Counter::kAvgIterations, benchmark::Counter::kIs1024);
    state.counters["peakGrowthKiB"] = growthKiB;
    state.counters["log_GiB_on_disk"] = double(generatedHome().logBytes) / double(1024 * kMiB);
}

void WarmPass(benchmark::State& state) {
    const SessionLogIndexer pass = indexer();
    const SessionLogIndex previous = pass.index({});
    const qint64 cursor = cursorBytesRead();
    const qint64 cost = measuringCost();
    qint64 total = 0;
    qsizetype entries = 0;
    for (auto _ : state) {
        const qint64 before = bytesRead();
        const SessionLogIndex index = pass.index(previous);
        total += bytesRead() - before - cost;
        entries = index.size();
    }
    state.counters["entries"] = double(entries);
    state.counters["bytes_read"] =
        benchmark::Counter(double(total), benchmark::Counter::kAvgIterations, benchmark::Counter::kIs1024);
    state.counters["log_bytes_read"] = double(total) / double(state.iterations()) -
                                       double(generatedHome().sessionIndexBytes) - double(cursor);
}

// The bare file work of a cold pass: list, describe, read the heads and tails.
void readHeadAndTail(const char* path, std::vector<char>& buffer, bool tail) {
    struct statx info{};
    ::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_SIZE | STATX_MTIME, &info);
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat status{};
    ::fstat(fd, &status);
    benchmark::DoNotOptimize(::pread(fd, buffer.data(), kWindow, 0));
    if (tail)
        benchmark::DoNotOptimize(
            ::pread(fd, buffer.data(), kWindow, std::max<off_t>(0, status.st_size - off_t(kWindow))));
    ::close(fd);
}

template <class Visit> void walk(const QByteArray& folder, int depth, const Visit& visit) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray path = folder + "/" + entry->d_name;
        if (depth == 0)
            visit(path);
        else
            walk(path, depth - 1, visit);
    }
    ::closedir(dir);
}

void PlainReadsCold(benchmark::State& state) {
    const QByteArray home = QFile::encodeName(generatedHome().home);
    std::vector<char> buffer(kWindow);
    for (auto _ : state) {
        walk(home + "/.claude/projects", 1,
             [&](const QByteArray& path) { readHeadAndTail(path.constData(), buffer, true); });
        walk(home + "/.codex/sessions", 3,
             [&](const QByteArray& path) { readHeadAndTail(path.constData(), buffer, false); });
    }
}

void PlainReadsWarm(benchmark::State& state) {
    const QByteArray home = QFile::encodeName(generatedHome().home);
    for (auto _ : state) {
        auto describe = [](const QByteArray& path) {
            struct statx info{};
            benchmark::DoNotOptimize(
                ::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_SIZE | STATX_MTIME, &info));
        };
        walk(home + "/.claude/projects", 1, describe);
        walk(home + "/.codex/sessions", 3, describe);
    }
}

} // namespace

BENCHMARK(ColdPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(WarmPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(PlainReadsCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(PlainReadsWarm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    generatedHome();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
