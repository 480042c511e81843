#pragma once
// The Grok Build usage limits: the saved sign-ins from auth.json, tried in order, then
// the credits configuration, the task usage when the credits give no limit, and the active
// subscription's plan from Grok's web API. An expired sign-in is renewed by running Grok's
// own program, at most once per renewal interval.
#include "core/async/Clock.h"
#include "core/domain/CodexUsageProviding.h"
#include "core/domain/RateLimitBucket.h"
#include "core/domain/UsageHTTPClient.h"
#include "core/grok/GrokCredentialSource.h"
#include "core/grok/GrokCreditsConfig.h"
#include "core/json/JSONValue.h"

#include <QPointer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tallix {

class LocalToolStatusRegistry;

class GrokUsageProvider final : public CodexUsageProviding {
  public:
    using CreditsMetric = GrokCreditsConfig::CreditsMetric;
    // Renews the saved sign-in; true when the renewal ran to its end.
    using RefreshSignIn = std::function<QCoro::Task<bool>()>;

    static constexpr std::chrono::seconds defaultSignInRefreshInterval{600};
    static constexpr std::chrono::seconds renewalTimeout{30};
    static constexpr std::chrono::seconds requestTimeout{60};
    static constexpr char creditsConfigPath[] = "/grok_api_v2.GrokBuildBilling/GetGrokCreditsConfig";
    static constexpr char taskUsagePath[] = "/rest/tasks/usage";
    static constexpr char subscriptionsPath[] = "/rest/subscriptions";

    // https://grok.com
    static QUrl defaultBaseURL();
    // Grok's own program with the renewal time-out.
    static RefreshSignIn defaultRefreshSignIn();

    // Tests and the developer command point baseURL at another server; tokens are only ever
    // sent where TokenDestination accepts.
    GrokUsageProvider(std::shared_ptr<const GrokCredentialSource> credentials,
                      std::shared_ptr<UsageHTTPClient> http, LocalToolStatusRegistry* statusRegistry,
                      RefreshSignIn refreshSignIn = defaultRefreshSignIn(),
                      std::chrono::milliseconds signInRefreshInterval = defaultSignInRefreshInterval,
                      std::shared_ptr<Clock> clock = Clock::live(), QUrl baseURL = defaultBaseURL());

    // Reports `connected` or `signedOut` into the registry, or the status of the error thrown.
    QCoro::Task<AccountUsageResult> refresh() override;
    // Already closed: this provider never pushes.
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override;
    QCoro::Task<void> stop() override;

    static HTTPRequest creditsRequest(const QUrl& baseURL, const QString& token);
    static HTTPRequest jsonRequest(const QUrl& url, const QString& token);

    // The task limits wherever they sit in the answer, depth first, members in name order;
    // the first object holding a limit wins it. Values deeper than 31 are not looked at.
    static void collectTaskUsage(const JSONValue& value, QList<RateLimitBucket>& into, int depth = 0);
    // The first active subscription's tier as a name ("SUBSCRIPTION_TIER_TEAM_BASIC" → "Team Basic").
    static std::optional<QString> subscriptionPlan(const JSONValue& value);

  private:
    // Shared with running refreshes, which never touch the provider itself.
    struct State {
        // When the last renewal started; set before it runs, so an overlapping refresh starts none.
        std::optional<QDateTime> lastSignInRefreshAttempt;
    };
    struct Context {
        std::shared_ptr<const GrokCredentialSource> credentials;
        std::shared_ptr<UsageHTTPClient> http;
        RefreshSignIn refreshSignIn;
        std::chrono::milliseconds signInRefreshInterval;
        std::shared_ptr<Clock> clock;
        QUrl baseURL;
        std::shared_ptr<State> state;
    };

    static QCoro::Task<AccountUsageResult> performRefresh(Context context);
    static QCoro::Task<bool> renewSignInIfAllowed(Context context);
    static QCoro::Task<QList<QuotaSnapshot>> fetchUsage(Context context, GrokCredential credential);
    static QCoro::Task<QByteArray> send(Context context, HTTPRequest request);

    Context m_context;
    QPointer<LocalToolStatusRegistry> m_statusRegistry;
};

} // namespace tallix
