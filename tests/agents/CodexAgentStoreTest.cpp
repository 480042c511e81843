#include "core/agents/CodexAgentStore.h"
#include "core/async/AppError.h"
#include "core/async/VirtualClock.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <vector>

#include "support/AwaitTask.h"

using namespace tallix;
using namespace std::chrono_literals;

namespace {

const QDateTime kBase = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
const AIToolID kCodex = AIToolID::chatGPT();
const AIToolID kClaude = AIToolID::claude();

CodexAgentTask task(const QString& id, CodexAgentPhase phase, int atSeconds,
                    std::optional<std::int32_t> processID = std::nullopt) {
    CodexAgentTask t;
    t.id = id;
    t.title = id;
    t.workspaceName = QStringLiteral("work");
    t.phase = phase;
    t.updatedAt = kBase.addSecs(atSeconds);
    t.processID = processID;
    return t;
}

class SourceUnreadable : public AppError {
  public:
    QString message() const override { return QStringLiteral("unreadable"); }
};

// Holds the coroutines that wait on it until released.
class Gate {
  public:
    auto wait() {
        struct Awaiter {
            Gate& gate;
            bool await_ready() const noexcept { return gate.m_open; }
            void await_suspend(std::coroutine_handle<> h) { gate.m_waiters.push_back(h); }
            void await_resume() const noexcept {}
        };
        return Awaiter{*this};
    }
    void release() {
        m_open = true;
        for (auto waiter : std::exchange(m_waiters, {}))
            waiter.resume();
    }

  private:
    bool m_open = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

// A source whose answer the test sets; it can fail, or hold its answer until released.
class FakeAgentProvider final : public CodexAgentProviding {
  public:
    QList<CodexAgentTask> tasks;
    bool failing = false;
    bool holding = false;
    int refreshes = 0;
    QList<QDateTime> refreshTimes;
    std::function<void()> onStop;
    std::shared_ptr<Clock> clock;

    QCoro::Task<QList<CodexAgentTask>> refresh() override {
        ++refreshes;
        if (clock)
            refreshTimes.append(clock->now());
        if (holding) {
            const auto gate = m_gate;
            co_await gate->wait();
        }
        if (failing)
            throw SourceUnreadable();
        co_return QList<CodexAgentTask>(tasks);
    }
    QCoro::Task<void> stop() override {
        if (onStop)
            onStop();
        co_return;
    }
    void release() {
        holding = false;
        std::exchange(m_gate, std::make_shared<Gate>())->release();
    }

  private:
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

struct StoreFixture {
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(kBase);
    std::shared_ptr<FakeAgentProvider> codex = std::make_shared<FakeAgentProvider>();
    std::shared_ptr<FakeAgentProvider> claude = std::make_shared<FakeAgentProvider>();
    std::unique_ptr<CodexAgentStore> store;
    QList<CodexAgentTask> events;
    int publications = 0;

    StoreFixture() {
        codex->clock = clock;
        claude->clock = clock;
        store = std::make_unique<CodexAgentStore>(
            QList<CodexAgentStore::Source>{{kCodex, codex}, {kClaude, claude}}, clock);
        store->onAttentionEvent = [this](const CodexAgentTask& t) { events.append(t); };
        QObject::connect(store.get(), &CodexAgentStore::aggregatesByToolChanged, store.get(),
                         [this] { ++publications; });
    }
    ~StoreFixture() { test::await(store->shutdown()); }

    // One manual refresh of every source with the given Codex list.
    void codexLists(QList<CodexAgentTask> list) {
        codex->tasks = std::move(list);
        test::await(store->refresh());
    }
    QStringList eventIDs() const {
        QStringList ids;
        for (const auto& t : events)
            ids.append(t.id + u':' + rawValue(t.phase));
        return ids;
    }
};

QStringList ids(const QList<CodexAgentTask>& tasks) {
    QStringList list;
    for (const auto& t : tasks)
        list.append(t.id);
    return list;
}

} // namespace

TEST(CodexAgentStoreRules, AggregateIsTheMostUrgentTask) {
    using P = CodexAgentPhase;
    const struct {
        const char* name;
        QList<CodexAgentTask> tasks;
        P phase;
        std::optional<QString> taskID;
    } cases[] = {
        {"nothing", {}, P::idle, std::nullopt},
        {"only idle tasks", {task("a", P::idle, 5), task("b", P::idle, 9)}, P::idle, std::nullopt},
        {"older error beats newer complete",
         {task("c", P::complete, 9), task("e", P::error, 1)},
         P::error,
         "e"},
        {"later of two complete",
         {task("old", P::complete, 1), task("new", P::complete, 2)},
         P::complete,
         "new"},
        {"complete beats needsInput",
         {task("n", P::needsInput, 9), task("c", P::complete, 1)},
         P::complete,
         "c"},
        {"needsInput beats thinking",
         {task("t", P::thinking, 9), task("n", P::needsInput, 1)},
         P::needsInput,
         "n"},
        {"thinking beats idle", {task("i", P::idle, 9), task("t", P::thinking, 1)}, P::thinking, "t"},
        {"equal rank and time keep list order",
         {task("first", P::thinking, 3), task("second", P::thinking, 3)},
         P::thinking,
         "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CodexAgentAggregate aggregate = CodexAgentStore::aggregateStatus(c.tasks);
        EXPECT_EQ(aggregate.phase, c.phase);
        EXPECT_EQ(aggregate.task ? std::optional<QString>(aggregate.task->id) : std::nullopt, c.taskID);
    }
}

TEST(CodexAgentStore, FirstListIsTheBaselineThenEachNewAttentionStateIsAnnouncedOnce) {
    using P = CodexAgentPhase;
    StoreFixture f;
    // Polls of the Codex source, and the events each must raise.
    const struct {
        const char* name;
        QList<CodexAgentTask> list;
        QStringList events;
    } polls[] = {
        {"baseline with finished work", {task("a", P::complete, 10), task("b", P::thinking, 10)}, {}},
        {"same again", {task("a", P::complete, 10), task("b", P::thinking, 10)}, {}},
        {"b finishes", {task("a", P::complete, 10), task("b", P::complete, 20)}, {"b:complete"}},
        {"no change", {task("a", P::complete, 10), task("b", P::complete, 20)}, {}},
        {"same phase, later activity",
         {task("a", P::complete, 10), task("b", P::complete, 30)},
         {"b:complete"}},
        {"one attention phase to another",
         {task("a", P::error, 10), task("b", P::complete, 30)},
         {"a:error"}},
        {"new task already waiting",
         {task("a", P::error, 10), task("c", P::needsInput, 5)},
         {"c:needsInput"}},
        {"back to work", {task("c", P::thinking, 40)}, {}},
        {"asks again", {task("c", P::needsInput, 50)}, {"c:needsInput"}},
    };
    for (const auto& poll : polls) {
        SCOPED_TRACE(poll.name);
        f.events.clear();
        f.codexLists(poll.list);
        EXPECT_EQ(f.eventIDs(), poll.events);
    }
    // Every event carries the tool of the source that listed it, whatever the provider said.
    ASSERT_FALSE(f.events.isEmpty());
    EXPECT_EQ(f.events.first().toolID, kCodex);
}

TEST(CodexAgentStore, FirstListStillColoursTheTool) {
    StoreFixture f;
    f.codexLists({task("a", CodexAgentPhase::complete, 10)});
    EXPECT_TRUE(f.events.isEmpty());
    EXPECT_EQ(f.store->phase(kCodex), CodexAgentPhase::complete);
    ASSERT_TRUE(f.store->targetTask(kCodex));
    EXPECT_EQ(f.store->targetTask(kCodex)->toolID, kCodex);
    EXPECT_EQ(f.store->phase(kClaude), CodexAgentPhase::idle);
    EXPECT_FALSE(f.store->targetTask(kClaude));
    EXPECT_EQ(f.store->aggregatesByTool().size(), 2u);
}

TEST(CodexAgentStore, ViewingAToolAcknowledgesWhatItShowedUntilThen) {
    using P = CodexAgentPhase;
    StoreFixture f;
    f.codexLists({task("seen", P::complete, 0), task("newer", P::complete, 1)});
    f.store->acknowledgeAttentionStates(kCodex, kBase);
    EXPECT_EQ(f.store->targetTask(kCodex)->id, "newer");

    f.codexLists({task("seen", P::complete, 0)});
    EXPECT_EQ(f.store->phase(kCodex), P::idle);

    // New activity makes the acknowledgement lapse: the task shows and is announced again.
    f.events.clear();
    f.codexLists({task("seen", P::complete, 2)});
    EXPECT_EQ(f.eventIDs(), QStringList{"seen:complete"});
    EXPECT_EQ(f.store->phase(kCodex), P::complete);

    // A later, earlier-dated view does not move the viewing time back, but what it
    // acknowledges is judged by its own time.
    f.store->acknowledgeAttentionStates(kCodex, kBase.addSecs(2));
    EXPECT_EQ(f.store->phase(kCodex), P::idle);
    f.store->acknowledgeAttentionStates(kCodex, kBase.addSecs(-100));
    // A state that arrives dated before the last view counts as seen at once, and is
    // still announced.
    f.events.clear();
    f.codexLists({task("seen", P::complete, 2), task("late", P::error, 1)});
    EXPECT_EQ(f.eventIDs(), QStringList{"late:error"});
    EXPECT_EQ(f.store->phase(kCodex), P::idle);
}

TEST(CodexAgentStore, AcknowledgingOneTask) {
    using P = CodexAgentPhase;
    StoreFixture f;
    f.codexLists({task("ask", P::needsInput, 10), task("work", P::thinking, 20)});
    f.store->acknowledge("work"); // not an attention state: nothing changes
    EXPECT_EQ(f.store->phase(kCodex), P::needsInput);

    f.store->acknowledge("ask");
    EXPECT_EQ(f.store->phase(kCodex), P::thinking);

    // Turning to work drops the acknowledgement; asking again draws attention again.
    f.codexLists({task("ask", P::thinking, 30), task("work", P::thinking, 20)});
    f.codexLists({task("ask", P::needsInput, 40), task("work", P::thinking, 20)});
    EXPECT_EQ(f.store->phase(kCodex), P::needsInput);

    // The same id under two tools: both are acknowledged.
    f.claude->tasks = {task("ask", P::error, 5)};
    test::await(f.store->refresh());
    f.store->acknowledge("ask");
    EXPECT_EQ(f.store->phase(kCodex), P::thinking);
    EXPECT_EQ(f.store->phase(kClaude), P::idle);
}

TEST(CodexAgentStore, PollsThatChangeNothingPublishNothing) {
    using P = CodexAgentPhase;
    StoreFixture f;
    f.codexLists({task("a", P::thinking, 10)});
    const int before = f.publications;
    f.codexLists({task("a", P::thinking, 10)});
    f.codexLists({task("a", P::thinking, 10)});
    EXPECT_EQ(f.publications, before) << "views redraw and the relay is told every second";
    f.codexLists({task("a", P::needsInput, 20)});
    EXPECT_EQ(f.publications, before + 1);
}

TEST(CodexAgentStore, ViewingAToolWithoutASourcePublishesIdle) {
    StoreFixture f;
    const AIToolID remote("remote-box");
    const int before = f.publications;
    f.store->acknowledgeAttentionStates(remote, kBase);
    EXPECT_EQ(f.publications, before + 1);
    ASSERT_EQ(f.store->aggregatesByTool().count(remote), 1u);
    EXPECT_EQ(f.store->aggregatesByTool().at(remote),
              (CodexAgentAggregate{CodexAgentPhase::idle, std::nullopt}));

    // No tool given: every source's tool.
    f.store->acknowledgeAttentionStates(std::nullopt, kBase);
    EXPECT_EQ(f.store->aggregatesByTool().size(), 3u);
}

TEST(CodexAgentStore, CurrentTasksAreRunningProgramsAndUnseenRecentWork) {
    using P = CodexAgentPhase;
    StoreFixture f;
    f.codexLists({
        task("idle-with-process", P::idle, -200'000, 42),
        task("idle", P::idle, 0),
        task("seen", P::complete, 0),
        task("stale", P::complete, -86'400),
        task("recent", P::complete, -86'399),
        task("working", P::thinking, 0),
    });
    f.claude->tasks = {task("claude-asks", P::needsInput, 0)};
    test::await(f.store->refresh());
    f.store->acknowledge("seen");

    EXPECT_EQ(ids(f.store->currentTasks(kBase)),
              (QStringList{"idle-with-process", "recent", "working", "claude-asks"}));
}

TEST(CodexAgentStore, PollingBacksOffAfterFailuresAndRecovers) {
    StoreFixture f;
    f.codex->failing = true;
    f.store->start();
    // The first refresh runs at once.
    EXPECT_EQ(f.codex->refreshes, 1);
    EXPECT_EQ(f.claude->refreshes, 1);

    // Pauses after 1, 2, ... 7 failures.
    const std::chrono::seconds ladder[] = {2s, 4s, 8s, 16s, 30s, 60s, 60s};
    for (const auto pause : ladder) {
        const int before = f.codex->refreshes;
        f.clock->advance(pause - 1ms);
        EXPECT_EQ(f.codex->refreshes, before) << "refreshed before the " << pause.count() << " s pause ended";
        f.clock->advance(1ms);
        EXPECT_EQ(f.codex->refreshes, before + 1) << "no refresh after the " << pause.count() << " s pause";
    }
    // The healthy source kept its one-second pace throughout.
    EXPECT_EQ(f.claude->refreshes, 1 + 2 + 4 + 8 + 16 + 30 + 60 + 60);

    // One success brings the pause back to a second.
    f.codex->failing = false;
    f.clock->advance(60s);
    const int afterSuccess = f.codex->refreshes;
    f.clock->advance(1s);
    EXPECT_EQ(f.codex->refreshes, afterSuccess + 1);

    // A failing manual refresh lengthens the polling pause as well.
    f.codex->failing = true;
    test::await(f.store->refresh());
    f.clock->advance(1s); // the pause already under way was set by a success
    const int afterManual = f.codex->refreshes;
    f.clock->advance(4s - 1ms);
    EXPECT_EQ(f.codex->refreshes, afterManual);
    f.clock->advance(1ms);
    EXPECT_EQ(f.codex->refreshes, afterManual + 1);
}

// The sources' polls fall due together, however long each read takes: a read's pause counts
// from its start, and a read longer than its pause waits for its next turn.
TEST(CodexAgentStore, PollsKeepTheirBeatWhateverTheirReadsTake) {
    StoreFixture f;
    f.codex->holding = true;
    f.store->start();
    ASSERT_EQ(f.codex->refreshTimes, QList<QDateTime>{kBase});
    f.clock->advance(300ms);
    f.codex->release(); // a read of 0.3 s
    f.clock->advance(700ms - 1ms);
    EXPECT_EQ(f.codex->refreshes, 1);
    f.clock->advance(1ms);
    EXPECT_EQ(f.codex->refreshTimes.last(), kBase.addMSecs(1000));
    EXPECT_EQ(f.claude->refreshTimes.last(), kBase.addMSecs(1000));

    f.codex->holding = true;
    f.clock->advance(1s);
    ASSERT_EQ(f.codex->refreshes, 3);
    f.clock->advance(1500ms);
    f.codex->release(); // a read of 1.5 s
    f.clock->advance(500ms - 1ms);
    EXPECT_EQ(f.codex->refreshes, 3);
    f.clock->advance(1ms);
    EXPECT_EQ(f.codex->refreshTimes.last(), kBase.addMSecs(4000));
    EXPECT_EQ(f.claude->refreshTimes.last(), kBase.addMSecs(4000));
}

TEST(CodexAgentStore, FailingSourceKeepsItsTasksAndAcknowledgements) {
    using P = CodexAgentPhase;
    StoreFixture f;
    const QList<CodexAgentTask> list{task("done", P::complete, 10), task("asks", P::needsInput, 20)};
    f.codexLists(list);
    f.store->acknowledge("done");
    const auto aggregates = f.store->aggregatesByTool();
    const auto current = f.store->currentTasks(kBase);

    f.codex->failing = true;
    for (int i = 0; i < 3; ++i)
        test::await(f.store->refresh());
    EXPECT_EQ(f.store->aggregatesByTool(), aggregates);
    EXPECT_EQ(f.store->currentTasks(kBase), current);

    // Recovery with the same list announces nothing and keeps what was seen.
    f.codex->failing = false;
    f.codexLists(list);
    EXPECT_TRUE(f.events.isEmpty());
    EXPECT_EQ(f.store->phase(kCodex), P::needsInput);

    // An empty list, by contrast, is the source's word that the tasks are gone.
    f.codexLists({});
    EXPECT_EQ(f.store->aggregatesByTool().at(kCodex), (CodexAgentAggregate{P::idle, std::nullopt}));
    EXPECT_TRUE(f.store->currentTasks(kBase).isEmpty());
    f.codexLists(list);
    EXPECT_EQ(f.eventIDs(), (QStringList{"done:complete", "asks:needsInput"}));
    EXPECT_EQ(f.store->phase(kCodex), P::complete); // the acknowledgement went with the task
}

TEST(CodexAgentStore, FailuresBeforeTheFirstListLeaveTheToolUnloaded) {
    StoreFixture f;
    f.codex->failing = true;
    test::await(f.store->refresh());
    EXPECT_EQ(f.store->aggregatesByTool().count(kCodex), 0u);
    f.codex->failing = false;
    f.codexLists({task("a", CodexAgentPhase::error, 1)});
    EXPECT_TRUE(f.events.isEmpty()); // still the baseline
}

TEST(CodexAgentStore, DuplicateIDsLaterOneWins) {
    using P = CodexAgentPhase;
    StoreFixture f;
    f.codexLists({task("d", P::thinking, 1), task("d", P::complete, 2)});
    f.codexLists({task("d", P::complete, 2), task("d", P::needsInput, 3)});
    // Against the later "d" (complete at 2): the complete copy is already shown.
    EXPECT_EQ(f.eventIDs(), QStringList{"d:needsInput"});
    EXPECT_EQ(f.store->currentTasks(kBase).size(), 2);
}

TEST(CodexAgentStore, RefreshAsksEverySourceAtOnce) {
    StoreFixture f;
    f.codex->holding = true;
    f.claude->holding = true;
    bool done = false;
    auto run = [](CodexAgentStore* store, bool& finished) -> QCoro::Task<void> {
        co_await store->refresh();
        finished = true;
    }(f.store.get(), done);
    EXPECT_EQ(f.codex->refreshes, 1);
    EXPECT_EQ(f.claude->refreshes, 1);
    f.claude->tasks = {task("c", CodexAgentPhase::thinking, 1)};
    f.claude->release();
    // Each result is applied as it arrives.
    EXPECT_EQ(f.store->phase(kClaude), CodexAgentPhase::thinking);
    EXPECT_FALSE(done);
    f.codex->release();
    EXPECT_TRUE(done);
}

TEST(CodexAgentStore, ShutdownStopsPollingAndProvidersInOrder) {
    QStringList stopped; // outlives the fixture, whose end stops the providers again
    StoreFixture f;
    f.codex->onStop = [&] { stopped.append("codex"); };
    f.claude->onStop = [&] { stopped.append("claude"); };
    f.store->start();
    f.store->start(); // no second loop
    EXPECT_EQ(f.codex->refreshes, 1);

    // A refresh under way at shutdown is not applied.
    f.codex->holding = true;
    f.codex->tasks = {task("late", CodexAgentPhase::complete, 1)};
    f.clock->advance(1s);
    test::await(f.store->shutdown());
    EXPECT_EQ(stopped, (QStringList{"codex", "claude"}));
    f.codex->release();
    EXPECT_EQ(f.store->phase(kCodex), CodexAgentPhase::idle);

    const int codexRefreshes = f.codex->refreshes;
    f.clock->advance(120s);
    EXPECT_EQ(f.codex->refreshes, codexRefreshes);
    EXPECT_EQ(f.clock->pendingCount(), 0);

    // Polling can begin again.
    f.store->start();
    EXPECT_EQ(f.codex->refreshes, codexRefreshes + 1);
    EXPECT_EQ(f.store->phase(kCodex), CodexAgentPhase::complete);
}

TEST(CodexAgentStore, DestroyedStoreEndsItsPolling) {
    auto clock = std::make_shared<VirtualClock>(kBase);
    auto provider = std::make_shared<FakeAgentProvider>();
    auto store = std::make_unique<CodexAgentStore>(QList<CodexAgentStore::Source>{{kCodex, provider}}, clock);
    store->start();
    provider->holding = true;
    clock->advance(1s);
    EXPECT_EQ(provider->refreshes, 2);
    store.reset();
    provider->release(); // the answer finds the store gone
    clock->advance(10s);
    EXPECT_EQ(provider->refreshes, 2);
    EXPECT_EQ(clock->pendingCount(), 0);
}
