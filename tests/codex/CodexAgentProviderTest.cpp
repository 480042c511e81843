#include "CodexTestSupport.h"
#include "FakeRPC.h"

#include "core/agents/CodexAgentStore.h"
#include "core/async/VirtualClock.h"
#include "core/codex/CodexAgentProvider.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;

namespace {

const QDateTime kAgentNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

struct AgentProviderFixture {
    QTemporaryDir sessions;
    std::shared_ptr<FakeRPC> rpc = std::make_shared<FakeRPC>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(kAgentNow);
    std::shared_ptr<CodexAgentProvider> provider = std::make_shared<CodexAgentProvider>(rpc, clock);
    QByteArray threads = R"({"data": []})";

    AgentProviderFixture() {
        rpc->answer = [this](const QString& method) {
            return method == "thread/list" ? json(threads) : JSONValue(JSONValue::Object{});
        };
    }
    QString session(const char* name, const QByteArray& lines) const {
        const QString path = sessions.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
        return path;
    }
};

QByteArray event(const char* type) {
    return QByteArray(R"({"type":"event_msg","payload":{"type":")") + type + "\"}}\n";
}

QByteArray thread(const QString& id, const QString& path, qint64 updatedAt, const QByteArray& more = {}) {
    return QStringLiteral(R"({"id":"%1","path":"%2","updatedAt":%3%4})")
        .arg(id, path)
        .arg(updatedAt)
        .arg(QString::fromUtf8(more.isEmpty() ? QByteArray() : "," + more))
        .toUtf8();
}

} // namespace

TEST(CodexAgentProvider, HandshakeOnceThenListsRecentThreads) {
    AgentProviderFixture f;
    EXPECT_TRUE(test::await(f.provider->refresh()).isEmpty());
    test::await(f.provider->refresh());
    EXPECT_EQ(f.rpc->calls,
              (QStringList{"start", "initialize", "initialized", "thread/list", "thread/list"}));

    const JSONValue* clientInfo = f.rpc->params.at(0).member("clientInfo");
    ASSERT_TRUE(clientInfo);
    EXPECT_EQ(*clientInfo->member("name"), JSONValue("tallix-agent-monitor"));
    EXPECT_EQ(*clientInfo->member("title"), JSONValue("Tallix Agent Monitor"));
    EXPECT_TRUE(clientInfo->member("version")->asString());
    EXPECT_EQ(f.rpc->params.at(1), JSONValue(JSONValue::Object{}));
    EXPECT_EQ(f.rpc->params.at(2), json(R"({"archived": false, "limit": 100, "sortDirection": "desc",
                                           "sortKey": "recency_at", "useStateDbOnly": true})"));
}

TEST(CodexAgentProvider, ThreadsBecomeTasks) {
    const struct {
        const char* name;
        QByteArray thread;
        std::optional<CodexAgentTask> task;
    } cases[] = {
        {"every member",
         R"({"id":"t1","path":"/s/1.jsonl","updatedAt":1700000000,"name":"Fix build","preview":"fix it",
             "cwd":"/src/tallix","gitInfo":{"branch":"main","sha":"abc"},"status":{"type":"idle"}})",
         CodexAgentTask{"t1", "Fix build", "tallix", CodexAgentPhase::idle,
                        QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), AIToolID::chatGPT(),
                        QString("/src/tallix"), QString("main"), std::nullopt}},
        {"preview when the name is null, folder with a trailing slash",
         R"({"id":"t2","path":"p","updatedAt":5,"name":null,"preview":"fix it","cwd":"/src/app/","gitInfo":null})",
         CodexAgentTask{"t2", "fix it", "app", CodexAgentPhase::idle,
                        QDateTime::fromSecsSinceEpoch(5, Qt::UTC), AIToolID::chatGPT(), QString("/src/app/"),
                        std::nullopt, std::nullopt}},
        {"an empty name still counts; neither folder nor branch",
         R"({"id":"t3","path":"p","updatedAt":5,"name":"","preview":"x","gitInfo":{"branch":7}})",
         CodexAgentTask{"t3", "", "Codex", CodexAgentPhase::idle, QDateTime::fromSecsSinceEpoch(5, Qt::UTC),
                        AIToolID::chatGPT(), std::nullopt, std::nullopt, std::nullopt}},
        {"no title at all", R"({"id":"t4","path":"p","updatedAt":5.5})",
         CodexAgentTask{"t4", "Codex task", "Codex", CodexAgentPhase::idle,
                        QDateTime::fromMSecsSinceEpoch(5500, Qt::UTC), AIToolID::chatGPT(), std::nullopt,
                        std::nullopt, std::nullopt}},
        {"no id", R"({"path":"p","updatedAt":5})", std::nullopt},
        {"id of another kind", R"({"id":1,"path":"p","updatedAt":5})", std::nullopt},
        {"no path", R"({"id":"t","path":null,"updatedAt":5})", std::nullopt},
        {"time as text", R"({"id":"t","path":"p","updatedAt":"5"})", std::nullopt},
        {"time past any date", R"({"id":"t","path":"p","updatedAt":1e300})", std::nullopt},
        {"not an object", R"("t")", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodexAgentProvider::decodeThread(json(c.thread)), c.task);
    }
}

TEST(CodexAgentProvider, PhasesComeFromTheSessionFiles) {
    AgentProviderFixture f;
    const QString done = f.session("done.jsonl", event("task_started") + event("task_complete"));
    const QString asks = f.session("asks.jsonl", event("task_started") + event("exec_approval_request"));
    const qint64 now = kAgentNow.toSecsSinceEpoch();
    f.threads = "{\"data\": [" + thread("recent", done, now - 3599) + "," + thread("asks", asks, now - 50) +
                ",{}," + thread("old", done, now - 3601) + "," +
                thread("missing", f.sessions.filePath("gone"), now) + "]}";
    const QList<CodexAgentTask> tasks = test::await(f.provider->refresh());
    ASSERT_EQ(tasks.size(), 4);
    EXPECT_EQ(tasks[0].id, "recent");
    EXPECT_EQ(tasks[0].phase, CodexAgentPhase::complete);
    EXPECT_EQ(tasks[1].phase, CodexAgentPhase::needsInput);
    EXPECT_EQ(tasks[2].phase, CodexAgentPhase::idle) << "finished more than an hour ago";
    EXPECT_EQ(tasks[3].phase, CodexAgentPhase::idle) << "no session file";

    // The same file answers complete again for a thread with newer activity.
    f.threads = "{\"data\": [" + thread("old", done, now - 10) + "]}";
    EXPECT_EQ(test::await(f.provider->refresh()).at(0).phase, CodexAgentPhase::complete);
}

TEST(CodexAgentProvider, AnswerThatIsNoListIsAFailureNotAnEmptyList) {
    for (const QByteArray& answer : {QByteArray(R"({"threads": []})"), QByteArray(R"({"data": {}})"),
                                     QByteArray(R"([])"), QByteArray("null")}) {
        SCOPED_TRACE(answer.toStdString());
        AgentProviderFixture f;
        f.threads = answer;
        const auto outcome = test::awaitOutcome(f.provider->refresh());
        ASSERT_TRUE(outcome.errorAs<JSONRPCError>());
        EXPECT_EQ(outcome.errorAs<JSONRPCError>()->kind(), JSONRPCError::Kind::invalidResponse);
    }
}

TEST(CodexAgentProvider, StoreKeepsCodexTasksWhileTheListCannotBeRead) {
    AgentProviderFixture f;
    const QString path = f.session("done.jsonl", event("task_complete"));
    const QByteArray good = "{\"data\": [" + thread("t1", path, kAgentNow.toSecsSinceEpoch() - 5) + "]}";
    f.threads = good;
    CodexAgentStore store({{AIToolID::chatGPT(), f.provider}}, f.clock);
    QStringList events;
    store.onAttentionEvent = [&](const CodexAgentTask& t) { events.append(t.id); };
    test::await(store.refresh());
    EXPECT_EQ(store.phase(AIToolID::chatGPT()), CodexAgentPhase::complete);
    store.acknowledge("t1");

    f.threads = R"({"error": "busy"})";
    test::await(store.refresh());
    f.threads = good;
    test::await(store.refresh());
    EXPECT_TRUE(events.isEmpty()) << "the task came back and was announced again";
    EXPECT_EQ(store.currentTasks(kAgentNow).size(), 0) << "its acknowledgement was lost";
}

TEST(CodexAgentProvider, LostChildIsRestartedOnceWithinTheRefresh) {
    AgentProviderFixture f;
    test::await(f.provider->refresh());
    f.rpc->calls.clear();

    int lists = 0;
    f.rpc->answer = [&](const QString& method) -> JSONValue {
        if (method == "thread/list" && ++lists == 1)
            throw JSONRPCError::disconnected();
        return method == "thread/list" ? json(R"({"data": []})") : JSONValue(JSONValue::Object{});
    };
    EXPECT_TRUE(test::await(f.provider->refresh()).isEmpty());
    EXPECT_EQ(f.rpc->calls,
              (QStringList{"thread/list", "stop", "start", "initialize", "initialized", "thread/list"}));

    // A second loss within one refresh is thrown.
    f.rpc->calls.clear();
    f.rpc->answer = [](const QString& method) -> JSONValue {
        if (method == "thread/list")
            throw JSONRPCError::disconnected();
        return JSONValue(JSONValue::Object{});
    };
    const auto outcome = test::awaitOutcome(f.provider->refresh());
    ASSERT_TRUE(outcome.errorAs<JSONRPCError>());
    EXPECT_EQ(outcome.errorAs<JSONRPCError>()->kind(), JSONRPCError::Kind::disconnected);
    EXPECT_EQ(f.rpc->calls.count("thread/list"), 2);
}

TEST(CodexAgentProvider, AStopDuringTheRestartAfterALostChildStartsNoNewOne) {
    AgentProviderFixture f;
    test::await(f.provider->refresh());
    f.rpc->calls.clear();

    f.rpc->answer = [](const QString& method) -> JSONValue {
        if (method == "thread/list")
            throw JSONRPCError::disconnected();
        return JSONValue(JSONValue::Object{});
    };
    // The owner stops the provider while the refresh is replacing the lost child.
    f.rpc->duringStop = [&] { test::await(f.provider->stop()); };
    const auto outcome = test::awaitOutcome(f.provider->refresh());
    ASSERT_TRUE(outcome.errorAs<JSONRPCError>());
    EXPECT_EQ(outcome.errorAs<JSONRPCError>()->kind(), JSONRPCError::Kind::disconnected);
    EXPECT_FALSE(f.rpc->calls.contains("start")) << f.rpc->calls.join(", ").toStdString();
    EXPECT_FALSE(f.rpc->started);
}

TEST(CodexAgentProvider, OtherFailuresAreThrownAsTheyAre) {
    const struct {
        const char* name;
        JSONRPCError error;
        bool stopsTheChild; // so the next refresh starts a new one
    } cases[] = {
        {"server error", JSONRPCError::server(-32600, "bad"), false},
        {"invalid response", JSONRPCError::invalidResponse(), false},
        {"timed out", JSONRPCError::timedOut(), true},
        {"line too long", JSONRPCError::lineTooLong(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AgentProviderFixture f;
        f.rpc->answer = [&](const QString& method) -> JSONValue {
            if (method == "thread/list")
                throw c.error;
            return JSONValue(JSONValue::Object{});
        };
        const auto outcome = test::awaitOutcome(f.provider->refresh());
        EXPECT_EQ(outcome.errorAs<JSONRPCError>(), c.error);
        EXPECT_EQ(f.rpc->calls.count("thread/list"), 1);
        EXPECT_EQ(f.rpc->calls.contains("stop"), c.stopsTheChild);

        f.rpc->calls.clear();
        f.rpc->answer = [](const QString&) { return json(R"({"data": []})"); };
        test::await(f.provider->refresh());
        EXPECT_EQ(f.rpc->calls.contains("initialize"), c.stopsTheChild);
    }
}

TEST(CodexAgentProvider, FailedHandshakeIsRepeatedNextTime) {
    AgentProviderFixture f;
    f.rpc->answer = [](const QString& method) -> JSONValue {
        if (method == "initialize")
            throw JSONRPCError::server(std::nullopt, "Unknown server error");
        return json(R"({"data": []})");
    };
    EXPECT_TRUE(test::awaitOutcome(f.provider->refresh()).error);
    f.rpc->answer = [](const QString&) { return json(R"({"data": []})"); };
    f.rpc->calls.clear();
    test::await(f.provider->refresh());
    EXPECT_EQ(f.rpc->calls, (QStringList{"start", "initialize", "initialized", "thread/list"}));
}

TEST(CodexAgentProvider, StopClosesTheConnectionAndForgetsTheHandshake) {
    AgentProviderFixture f;
    test::await(f.provider->refresh());
    test::await(f.provider->stop());
    f.rpc->calls.clear();
    test::await(f.provider->refresh());
    EXPECT_EQ(f.rpc->calls, (QStringList{"start", "initialize", "initialized", "thread/list"}));
}
