#pragma once
// The Cursor usage limits: the editor's sign-in from its state database, then the usage of
// the current billing period and the membership type from Cursor's web API.
#include "core/async/Clock.h"
#include "core/cursor/CursorSessionSource.h"
#include "core/domain/CodexUsageProviding.h"
#include "core/domain/UsageHTTPClient.h"
#include "core/json/JSONValue.h"

#include <QPointer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace tallix {

class LocalToolStatusRegistry;

class CursorUsageProvider final : public CodexUsageProviding {
  public:
    static constexpr std::chrono::seconds membershipPause{600};
    static constexpr std::chrono::seconds requestTimeout{60};
    // Used when the billing period cannot be worked out: 30 days.
    static constexpr int defaultWindowMinutes = 43'200;

    // https://api2.cursor.sh
    static QUrl defaultBaseURL();
    static constexpr char usagePath[] = "/aiserver.v1.DashboardService/GetCurrentPeriodUsage";
    static constexpr char membershipPath[] = "/auth/full_stripe_profile";

    // Tests and the developer command point baseURL at another server; the token is only
    // ever sent where TokenDestination accepts.
    CursorUsageProvider(std::shared_ptr<const CursorSessionSource> session,
                        std::shared_ptr<UsageHTTPClient> http, LocalToolStatusRegistry* statusRegistry,
                        std::shared_ptr<Clock> clock = Clock::live(), QUrl baseURL = defaultBaseURL());

    // Reports `connected` or `signedOut` into the registry, or the status of the error thrown.
    QCoro::Task<AccountUsageResult> refresh() override;
    // Already closed: this provider never pushes.
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override;
    // Ends the membership pause.
    QCoro::Task<void> stop() override;

    // The usage answer as rows: "Cursor models" and "Other models", or one "Included usage".
    static QList<QuotaSnapshot> snapshots(const JSONValue& usage, const std::optional<QString>& planType,
                                          const QDateTime& updatedAt);
    static HTTPRequest usageRequest(const QUrl& baseURL, const QString& accessToken);
    static HTTPRequest membershipRequest(const QUrl& baseURL, const QString& accessToken);
    // "Tallix/<version> (Linux)"
    static QByteArray userAgent();

  private:
    // Shared with running refreshes, which never touch the provider itself.
    struct State {
        std::optional<QDateTime> membershipRateLimitedUntil;
        // Bumped by stop(): a lookup started before it leaves the pause alone.
        quint64 generation = 0;
    };
    struct Context {
        std::shared_ptr<const CursorSessionSource> session;
        std::shared_ptr<UsageHTTPClient> http;
        std::shared_ptr<Clock> clock;
        QUrl baseURL;
        std::shared_ptr<State> state;
    };

    static QCoro::Task<AccountUsageResult> performRefresh(Context context);
    static QCoro::Task<std::optional<QString>> currentPlanType(Context context, QString accessToken);

    Context m_context;
    QPointer<LocalToolStatusRegistry> m_statusRegistry;
};

} // namespace tallix
