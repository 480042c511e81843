#include "core/grok/GrokUsageProvider.h"

#include "core/async/AsyncChannel.h"
#include "core/grok/GrokBuildCLI.h"
#include "core/tools/LocalToolDates.h"
#include "core/tools/LocalToolRequests.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/tools/LocalToolText.h"
#include "core/tools/LocalToolUsageError.h"

#include <algorithm>

namespace tallix {

namespace {

using E = LocalToolUsageError::Case;

constexpr int kMaximumTaskUsageDepth = 31;

struct TaskLimit {
    const char* id;
    const char* name;
    const char* used;
    const char* limit;
};
constexpr TaskLimit kTaskLimits[] = {
    {"grok_tasks", "Tasks", "usage", "limit"},
    {"grok_frequent", "Frequent tasks", "frequentUsage", "frequentLimit"},
    {"grok_occasional", "Occasional tasks", "occasionalUsage", "occasionalLimit"},
};

std::optional<double> secondsSince1970(const std::optional<QDateTime>& date) {
    if (!date)
        return std::nullopt;
    return double(date->toMSecsSinceEpoch()) / 1000.0;
}

bool isCase(const std::exception_ptr& error, E errorCase) {
    return readError<LocalToolUsageError>(error, &LocalToolUsageError::errorCase) == errorCase;
}

std::exception_ptr toolError(E errorCase) {
    return std::make_exception_ptr(LocalToolUsageError(errorCase));
}

QList<QuotaSnapshot> snapshotsOf(QList<RateLimitBucket> buckets, const std::optional<QString>& plan,
                                 const QDateTime& now) {
    QList<QuotaSnapshot> snapshots;
    for (RateLimitBucket& bucket : buckets) {
        if (plan)
            bucket.planType = plan;
        QuotaSnapshot snapshot = QuotaSnapshot::make(bucket, now);
        snapshot.toolID = AIToolID::grok();
        snapshots.append(snapshot);
    }
    return snapshots;
}

} // namespace

QUrl GrokUsageProvider::defaultBaseURL() {
    return QUrl(QStringLiteral("https://grok.com"));
}

GrokUsageProvider::RefreshSignIn GrokUsageProvider::defaultRefreshSignIn() {
    return [] { return GrokBuildCLI::refreshSignIn(renewalTimeout); };
}

GrokUsageProvider::GrokUsageProvider(std::shared_ptr<const GrokCredentialSource> credentials,
                                     std::shared_ptr<UsageHTTPClient> http,
                                     LocalToolStatusRegistry* statusRegistry, RefreshSignIn refreshSignIn,
                                     std::chrono::milliseconds signInRefreshInterval,
                                     std::shared_ptr<Clock> clock, QUrl baseURL)
    : m_context{std::move(credentials),
                std::move(http),
                refreshSignIn ? std::move(refreshSignIn) : defaultRefreshSignIn(),
                signInRefreshInterval,
                clock ? std::move(clock) : Clock::live(),
                std::move(baseURL),
                std::make_shared<State>()},
      m_statusRegistry(statusRegistry) {}

HTTPRequest GrokUsageProvider::creditsRequest(const QUrl& baseURL, const QString& token) {
    HTTPRequest request;
    request.url = LocalToolRequests::endpoint(baseURL, creditsConfigPath);
    request.method = "POST";
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()},
                       {"X-XAI-Token-Auth", "xai-grok-cli"},
                       {"Accept", "application/grpc-web+proto"},
                       {"Content-Type", "application/grpc-web+proto"},
                       {"User-Agent", "Grok Build"}};
    request.body = QByteArray(GrokCreditsConfig::requestBody, sizeof GrokCreditsConfig::requestBody);
    request.timeout = requestTimeout;
    return request;
}

HTTPRequest GrokUsageProvider::jsonRequest(const QUrl& url, const QString& token) {
    HTTPRequest request;
    request.url = url;
    request.method = "GET";
    request.headers = {{"Authorization", "Bearer " + token.toUtf8()},
                       {"X-XAI-Token-Auth", "xai-grok-cli"},
                       {"Accept", "application/json"},
                       {"User-Agent", "Grok Build"}};
    request.timeout = requestTimeout;
    return request;
}

QCoro::Task<AccountUsageResult> GrokUsageProvider::refresh() {
    return LocalToolRequests::reporting(performRefresh(m_context), m_statusRegistry, AIToolID::grok());
}

QCoro::Task<AccountUsageResult> GrokUsageProvider::performRefresh(Context context) {
    QList<GrokCredential> credentials = co_await context.credentials->load();
    if (credentials.isEmpty())
        co_return AccountUsageResult::signedOut();
    const QDateTime loadedAt = context.clock->now();
    const bool allExpired = std::all_of(credentials.cbegin(), credentials.cend(),
                                        [&](const GrokCredential& c) { return c.isExpired(loadedAt); });
    if (allExpired && co_await renewSignInIfAllowed(context)) {
        credentials = co_await context.credentials->load();
        if (credentials.isEmpty())
            co_return AccountUsageResult::signedOut();
    }

    std::exception_ptr lastError;
    const auto remember = [&lastError](std::exception_ptr error) {
        if (!lastError)
            lastError = std::move(error);
    };
    for (const GrokCredential& credential : credentials) {
        if (credential.isExpired(context.clock->now())) {
            remember(toolError(E::credentialExpired));
            continue;
        }
        std::exception_ptr failure;
        try {
            co_return AccountUsageResult::authenticated(co_await fetchUsage(context, credential));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!isCase(failure, E::credentialExpired)) {
            remember(failure);
            continue;
        }
        // The web API turned the token down: one renewal, then the first valid credential it left.
        if (!co_await renewSignInIfAllowed(context)) {
            remember(toolError(E::credentialExpired));
            continue;
        }
        const QList<GrokCredential> renewed = co_await context.credentials->load();
        const QDateTime now = context.clock->now();
        const auto fresh = std::find_if(renewed.cbegin(), renewed.cend(),
                                        [&](const GrokCredential& c) { return !c.isExpired(now); });
        if (fresh == renewed.cend()) {
            remember(toolError(E::credentialExpired));
            continue;
        }
        try {
            co_return AccountUsageResult::authenticated(co_await fetchUsage(context, *fresh));
        } catch (...) {
            remember(std::current_exception());
        }
    }
    if (!lastError) // not reached: every credential either answered or left an error
        lastError = toolError(E::invalidResponse);
    std::rethrow_exception(lastError);
}

QCoro::Task<bool> GrokUsageProvider::renewSignInIfAllowed(Context context) {
    const QDateTime now = context.clock->now();
    std::optional<QDateTime>& lastAttempt = context.state->lastSignInRefreshAttempt;
    // A clock set back (a negative time since) counts as too soon as well.
    if (lastAttempt && lastAttempt->msecsTo(now) < context.signInRefreshInterval.count())
        co_return false;
    lastAttempt = now;
    co_return co_await context.refreshSignIn();
}

QCoro::Task<QList<QuotaSnapshot>> GrokUsageProvider::fetchUsage(Context context, GrokCredential credential) {
    QList<RateLimitBucket> buckets;
    std::exception_ptr remembered;

    try {
        const QByteArray body = co_await send(context, creditsRequest(context.baseURL, credential.token));
        if (const auto metric = GrokCreditsConfig::parseCreditsConfigResponse(body)) {
            RateLimitBucket bucket;
            bucket.limitID = QStringLiteral("grok");
            bucket.limitName = metric->label();
            bucket.usedPercent = metric->usedPercent;
            bucket.windowDurationMinutes =
                LocalToolDates::windowMinutes(metric->periodStart, metric->periodEnd);
            bucket.resetsAt = secondsSince1970(metric->periodEnd);
            buckets.append(bucket);
        } else {
            remembered = toolError(E::invalidResponse);
        }
    } catch (...) {
        remembered = std::current_exception();
    }

    if (buckets.isEmpty()) {
        try {
            const QByteArray body = co_await send(
                context,
                jsonRequest(LocalToolRequests::endpoint(context.baseURL, taskUsagePath), credential.token));
            if (const auto usage = JSONValue::parse(body))
                collectTaskUsage(*usage, buckets, 0);
        } catch (...) {
            if (!remembered)
                remembered = std::current_exception();
        }
    }

    std::optional<QString> plan;
    std::exception_ptr subscriptionFailure;
    try {
        const QByteArray body = co_await send(
            context,
            jsonRequest(LocalToolRequests::endpoint(context.baseURL, subscriptionsPath), credential.token));
        if (const auto subscriptions = JSONValue::parse(body))
            plan = subscriptionPlan(*subscriptions);
    } catch (...) {
        subscriptionFailure = std::current_exception();
    }
    if (!buckets.isEmpty())
        co_return snapshotsOf(buckets, subscriptionFailure ? std::nullopt : plan, context.clock->now());
    if (!subscriptionFailure && plan)
        co_return QList<QuotaSnapshot>{}; // reachable, but no limits to show
    if (remembered)
        std::rethrow_exception(remembered);
    if (subscriptionFailure)
        std::rethrow_exception(subscriptionFailure);
    throw LocalToolUsageError(E::invalidResponse);
}

QCoro::Task<QByteArray> GrokUsageProvider::send(Context context, HTTPRequest request) {
    LocalToolRequests::checkSignInDestination(request.url);
    HTTPResponse response = co_await context.http->send(std::move(request));
    LocalToolRequests::checkStatus(response.status);
    co_return std::move(response.body);
}

void GrokUsageProvider::collectTaskUsage(const JSONValue& value, QList<RateLimitBucket>& into, int depth) {
    if (depth > kMaximumTaskUsageDepth)
        return;
    if (const JSONValue::Array* array = value.asArray()) {
        for (const JSONValue& element : *array)
            collectTaskUsage(element, into, depth + 1);
        return;
    }
    const JSONValue::Object* object = value.asObject();
    if (!object)
        return;

    std::optional<QDateTime> resetAt;
    for (const char* name : {"resetTime", "resetsAt", "resetAt"}) {
        if (const JSONValue* member = value.member(QString::fromLatin1(name))) {
            resetAt = LocalToolDates::parseFlexible(member);
            break;
        }
    }
    for (const TaskLimit& row : kTaskLimits) {
        const JSONValue* limitMember = value.member(QString::fromLatin1(row.limit));
        const std::optional<double> limit = limitMember ? limitMember->lenientNumber() : std::nullopt;
        if (!limit || !(*limit > 0))
            continue;
        const QString id = QString::fromLatin1(row.id);
        if (std::any_of(into.cbegin(), into.cend(),
                        [&](const RateLimitBucket& b) { return b.limitID == id; }))
            continue;
        const JSONValue* usedMember = value.member(QString::fromLatin1(row.used));
        std::optional<double> used = usedMember ? usedMember->lenientNumber() : std::nullopt;
        const double amount = used && *used > 0 ? std::min(*used, *limit) : 0;
        RateLimitBucket bucket;
        bucket.limitID = id;
        bucket.limitName = QString::fromLatin1(row.name);
        bucket.usedPercent = amount / *limit * 100;
        bucket.resetsAt = secondsSince1970(resetAt);
        into.append(bucket);
    }
    // std::map walks its members in ascending name order.
    for (const auto& [name, member] : *object)
        collectTaskUsage(member, into, depth + 1);
}

std::optional<QString> GrokUsageProvider::subscriptionPlan(const JSONValue& value) {
    const JSONValue* subscriptions = value.member(QStringLiteral("subscriptions"));
    const JSONValue::Array* list = subscriptions ? subscriptions->asArray() : nullptr;
    if (!list)
        return std::nullopt;
    const auto active = std::find_if(list->cbegin(), list->cend(), [](const JSONValue& element) {
        const JSONValue* status = element.member(QStringLiteral("status"));
        const QString* text = status ? status->asString() : nullptr;
        if (!text)
            return false;
        const QString upper = text->toUpper();
        return upper == QStringLiteral("ACTIVE") || upper.endsWith(QStringLiteral("STATUS_ACTIVE"));
    });
    if (active == list->cend())
        return std::nullopt;
    const JSONValue* tierMember = active->member(QStringLiteral("tier"));
    const QString* tierText = tierMember ? tierMember->asString() : nullptr;
    if (!tierText)
        return std::nullopt;
    QString tier = *tierText;
    if (tier.startsWith(QStringLiteral("SUBSCRIPTION_TIER_")))
        tier.remove(0, 18);
    if (tier.startsWith(QStringLiteral("TIER_")))
        tier.remove(0, 5);
    return LocalToolText::humanized(tier, true);
}

std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> GrokUsageProvider::updates() {
    auto channel = AsyncChannel<QList<QuotaSnapshot>>::create();
    channel->close();
    return channel;
}

QCoro::Task<void> GrokUsageProvider::stop() {
    co_return;
}

} // namespace tallix
