#include "core/grok/GrokUsageProvider.h"
#include "core/async/VirtualClock.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/tools/LocalToolUsageError.h"
#include "core/tools/NetworkUsageHTTPClient.h"

#include "support/AwaitTask.h"
#include "support/LoopbackHTTPServer.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;
using S = LocalToolStatus::Case;
using E = LocalToolUsageError::Case;

namespace {

const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
const QDateTime periodStart = QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC);

// Half of a 30-day credit period used.
const QByteArray creditsBody =
    QByteArray::fromHex("00000000170a150d0000484222060880e2cfaa062a060880fcedab06");
const QByteArray activeTeam = R"({"subscriptions":[{"status":"SUBSCRIPTION_STATUS_ACTIVE",
                                   "tier":"SUBSCRIPTION_TIER_TEAM_BASIC"}]})";

const QByteArray creditsPath = GrokUsageProvider::creditsConfigPath;
const QByteArray taskUsagePath = GrokUsageProvider::taskUsagePath;
const QByteArray subscriptionsPath = GrokUsageProvider::subscriptionsPath;

class FakeCredentials final : public GrokCredentialSource {
  public:
    QList<GrokCredential> credentials;
    std::exception_ptr error;
    mutable int loads = 0;

    QCoro::Task<QList<GrokCredential>> load() const override {
        ++loads;
        if (error)
            std::rethrow_exception(error);
        co_return credentials;
    }
};

struct Answer {
    int status = 200;
    QByteArray body;
};

// Answers each path as set; an unknown path gets 404.
struct GrokServer {
    LoopbackHTTPServer server;
    QMap<QByteArray, Answer> answers{{creditsPath, {200, creditsBody}},
                                     {taskUsagePath, {200, "{}"}},
                                     {subscriptionsPath, {200, activeTeam}}};

    GrokServer() {
        server.respond = [this](QTcpSocket* socket, const QByteArray& raw) {
            const Answer answer = answers.value(LoopbackHTTPRequest::parse(raw).target, Answer{404, {}});
            answerAndClose(socket, answer.status, answer.body);
        };
    }
    QList<QByteArray> targets() const {
        QList<QByteArray> list;
        for (qsizetype i = 0; i < server.requests.size(); ++i)
            list.append(server.request(i).target);
        return list;
    }
    QList<QByteArray> tokens() const {
        QList<QByteArray> list;
        for (qsizetype i = 0; i < server.requests.size(); ++i)
            list.append(server.request(i).header("Authorization").value_or("none"));
        return list;
    }
};

GrokCredential valid(const QString& token) {
    return {token, std::nullopt, std::nullopt};
}
GrokCredential expired(const QString& token) {
    return {token, std::nullopt, start.addSecs(-1)};
}

struct Harness {
    GrokServer web;
    std::shared_ptr<FakeCredentials> source = std::make_shared<FakeCredentials>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(start);
    LocalToolStatusRegistry registry;
    int renewals = 0;
    bool renewalResult = true;
    // What the renewal leaves in the auth file, when set.
    std::optional<QList<GrokCredential>> renewedCredentials;
    // How long a renewal takes on the virtual clock.
    std::chrono::milliseconds renewalDuration{0};
    GrokUsageProvider provider;

    Harness()
        : provider(
              source, std::make_shared<NetworkUsageHTTPClient>(), &registry, [this] { return renew(); }, 600s,
              clock, web.server.url("")) {
        source->credentials = {valid("tok")};
    }

    QCoro::Task<bool> renew() {
        ++renewals;
        if (renewalDuration.count() > 0)
            co_await clock->sleep(renewalDuration);
        if (renewedCredentials)
            source->credentials = *renewedCredentials;
        co_return renewalResult;
    }

    Awaited<AccountUsageResult> refresh() { return awaitOutcome(provider.refresh()); }
    LocalToolStatus status() const { return registry.status(AIToolID::grok()); }
};

std::optional<LocalToolUsageError> toolError(const Awaited<AccountUsageResult>& outcome) {
    return outcome.errorAs<LocalToolUsageError>();
}

QStringList ids(const Awaited<AccountUsageResult>& outcome) {
    QStringList list;
    if (outcome.value)
        for (const QuotaSnapshot& s : outcome.value->snapshots())
            list.append(s.id);
    return list;
}

} // namespace

TEST(GrokUsageProviderTest, CreditsWithAMetricTakeTwoRequests) {
    Harness h;
    const auto outcome = h.refresh();
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(h.web.targets(), QList<QByteArray>({creditsPath, subscriptionsPath}));

    const auto credits = h.web.server.request(0);
    EXPECT_EQ(credits.method, "POST");
    EXPECT_EQ(credits.header("Authorization"), "Bearer tok");
    EXPECT_EQ(credits.header("X-XAI-Token-Auth"), "xai-grok-cli");
    EXPECT_EQ(credits.header("Accept"), "application/grpc-web+proto");
    EXPECT_EQ(credits.header("Content-Type"), "application/grpc-web+proto");
    EXPECT_EQ(credits.header("User-Agent"), "Grok Build");
    EXPECT_EQ(credits.body, QByteArray(5, '\0'));
    const auto subscriptions = h.web.server.request(1);
    EXPECT_EQ(subscriptions.method, "GET");
    EXPECT_EQ(subscriptions.header("Authorization"), "Bearer tok");
    EXPECT_EQ(subscriptions.header("X-XAI-Token-Auth"), "xai-grok-cli");
    EXPECT_EQ(subscriptions.header("Accept"), "application/json");
    EXPECT_EQ(subscriptions.header("User-Agent"), "Grok Build");
    EXPECT_FALSE(subscriptions.header("Content-Type"));
    EXPECT_TRUE(subscriptions.body.isEmpty());
    EXPECT_EQ(GrokUsageProvider::creditsRequest(h.web.server.url(""), "t").timeout, 60s);
    EXPECT_EQ(GrokUsageProvider::jsonRequest(h.web.server.url(""), "t").timeout, 60s);

    ASSERT_EQ(outcome.value->snapshots().size(), 1);
    const QuotaSnapshot& row = outcome.value->snapshots()[0];
    EXPECT_EQ(row.id, "grok");
    EXPECT_EQ(row.toolID, AIToolID::grok());
    EXPECT_EQ(row.displayName, "Monthly credits");
    EXPECT_EQ(row.usedPercent, 50);
    EXPECT_EQ(row.windowDurationMinutes, 43'200);
    EXPECT_EQ(row.resetAt, periodStart.addDays(30));
    EXPECT_EQ(row.planType, "Team Basic");
    EXPECT_EQ(row.updatedAt, start);
    EXPECT_EQ(h.status(), S::connected);
    EXPECT_EQ(h.renewals, 0);
}

TEST(GrokUsageProviderTest, TaskUsageWhenTheCreditsGiveNoLimit) {
    Harness h;
    h.web.answers[creditsPath] = {500, {}};
    h.web.answers[taskUsagePath] = {200, R"({"usage":5,"limit":20,"resetAt":1772539200})"};
    const auto outcome = h.refresh();
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(h.web.targets(), QList<QByteArray>({creditsPath, taskUsagePath, subscriptionsPath}));
    ASSERT_EQ(outcome.value->snapshots().size(), 1);
    const QuotaSnapshot& row = outcome.value->snapshots()[0];
    EXPECT_EQ(row.id, "grok_tasks");
    EXPECT_EQ(row.displayName, "Tasks");
    EXPECT_EQ(row.usedPercent, 25);
    EXPECT_EQ(row.resetAt, QDateTime::fromSecsSinceEpoch(1772539200, Qt::UTC));
    EXPECT_EQ(row.windowDurationMinutes, std::nullopt);
    EXPECT_EQ(row.planType, "Team Basic");
    EXPECT_EQ(h.status(), S::connected);
}

TEST(GrokUsageProviderTest, TheFirstFailureDecidesWhenNothingIsRead) {
    struct Row {
        const char* name;
        Answer credits, tasks, subscriptions;
        std::optional<LocalToolUsageError> error; // none: authenticated
        QStringList rows;
        std::optional<QString> plan = std::nullopt;
    };
    const Answer noActive{200, R"({"subscriptions":[{"status":"INACTIVE","tier":"TIER_PRO"}]})"};
    const Row rows[] = {
        {"credits 500, tasks 503, no active plan",
         {500, {}},
         {503, {}},
         noActive,
         LocalToolUsageError::http(500)},
        {"credits 429 first", {429, {}}, {500, {}}, {500, {}}, LocalToolUsageError(E::rateLimited)},
        {"credits undecodable, tasks failing",
         {200, "xx"},
         {500, {}},
         {500, {}},
         LocalToolUsageError(E::invalidResponse)},
        {"credits undecodable, tasks empty, an active plan",
         {200, "xx"},
         {200, "{}"},
         {200, activeTeam},
         std::nullopt,
         {}},
        {"credits undecodable, tasks not JSON, no plan",
         {200, "xx"},
         {200, "<html>"},
         noActive,
         LocalToolUsageError(E::invalidResponse)},
        {"only subscriptions failing, nothing else read",
         {200, "xx"},
         {200, "[]"},
         {502, {}},
         LocalToolUsageError(E::invalidResponse)},
        {"credits read, subscriptions 500", {200, creditsBody}, {500, {}}, {500, {}}, std::nullopt, {"grok"}},
        {"credits read, subscriptions not JSON",
         {200, creditsBody},
         {500, {}},
         {200, "x"},
         std::nullopt,
         {"grok"}},
        {"credits 401, tasks read, subscriptions 401",
         {401, {}},
         {200, R"({"limit":4,"usage":1})"},
         {401, {}},
         std::nullopt,
         {"grok_tasks"}},
        {"credits 403, tasks 500, subscriptions 500",
         {403, {}},
         {500, {}},
         {500, {}},
         LocalToolUsageError(E::credentialExpired)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        h.renewalResult = false;
        h.web.answers = {
            {creditsPath, row.credits}, {taskUsagePath, row.tasks}, {subscriptionsPath, row.subscriptions}};
        const auto outcome = h.refresh();
        EXPECT_EQ(toolError(outcome), row.error);
        EXPECT_EQ(ids(outcome), row.rows);
        if (row.error)
            EXPECT_EQ(h.status(), LocalToolStatus::fromError(*row.error));
        else
            EXPECT_EQ(h.status(), S::connected);
    }
    Harness h;
    h.web.answers = {{creditsPath, {500, {}}}, {taskUsagePath, {503, {}}}, {subscriptionsPath, {200, "{}"}}};
    h.refresh();
    EXPECT_EQ(h.status(), LocalToolStatus::failed("The provider returned HTTP 500"));
}

TEST(GrokUsageProviderTest, CredentialsAreTriedInOrder) {
    // The first expired, the second valid: no renewal, the second's token.
    Harness h;
    h.source->credentials = {expired("old"), valid("new")};
    ASSERT_TRUE(h.refresh().value);
    EXPECT_EQ(h.renewals, 0);
    EXPECT_EQ(h.web.tokens(), QList<QByteArray>({"Bearer new", "Bearer new"}));

    // A failing credential passes to the next; its error is kept when none succeeds.
    Harness two;
    two.source->credentials = {valid("a"), valid("b")};
    two.web.answers[creditsPath] = {429, {}};
    two.web.answers[subscriptionsPath] = {500, {}};
    EXPECT_EQ(toolError(two.refresh()), LocalToolUsageError(E::rateLimited));
    EXPECT_EQ(two.web.tokens(),
              QList<QByteArray>({"Bearer a", "Bearer a", "Bearer a", "Bearer b", "Bearer b", "Bearer b"}));

    // No credentials, also after a renewal: signed out, nothing sent.
    Harness none;
    none.source->credentials = {};
    const auto out = none.refresh();
    ASSERT_TRUE(out.value);
    EXPECT_TRUE(out.value->isSignedOut());
    EXPECT_EQ(none.status(), S::signedOut);
    EXPECT_TRUE(none.web.server.requests.isEmpty());

    Harness emptied;
    emptied.source->credentials = {expired("old")};
    emptied.renewedCredentials = QList<GrokCredential>{};
    EXPECT_TRUE(emptied.refresh().value->isSignedOut());
    EXPECT_EQ(emptied.renewals, 1);

    // An auth file that cannot be read fails the refresh with its error.
    Harness unreadable;
    unreadable.source->error = std::make_exception_ptr(LocalToolUsageError(E::invalidResponse));
    EXPECT_EQ(toolError(unreadable.refresh()), LocalToolUsageError(E::invalidResponse));
    EXPECT_EQ(unreadable.status(), LocalToolStatus::failed("The provider returned an unexpected response"));
}

TEST(GrokUsageProviderTest, RenewalRunsAtMostOncePerTenMinutes) {
    Harness h;
    h.source->credentials = {expired("old")};
    h.renewalResult = false;
    EXPECT_EQ(toolError(h.refresh()), LocalToolUsageError(E::credentialExpired));
    EXPECT_EQ(h.status(), S::credentialExpired);
    EXPECT_EQ(h.renewals, 1);
    EXPECT_TRUE(h.web.server.requests.isEmpty());

    h.clock->advance(599s);
    EXPECT_EQ(toolError(h.refresh()), LocalToolUsageError(E::credentialExpired));
    EXPECT_EQ(h.renewals, 1);

    h.clock->advance(1s);
    h.renewalResult = true;
    h.renewedCredentials = QList<GrokCredential>{valid("fresh")};
    ASSERT_TRUE(h.refresh().value);
    EXPECT_EQ(h.renewals, 2);
    EXPECT_EQ(h.web.tokens(), QList<QByteArray>({"Bearer fresh", "Bearer fresh"}));

    // A clock set back counts as too soon.
    h.clock->setNow(start.addSecs(-3600));
    h.source->credentials = {{"old", std::nullopt, start.addSecs(-7200)}};
    EXPECT_EQ(toolError(h.refresh()), LocalToolUsageError(E::credentialExpired));
    EXPECT_EQ(h.renewals, 2);
}

TEST(GrokUsageProviderTest, ARenewalThatLeavesOnlyExpiredCredentialsFails) {
    Harness h;
    h.source->credentials = {expired("old")};
    h.renewedCredentials = QList<GrokCredential>{expired("still-old")};
    EXPECT_EQ(toolError(h.refresh()), LocalToolUsageError(E::credentialExpired));
    EXPECT_EQ(h.renewals, 1);
    EXPECT_TRUE(h.web.server.requests.isEmpty());
}

TEST(GrokUsageProviderTest, ARejectedTokenIsRenewedOnce) {
    Harness h;
    h.source->credentials = {valid("rejected")};
    h.renewedCredentials = QList<GrokCredential>{expired("x"), valid("accepted")};
    h.web.server.respond = [&](QTcpSocket* socket, const QByteArray& raw) {
        const auto request = LoopbackHTTPRequest::parse(raw);
        if (request.header("Authorization") != "Bearer accepted")
            return answerAndClose(socket, 401, "{}");
        answerAndClose(socket, 200, request.target == creditsPath ? creditsBody : activeTeam);
    };
    const auto outcome = h.refresh();
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(ids(outcome), QStringList({"grok"}));
    EXPECT_EQ(h.renewals, 1);
    EXPECT_EQ(h.web.tokens(), QList<QByteArray>({"Bearer rejected", "Bearer rejected", "Bearer rejected",
                                                 "Bearer accepted", "Bearer accepted"}));
    EXPECT_EQ(h.status(), S::connected);

    // Within ten minutes every answer is 401 again: no second run of the program.
    h.clock->advance(300s);
    h.source->credentials = {valid("rejected")};
    EXPECT_EQ(toolError(h.refresh()), LocalToolUsageError(E::credentialExpired));
    EXPECT_EQ(h.renewals, 1);
    EXPECT_EQ(h.status(), S::credentialExpired);

    // A renewed credential that fails too keeps its own error; the next saved one is still tried.
    Harness next;
    next.source->credentials = {valid("a"), valid("b")};
    next.renewedCredentials = QList<GrokCredential>{valid("c")};
    next.web.server.respond = [&](QTcpSocket* socket, const QByteArray& raw) {
        const auto token = LoopbackHTTPRequest::parse(raw).header("Authorization");
        answerAndClose(socket, token == "Bearer a" ? 401 : token == "Bearer c" ? 429 : 500, "{}");
    };
    EXPECT_EQ(toolError(next.refresh()), LocalToolUsageError(E::rateLimited));
    EXPECT_EQ(next.renewals, 1);
    EXPECT_EQ(next.web.tokens().mid(6), QList<QByteArray>({"Bearer b", "Bearer b", "Bearer b"}));
}

TEST(GrokUsageProviderTest, TheRenewalIsRecordedBeforeItRuns) {
    Harness h;
    h.source->credentials = {expired("old")};
    h.renewalDuration = 20s;
    h.renewedCredentials = QList<GrokCredential>{valid("fresh")};
    auto first = h.provider.refresh(); // now waiting in the renewal
    EXPECT_EQ(h.renewals, 1);
    EXPECT_EQ(toolError(h.refresh()), LocalToolUsageError(E::credentialExpired));
    EXPECT_EQ(h.renewals, 1);
    h.clock->advance(20s);
    const auto outcome = awaitOutcome(std::move(first));
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(ids(outcome), QStringList({"grok"}));
}

// No token follows a redirect to another origin: every call answers with the 3xx itself.
TEST(GrokUsageProviderTest, ARedirectToAnotherOriginIsNotFollowed) {
    LoopbackHTTPServer elsewhere(QHostAddress::Any);
    elsewhere.respond = [](QTcpSocket* socket, const QByteArray&) {
        answerAndClose(socket, 200, creditsBody);
    };
    Harness h;
    h.web.server.respond = [&](QTcpSocket* socket, const QByteArray& raw) {
        const QString target = QString::fromLatin1(LoopbackHTTPRequest::parse(raw).target);
        answerAndClose(socket, 302, "",
                       "Location: " + elsewhere.url(target, "localhost").toEncoded() + "\r\n");
    };
    EXPECT_EQ(toolError(h.refresh()), LocalToolUsageError::http(302));
    EXPECT_EQ(h.web.targets(), QList<QByteArray>({creditsPath, taskUsagePath, subscriptionsPath}));
    EXPECT_TRUE(elsewhere.requests.isEmpty());
}

TEST(GrokUsageProviderTest, TheTokenGoesOnlyToHTTPSOrLoopback) {
    auto source = std::make_shared<FakeCredentials>();
    source->credentials = {valid("secret-token")};
    LocalToolStatusRegistry registry;
    GrokUsageProvider provider(
        source, std::make_shared<NetworkUsageHTTPClient>(), &registry,
        []() -> QCoro::Task<bool> { co_return false; }, 600s, Clock::live(), QUrl("http://grok.example"));
    const auto error = awaitOutcome(provider.refresh()).errorAs<HTTPTransportError>();
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->message().contains("secret"));
}

TEST(GrokUsageProviderTest, TaskUsageIsFoundWhereverItSits) {
    struct Expected {
        QString id;
        double used;
        std::optional<QDateTime> resetAt = std::nullopt;
    };
    struct Row {
        const char* name;
        QByteArray json;
        QList<Expected> buckets;
    };
    const QDateTime reset = QDateTime::fromSecsSinceEpoch(1772539200, Qt::UTC);
    const Row rows[] = {
        {"members in name order",
         R"({"b":{"limit":20,"usage":1},"a":{"limit":10,"usage":5}})",
         {{"grok_tasks", 50}}},
        {"used above the limit", R"({"usage":30,"limit":20})", {{"grok_tasks", 100}}},
        {"limit 0", R"({"usage":3,"limit":0})", {}},
        {"no or negative use counts as 0",
         R"({"limit":"8","usage":-2,"frequentLimit":4})",
         {{"grok_tasks", 0}, {"grok_frequent", 0}}},
        {"all three, with text numbers",
         R"({"usage":"1","limit":"4","frequentUsage":2,"frequentLimit":4,"occasionalUsage":{"value":3},
             "occasionalLimit":4,"resetTime":"2026-03-03T12:00:00Z"})",
         {{"grok_tasks", 25, reset}, {"grok_frequent", 50, reset}, {"grok_occasional", 75, reset}}},
        {"the first reset member present decides",
         R"({"resetTime":"never","resetAt":1772539200,"limit":4,"usage":1})",
         {{"grok_tasks", 25}}},
        {"resetsAt in milliseconds",
         R"({"resetsAt":1772539200000,"limit":4,"usage":1})",
         {{"grok_tasks", 25, reset}}},
        {"the outer object is read before its members",
         R"({"limit":10,"usage":1,"inner":{"limit":10,"usage":9,"frequentLimit":2,"frequentUsage":1}})",
         {{"grok_tasks", 10}, {"grok_frequent", 50}}},
        {"arrays in order",
         R"([{"x":1},[{"limit":2,"usage":2}],{"limit":2,"usage":1}])",
         {{"grok_tasks", 100}}},
        {"scalars", R"(["limit", 5, null])", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto value = JSONValue::parse(row.json);
        ASSERT_TRUE(value);
        QList<RateLimitBucket> buckets;
        GrokUsageProvider::collectTaskUsage(*value, buckets);
        ASSERT_EQ(buckets.size(), row.buckets.size());
        for (qsizetype i = 0; i < buckets.size(); ++i) {
            EXPECT_EQ(buckets[i].limitID, row.buckets[i].id);
            EXPECT_DOUBLE_EQ(buckets[i].usedPercent, row.buckets[i].used);
            EXPECT_EQ(buckets[i].windowDurationMinutes, std::nullopt);
            const auto expectedReset = row.buckets[i].resetAt
                                           ? std::optional(double(row.buckets[i].resetAt->toSecsSinceEpoch()))
                                           : std::nullopt;
            EXPECT_EQ(buckets[i].resetsAt, expectedReset);
        }
    }

    // Depth 31 is read, depth 32 is not.
    const auto nested = [](int depth) {
        QByteArray json = R"({"limit":2,"usage":1})";
        for (int i = 0; i < depth; ++i)
            json = "[" + json + "]";
        return *JSONValue::parse(json);
    };
    QList<RateLimitBucket> found;
    GrokUsageProvider::collectTaskUsage(nested(31), found);
    EXPECT_EQ(found.size(), 1);
    found.clear();
    GrokUsageProvider::collectTaskUsage(nested(32), found);
    EXPECT_TRUE(found.isEmpty());
}

TEST(GrokUsageProviderTest, ThePlanOfTheFirstActiveSubscription) {
    const std::pair<QByteArray, std::optional<QString>> rows[] = {
        {R"({"subscriptions":[{"status":"SUBSCRIPTION_STATUS_ACTIVE","tier":"SUBSCRIPTION_TIER_TEAM_BASIC"}]})",
         "Team Basic"},
        {R"({"subscriptions":[{"status":"active","tier":"TIER_SUPER_GROK"}]})", "Super Grok"},
        {R"({"subscriptions":[{"status":"X_STATUS_ACTIVE","tier":"pro-plus"}]})", "Pro Plus"},
        {R"({"subscriptions":["ACTIVE",{"status":"INACTIVE","tier":"A"},{"status":"ACTIVE","tier":"b"}]})",
         "B"},
        {R"({"subscriptions":[{"status":"INACTIVE","tier":"A"}]})", std::nullopt},
        {R"({"subscriptions":[{"status":1,"tier":"A"}]})", std::nullopt},
        {R"({"subscriptions":[{"status":"ACTIVE","tier":7},{"status":"ACTIVE","tier":"later"}]})",
         std::nullopt},
        {R"({"subscriptions":{"status":"ACTIVE","tier":"A"}})", std::nullopt},
        {R"([{"status":"ACTIVE","tier":"A"}])", std::nullopt},
        {R"({"subscriptions":[{"status":"ACTIVE","tier":"___"}]})", "___"},
    };
    for (const auto& [json, plan] : rows)
        EXPECT_EQ(GrokUsageProvider::subscriptionPlan(*JSONValue::parse(json)), plan) << json.toStdString();
}
