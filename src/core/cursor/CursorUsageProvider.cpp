#include "core/cursor/CursorUsageProvider.h"

#include "core/async/AsyncChannel.h"
#include "core/tools/LocalToolDates.h"
#include "core/tools/LocalToolRequests.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/tools/LocalToolUsageError.h"
#include "core/tools/TallixUserAgent.h"

namespace tallix {

namespace {

using E = LocalToolUsageError::Case;

std::optional<double> numberMember(const JSONValue& object, const char* name) {
    const JSONValue* member = object.member(QString::fromLatin1(name));
    return member ? member->lenientNumber() : std::nullopt;
}

} // namespace

QUrl CursorUsageProvider::defaultBaseURL() {
    return QUrl(QStringLiteral("https://api2.cursor.sh"));
}

QByteArray CursorUsageProvider::userAgent() {
    return "Tallix/" + TallixUserAgent::shortVersion().toUtf8() + " (Linux)";
}

CursorUsageProvider::CursorUsageProvider(std::shared_ptr<const CursorSessionSource> session,
                                         std::shared_ptr<UsageHTTPClient> http,
                                         LocalToolStatusRegistry* statusRegistry,
                                         std::shared_ptr<Clock> clock, QUrl baseURL)
    : m_context{std::move(session), std::move(http), clock ? std::move(clock) : Clock::live(),
                std::move(baseURL), std::make_shared<State>()},
      m_statusRegistry(statusRegistry) {}

HTTPRequest CursorUsageProvider::usageRequest(const QUrl& baseURL, const QString& accessToken) {
    HTTPRequest request;
    request.url = LocalToolRequests::endpoint(baseURL, usagePath);
    request.method = "POST";
    request.headers = {{"Authorization", "Bearer " + accessToken.toUtf8()},
                       {"Connect-Protocol-Version", "1"},
                       {"Content-Type", "application/json"},
                       {"Accept", "application/json"},
                       {"User-Agent", userAgent()}};
    request.body = "{}";
    request.timeout = requestTimeout;
    return request;
}

HTTPRequest CursorUsageProvider::membershipRequest(const QUrl& baseURL, const QString& accessToken) {
    HTTPRequest request;
    request.url = LocalToolRequests::endpoint(baseURL, membershipPath);
    request.method = "GET";
    request.headers = {{"Authorization", "Bearer " + accessToken.toUtf8()},
                       {"Accept", "application/json"},
                       {"User-Agent", userAgent()}};
    request.timeout = requestTimeout;
    return request;
}

QCoro::Task<AccountUsageResult> CursorUsageProvider::refresh() {
    return LocalToolRequests::reporting(performRefresh(m_context), m_statusRegistry, AIToolID::cursor());
}

QCoro::Task<AccountUsageResult> CursorUsageProvider::performRefresh(Context context) {
    const std::optional<CursorSession> session = co_await context.session->load();
    if (!session)
        co_return AccountUsageResult::signedOut();
    if (session->expiresAt && context.clock->now() >= *session->expiresAt)
        throw LocalToolUsageError(E::credentialExpired);
    LocalToolRequests::checkSignInDestination(context.baseURL);

    const HTTPResponse response =
        co_await context.http->send(usageRequest(context.baseURL, session->accessToken));
    LocalToolRequests::checkStatus(response.status);
    const std::optional<JSONValue> usage = JSONValue::parse(response.body);
    if (!usage || !usage->asObject())
        throw LocalToolUsageError(E::invalidResponse);

    const std::optional<QString> planType = co_await currentPlanType(context, session->accessToken);
    co_return AccountUsageResult::authenticated(snapshots(*usage, planType, context.clock->now()));
}

QCoro::Task<std::optional<QString>> CursorUsageProvider::currentPlanType(Context context,
                                                                         QString accessToken) {
    State& state = *context.state;
    if (state.membershipRateLimitedUntil && context.clock->now() < *state.membershipRateLimitedUntil)
        co_return std::nullopt;
    const quint64 generation = state.generation;

    std::optional<HTTPResponse> response;
    try {
        response = co_await context.http->send(membershipRequest(context.baseURL, accessToken));
    } catch (...) {
        // The plan is a detail: the usage rows stand without it.
        co_return std::nullopt;
    }
    if (state.generation == generation) {
        if (response->status == 429)
            state.membershipRateLimitedUntil = context.clock->now() + membershipPause;
        else
            state.membershipRateLimitedUntil.reset();
    }
    if (response->status < 200 || response->status > 299)
        co_return std::nullopt;
    const std::optional<JSONValue> profile = JSONValue::parse(response->body);
    if (!profile || !profile->asObject())
        co_return std::nullopt;
    const JSONValue* membership = profile->member(QStringLiteral("membershipType"));
    const QString* text = membership ? membership->asString() : nullptr;
    if (!text)
        co_return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    co_return trimmed;
}

QList<QuotaSnapshot> CursorUsageProvider::snapshots(const JSONValue& usage,
                                                    const std::optional<QString>& planType,
                                                    const QDateTime& updatedAt) {
    const JSONValue* planUsage = usage.member(QStringLiteral("planUsage"));
    if (!planUsage || !planUsage->asObject())
        return {};
    const auto start = LocalToolDates::parseFlexible(usage.member(QStringLiteral("billingCycleStart")));
    const auto end = LocalToolDates::parseFlexible(usage.member(QStringLiteral("billingCycleEnd")));
    const int window = LocalToolDates::windowMinutes(start, end).value_or(defaultWindowMinutes);
    std::optional<double> resetsAt;
    if (end)
        resetsAt = double(end->toMSecsSinceEpoch()) / 1000.0;

    QList<RateLimitBucket> buckets;
    const auto add = [&](const char* id, const char* name, double used) {
        RateLimitBucket bucket;
        bucket.limitID = QString::fromLatin1(id);
        bucket.limitName = QString::fromLatin1(name);
        bucket.usedPercent = used; // clamped by QuotaSnapshot::make
        bucket.windowDurationMinutes = window;
        bucket.resetsAt = resetsAt;
        bucket.planType = planType;
        buckets.append(bucket);
    };
    if (const auto autoUsed = numberMember(*planUsage, "autoPercentUsed"))
        add("cursor", "Cursor models", *autoUsed);
    if (const auto apiUsed = numberMember(*planUsage, "apiPercentUsed"))
        add("cursor_other", "Other models", *apiUsed);
    if (buckets.isEmpty()) {
        std::optional<double> used = numberMember(*planUsage, "totalPercentUsed");
        const auto limit = numberMember(*planUsage, "limit");
        if (!used && limit && *limit > 0) {
            if (const auto spent = numberMember(*planUsage, "used"))
                used = *spent / *limit * 100;
            else if (const auto remaining = numberMember(*planUsage, "remaining"))
                used = (*limit - *remaining) / *limit * 100;
        }
        if (used)
            add("cursor", "Included usage", *used);
    }

    QList<QuotaSnapshot> result;
    for (const RateLimitBucket& bucket : buckets) {
        QuotaSnapshot snapshot = QuotaSnapshot::make(bucket, updatedAt);
        snapshot.toolID = AIToolID::cursor();
        result.append(snapshot);
    }
    return result;
}

std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> CursorUsageProvider::updates() {
    auto channel = AsyncChannel<QList<QuotaSnapshot>>::create();
    channel->close();
    return channel;
}

QCoro::Task<void> CursorUsageProvider::stop() {
    m_context.state->membershipRateLimitedUntil.reset();
    ++m_context.state->generation;
    co_return;
}

} // namespace tallix
