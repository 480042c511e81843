#include "AgentFilesTestSupport.h"

#include "core/agents/AgentReadThread.h"
#include "core/agents/ClaudeCodeAgentProvider.h"
#include "core/async/VirtualClock.h"
#include "core/async/WhenAll.h"

#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "support/AwaitTask.h"

using namespace tallix;
using namespace tallix::test;

namespace {

QCoro::Task<QThread*> readThreadOfOneRead() {
    co_return co_await AgentReadThread::run([] { return QThread::currentThread(); });
}

QCoro::Task<int> readOf(int value) {
    // Move-only work, as a source's held database connection is.
    co_return co_await AgentReadThread::run([held = std::make_unique<int>(value)] { return *held; });
}

} // namespace

// A burst of reads, as the store's once-a-second poll makes, wakes one thread, not one each.
TEST(AgentReadThread, ReadsOfABurstTakeTurnsOnOneThreadAwayFromTheMainOne) {
    EXPECT_EQ(AgentReadThread::pool()->maxThreadCount(), 1);
    std::vector<QCoro::Task<QThread*>> reads;
    for (int i = 0; i < 6; ++i)
        reads.push_back(readThreadOfOneRead());
    const QList<Outcome<QThread*>> outcomes = await(whenAll(std::move(reads)));
    ASSERT_EQ(outcomes.size(), 6);
    for (const Outcome<QThread*>& outcome : outcomes) {
        ASSERT_TRUE(outcome.succeeded());
        EXPECT_EQ(*outcome.value, *outcomes.first().value);
    }
    EXPECT_NE(*outcomes.first().value, QThread::currentThread());

    // Reads sent off together each hand back their own result.
    std::vector<QCoro::Task<int>> values;
    for (int i = 0; i < 4; ++i)
        values.push_back(readOf(i));
    const QList<Outcome<int>> results = await(whenAll(std::move(values)));
    ASSERT_EQ(results.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(results[i].value, i);

    // The work's own failure reaches the awaiter as it was thrown.
    EXPECT_THROW(await(AgentReadThread::run([]() -> int { throw std::runtime_error("unreadable"); })),
                 std::runtime_error);
}

// The sources' file reads run there: a Claude Code session's liveness is asked from it.
TEST(AgentReadThread, ClaudeCodeReadsOnTheAgentThread) {
    QTemporaryDir home;
    const QString claude = home.filePath(".claude");
    writeFile(claude + "/sessions/a.json", R"({"pid":100,"sessionId":"s","cwd":"/work"})");
    std::mutex lock;
    QList<QThread*> askedFrom;
    ClaudeCodeAgentProvider provider(
        claude,
        [&](std::int32_t) {
            const std::lock_guard guard(lock);
            askedFrom.append(QThread::currentThread());
            return false;
        },
        std::make_shared<VirtualClock>(QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC)));
    await(provider.refresh());
    QThread* const agentThread = await(readThreadOfOneRead());
    const std::lock_guard guard(lock);
    ASSERT_EQ(askedFrom.size(), 1);
    EXPECT_EQ(askedFrom.first(), agentThread);
}
