#include "core/cursor/CursorUsageProvider.h"
#include "core/async/VirtualClock.h"
#include "core/cursor/CursorStateDatabase.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/tools/LocalToolUsageError.h"
#include "core/tools/NetworkUsageHTTPClient.h"

#include "CursorTestSupport.h"
#include "support/AwaitTask.h"
#include "support/LoopbackHTTPServer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;
using S = LocalToolStatus::Case;
using E = LocalToolUsageError::Case;

namespace {

const QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

class FixedSession final : public CursorSessionSource {
  public:
    std::optional<CursorSession> session;
    std::exception_ptr error;
    mutable int loads = 0;

    QCoro::Task<std::optional<CursorSession>> load() const override {
        ++loads;
        if (error)
            std::rethrow_exception(error);
        co_return session;
    }
};

const QByteArray usageBody =
    R"({"billingCycleStart":"2026-02-15T00:00:00Z","billingCycleEnd":"2026-03-15T00:00:00Z",
    "planUsage":{"autoPercentUsed":12.5,"apiPercentUsed":"40"}})";

// Answers the usage and membership paths with the statuses and bodies set here.
struct CursorServer {
    LoopbackHTTPServer server;
    int usageStatus = 200;
    QByteArray usage = usageBody;
    int membershipStatus = 200;
    QByteArray membership = R"({"membershipType":"pro"})";

    CursorServer() {
        server.respond = [this](QTcpSocket* socket, const QByteArray& raw) {
            const auto request = LoopbackHTTPRequest::parse(raw);
            if (request.target == CursorUsageProvider::usagePath)
                answerAndClose(socket, usageStatus, usage);
            else
                answerAndClose(socket, membershipStatus, membership);
        };
    }
    QUrl baseURL() const { return server.url(""); }
    QList<QByteArray> targets() const {
        QList<QByteArray> list;
        for (qsizetype i = 0; i < server.requests.size(); ++i)
            list.append(server.request(i).target);
        return list;
    }
};

struct Harness {
    CursorServer web;
    std::shared_ptr<FixedSession> session = std::make_shared<FixedSession>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(start);
    LocalToolStatusRegistry registry;
    CursorUsageProvider provider;

    explicit Harness(QString token = "abc.def")
        : provider(session, std::make_shared<NetworkUsageHTTPClient>(), &registry, clock, web.baseURL()) {
        session->session = CursorSession{std::move(token), std::nullopt};
    }

    Awaited<AccountUsageResult> refresh() { return awaitOutcome(provider.refresh()); }
    LocalToolStatus status() const { return registry.status(AIToolID::cursor()); }
};

const QByteArray usagePath = CursorUsageProvider::usagePath;
const QByteArray membershipPath = CursorUsageProvider::membershipPath;

} // namespace

TEST(CursorUsageProviderTest, SendsTheUsageAndMembershipRequestsExactly) {
    Harness h("tok.en");
    const auto outcome = h.refresh();
    ASSERT_TRUE(outcome.value);
    ASSERT_EQ(h.web.server.requests.size(), 2);

    const auto usage = h.web.server.request(0);
    EXPECT_EQ(usage.method, "POST");
    EXPECT_EQ(usage.target, usagePath);
    EXPECT_EQ(usage.header("Authorization"), "Bearer tok.en");
    EXPECT_EQ(usage.header("Connect-Protocol-Version"), "1");
    EXPECT_EQ(usage.header("Content-Type"), "application/json");
    EXPECT_EQ(usage.header("Accept"), "application/json");
    EXPECT_EQ(usage.header("User-Agent"), "Tallix/dev (Linux)");
    EXPECT_EQ(usage.body, "{}");

    const auto membership = h.web.server.request(1);
    EXPECT_EQ(membership.method, "GET");
    EXPECT_EQ(membership.target, membershipPath);
    EXPECT_EQ(membership.header("Authorization"), "Bearer tok.en");
    EXPECT_EQ(membership.header("Accept"), "application/json");
    EXPECT_EQ(membership.header("User-Agent"), "Tallix/dev (Linux)");
    EXPECT_FALSE(membership.header("Content-Type"));
    EXPECT_FALSE(membership.header("Connect-Protocol-Version"));
    EXPECT_TRUE(membership.body.isEmpty());

    EXPECT_EQ(CursorUsageProvider::usageRequest(h.web.baseURL(), "t").timeout, 60s);
    EXPECT_EQ(CursorUsageProvider::membershipRequest(h.web.baseURL(), "t").timeout, 60s);
}

TEST(CursorUsageProviderTest, AnswersBecomeRowsOrErrorsAndStatuses) {
    struct Row {
        const char* name;
        int status;
        QByteArray body;
        std::optional<LocalToolUsageError> error;
        LocalToolStatus reported;
    };
    const Row rows[] = {
        {"200", 200, usageBody, std::nullopt, S::connected},
        {"200 without planUsage", 200, R"({"other":1})", std::nullopt, S::connected},
        {"401", 401, "{}", LocalToolUsageError(E::credentialExpired), S::credentialExpired},
        {"403", 403, "{}", LocalToolUsageError(E::credentialExpired), S::credentialExpired},
        {"429", 429, "{}", LocalToolUsageError(E::rateLimited), S::rateLimited},
        {"500", 500, "{}", LocalToolUsageError::http(500),
         LocalToolStatus::failed("The provider returned HTTP 500")},
        {"not JSON", 200, "<html>", LocalToolUsageError(E::invalidResponse),
         LocalToolStatus::failed("The provider returned an unexpected response")},
        {"JSON but no object", 200, "[1,2]", LocalToolUsageError(E::invalidResponse),
         LocalToolStatus::failed("The provider returned an unexpected response")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        h.web.usageStatus = row.status;
        h.web.usage = row.body;
        const auto outcome = h.refresh();
        EXPECT_EQ(outcome.errorAs<LocalToolUsageError>(), row.error);
        EXPECT_EQ(h.status(), row.reported);
        // The membership is asked only after a usable usage answer.
        EXPECT_EQ(h.web.server.requests.size(), row.error ? 1 : 2);
        if (!row.error) {
            ASSERT_TRUE(outcome.value);
            EXPECT_TRUE(outcome.value->isAuthenticated());
        }
    }
}

TEST(CursorUsageProviderTest, SignedOutAndExpiredSessionsSendNothing) {
    Harness signedOut;
    signedOut.session->session.reset();
    const auto out = signedOut.refresh();
    ASSERT_TRUE(out.value);
    EXPECT_TRUE(out.value->isSignedOut());
    EXPECT_EQ(signedOut.status(), S::signedOut);
    EXPECT_TRUE(signedOut.web.server.requests.isEmpty());

    // Expired at exactly now.
    Harness expired;
    expired.session->session->expiresAt = start;
    EXPECT_EQ(expired.refresh().errorAs<LocalToolUsageError>(), LocalToolUsageError(E::credentialExpired));
    EXPECT_EQ(expired.status(), S::credentialExpired);
    EXPECT_TRUE(expired.web.server.requests.isEmpty());

    // A second later it would have been used.
    Harness valid;
    valid.session->session->expiresAt = start.addSecs(1);
    EXPECT_TRUE(valid.refresh().value);
    EXPECT_EQ(valid.web.server.requests.size(), 2);

    // A database that cannot be read fails with its error.
    Harness unreadable;
    unreadable.session->error = std::make_exception_ptr(LocalToolUsageError(E::invalidResponse));
    EXPECT_EQ(unreadable.refresh().errorAs<LocalToolUsageError>(), LocalToolUsageError(E::invalidResponse));
    EXPECT_EQ(unreadable.status(), LocalToolStatus::failed("The provider returned an unexpected response"));
    EXPECT_TRUE(unreadable.web.server.requests.isEmpty());
}

TEST(CursorUsageProviderTest, TheMembershipOnlyAddsThePlan) {
    struct Row {
        const char* name;
        int status;
        QByteArray body;
        std::optional<QString> plan;
    };
    const Row rows[] = {
        {"a plan", 200, R"({"membershipType":"  pro\n"})", "pro"},
        {"spaces only", 200, R"({"membershipType":"   "})", std::nullopt},
        {"not text", 200, R"({"membershipType":3})", std::nullopt},
        {"missing", 200, R"({"other":"pro"})", std::nullopt},
        {"not JSON", 200, "pro", std::nullopt},
        {"500", 500, R"({"membershipType":"pro"})", std::nullopt},
        {"401", 401, R"({"membershipType":"pro"})", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        h.web.membershipStatus = row.status;
        h.web.membership = row.body;
        const auto outcome = h.refresh();
        ASSERT_TRUE(outcome.value);
        ASSERT_EQ(outcome.value->snapshots().size(), 2);
        for (const QuotaSnapshot& s : outcome.value->snapshots())
            EXPECT_EQ(s.planType, row.plan);
        EXPECT_EQ(h.status(), S::connected);
    }

    // A membership lookup that gets no answer at all leaves the rows standing.
    Harness h;
    h.web.server.respond = [&](QTcpSocket* socket, const QByteArray& raw) {
        if (LoopbackHTTPRequest::parse(raw).target == usagePath)
            answerAndClose(socket, 200, usageBody);
        else
            socket->abort();
    };
    const auto outcome = h.refresh();
    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(outcome.value->snapshots().size(), 2);
    EXPECT_EQ(outcome.value->snapshots()[0].planType, std::nullopt);
}

TEST(CursorUsageProviderTest, ARateLimitedMembershipPausesForTenMinutes) {
    Harness h;
    h.web.membershipStatus = 429;
    ASSERT_TRUE(h.refresh().value);
    EXPECT_EQ(h.web.targets(), QList<QByteArray>({usagePath, membershipPath}));

    h.web.membershipStatus = 200;
    h.clock->advance(599s);
    const auto paused = h.refresh();
    ASSERT_TRUE(paused.value);
    EXPECT_EQ(paused.value->snapshots()[0].planType, std::nullopt);
    EXPECT_EQ(h.web.targets(), QList<QByteArray>({usagePath, membershipPath, usagePath}));

    h.clock->advance(1s);
    const auto resumed = h.refresh();
    ASSERT_TRUE(resumed.value);
    EXPECT_EQ(resumed.value->snapshots()[0].planType, "pro");
    EXPECT_EQ(h.web.server.requests.size(), 5);

    // stop() ends a pause at once.
    h.web.membershipStatus = 429;
    ASSERT_TRUE(h.refresh().value);
    EXPECT_EQ(h.web.server.requests.size(), 7);
    await(h.provider.stop());
    h.web.membershipStatus = 200;
    const auto afterStop = h.refresh();
    ASSERT_TRUE(afterStop.value);
    EXPECT_EQ(afterStop.value->snapshots()[0].planType, "pro");
    EXPECT_EQ(h.web.server.requests.size(), 9);

    // Any other answer ends it too: a 500 in between clears the pause set before it.
    h.web.membershipStatus = 429;
    ASSERT_TRUE(h.refresh().value);
    h.clock->advance(600s);
    h.web.membershipStatus = 500;
    ASSERT_TRUE(h.refresh().value);
    h.web.membershipStatus = 200;
    ASSERT_TRUE(h.refresh().value);
    EXPECT_EQ(h.web.server.requests.size(), 15);
}

// A lookup that was under way when stop() came sets no pause with its late 429.
TEST(CursorUsageProviderTest, ALookupFromBeforeStopLeavesThePauseAlone) {
    Harness h;
    bool stopped = false;
    h.web.server.respond = [&](QTcpSocket* socket, const QByteArray& raw) {
        if (LoopbackHTTPRequest::parse(raw).target == usagePath)
            return answerAndClose(socket, 200, usageBody);
        if (stopped)
            return answerAndClose(socket, 200, R"({"membershipType":"pro"})");
        // Answer 429 only after stop() went through.
        await(h.provider.stop());
        stopped = true;
        answerAndClose(socket, 429, "{}");
    };
    ASSERT_TRUE(h.refresh().value);
    const auto next = h.refresh();
    ASSERT_TRUE(next.value);
    EXPECT_EQ(next.value->snapshots()[0].planType, "pro");
    EXPECT_EQ(h.web.server.requests.size(), 4);
}

// The sign-in must not follow a redirect to another origin: the answer is the 3xx itself.
TEST(CursorUsageProviderTest, ARedirectToAnotherOriginIsNotFollowed) {
    LoopbackHTTPServer elsewhere(QHostAddress::Any);
    elsewhere.respond = [](QTcpSocket* socket, const QByteArray&) { answerAndClose(socket, 200, usageBody); };
    Harness h;
    const QByteArray location = elsewhere.url(CursorUsageProvider::usagePath, "localhost").toEncoded();
    h.web.server.respond = [&](QTcpSocket* socket, const QByteArray&) {
        answerAndClose(socket, 307, "", "Location: " + location + "\r\n");
    };
    EXPECT_EQ(h.refresh().errorAs<LocalToolUsageError>(), LocalToolUsageError::http(307));
    EXPECT_EQ(h.status(), LocalToolStatus::failed("The provider returned HTTP 307"));
    EXPECT_EQ(h.web.server.requests.size(), 1);
    EXPECT_TRUE(elsewhere.requests.isEmpty());
}

TEST(CursorUsageProviderTest, TheTokenGoesOnlyToHTTPSOrLoopback) {
    auto session = std::make_shared<FixedSession>();
    session->session = CursorSession{"secret-token", std::nullopt};
    LocalToolStatusRegistry registry;
    CursorUsageProvider provider(session, std::make_shared<NetworkUsageHTTPClient>(), &registry,
                                 Clock::live(), QUrl("http://example.invalid"));
    const auto outcome = awaitOutcome(provider.refresh());
    const auto error = outcome.errorAs<HTTPTransportError>();
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->message().contains("secret"));
    EXPECT_EQ(registry.status(AIToolID::cursor()).statusCase(), S::failed);
}

TEST(CursorUsageProviderTest, UsageBecomesRows) {
    struct Expected {
        QString id;
        QString name;
        double used;
    };
    struct Row {
        const char* name;
        QByteArray body;
        QList<Expected> rows;
        int window = 43'200;
        std::optional<QDateTime> resetAt = std::nullopt;
    };
    const QDateTime feb1 = QDateTime(QDate(2026, 2, 1), QTime(0, 0), Qt::UTC);
    const Row rows[] = {
        {"auto and api, total ignored",
         R"({"planUsage":{"autoPercentUsed":12.5,"apiPercentUsed":150,"totalPercentUsed":99}})",
         {{"cursor", "Cursor models", 12.5}, {"cursor_other", "Other models", 100}}},
        {"api only, as text",
         R"({"planUsage":{"apiPercentUsed":" 7 "}})",
         {{"cursor_other", "Other models", 7}}},
        {"total", R"({"planUsage":{"totalPercentUsed":-5}})", {{"cursor", "Included usage", 0}}},
        {"limit and remaining",
         R"({"planUsage":{"limit":500,"remaining":125}})",
         {{"cursor", "Included usage", 75}}},
        {"limit and used",
         R"({"planUsage":{"limit":"200","used":50,"remaining":0}})",
         {{"cursor", "Included usage", 25}}},
        {"limit 0", R"({"planUsage":{"limit":0,"used":5}})", {}},
        {"limit alone", R"({"planUsage":{"limit":10}})", {}},
        {"no planUsage", R"({"autoPercentUsed":5})", {}},
        {"planUsage not an object", R"({"planUsage":[{"autoPercentUsed":5}]})", {}},
        {"30 days",
         R"({"billingCycleStart":"2026-02-01T00:00:00Z","billingCycleEnd":1772496000,
                        "planUsage":{"autoPercentUsed":1}})",
         {{"cursor", "Cursor models", 1}},
         43'200,
         feb1.addDays(30)},
        {"31 days in milliseconds",
         R"({"billingCycleStart":1769904000000,"billingCycleEnd":"1772582400000",
                                        "planUsage":{"autoPercentUsed":1}})",
         {{"cursor", "Cursor models", 1}},
         44'640,
         feb1.addDays(31)},
        {"end before start",
         R"({"billingCycleStart":"2026-03-01T00:00:00Z","billingCycleEnd":"2026-02-01T00:00:00Z",
                                 "planUsage":{"autoPercentUsed":1}})",
         {{"cursor", "Cursor models", 1}},
         43'200,
         feb1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto usage = JSONValue::parse(row.body);
        ASSERT_TRUE(usage);
        const auto snapshots = CursorUsageProvider::snapshots(*usage, "pro", start);
        ASSERT_EQ(snapshots.size(), row.rows.size());
        for (qsizetype i = 0; i < snapshots.size(); ++i) {
            const QuotaSnapshot& s = snapshots[i];
            EXPECT_EQ(s.id, row.rows[i].id);
            EXPECT_EQ(s.displayName, row.rows[i].name);
            EXPECT_DOUBLE_EQ(s.usedPercent, row.rows[i].used);
            EXPECT_EQ(s.toolID, AIToolID::cursor());
            EXPECT_EQ(s.windowDurationMinutes, row.window);
            EXPECT_EQ(s.resetAt, row.resetAt);
            EXPECT_EQ(s.planType, "pro");
            EXPECT_EQ(s.updatedAt, start);
            EXPECT_FALSE(s.secondaryWindow);
        }
    }
}

TEST(CursorUsageProviderTest, ReadsTheTokenFromARealDatabase) {
    QTemporaryDir folder;
    const QString file = folder.filePath("state.vscdb");
    makeStateDatabase(file, QByteArray("\"from-the-database\"\n"));
    CursorServer web;
    LocalToolStatusRegistry registry;
    CursorUsageProvider provider(std::make_shared<CursorStateDatabase>(file),
                                 std::make_shared<NetworkUsageHTTPClient>(), &registry, Clock::live(),
                                 web.baseURL());
    const auto result = await(provider.refresh());
    ASSERT_EQ(result.snapshots().size(), 2);
    EXPECT_EQ(web.server.request(0).header("Authorization"), "Bearer from-the-database");
    EXPECT_TRUE(provider.updates()->isClosed());
}
