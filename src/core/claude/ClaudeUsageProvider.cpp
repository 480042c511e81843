#include "core/claude/ClaudeUsageProvider.h"

#include "core/async/AsyncChannel.h"
#include "core/async/RunOnPool.h"
#include "core/claude/ClaudeDesktopUsageCache.h"
#include "core/claude/ClaudeSampleAge.h"
#include "core/claude/ClaudeUsageDecoding.h"
#include "core/tools/LocalToolStatusRegistry.h"

namespace tallix {

ClaudeUsageProvider::ClaudeUsageProvider(LocalToolStatusRegistry* statusRegistry,
                                         std::shared_ptr<const ClaudeAppUsageSource> claudeApp,
                                         ClaudeAppUsageSource::Now now)
    : m_statusRegistry(statusRegistry), m_claudeApp(std::move(claudeApp)), m_now(std::move(now)) {
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTimeUtc(); };
}

std::optional<ClaudeUsageProvider::Attempt>
ClaudeUsageProvider::claudeAppResult(const std::optional<ClaudeAppUsageSample>& sample,
                                     bool requireCachedUsage, const QDateTime& now) {
    // A sample dated in the future or more than 30 minutes old is never shown.
    if (!sample || !ClaudeSampleAge::isFresh(sample->recordedAt, now))
        return std::nullopt;
    if (!requireCachedUsage) {
        auto rows = ClaudeUsageDecoding::snapshotsFromClaudeApp(sample->sessionPercent, sample->weeklyPercent,
                                                                std::nullopt, sample->recordedAt);
        if (rows.isEmpty())
            return std::nullopt;
        return Attempt{AccountUsageResult::authenticated(std::move(rows)),
                       LocalToolStatus::Case::connectedThroughClaudeApp};
    }
    const auto& cached = sample->cachedUsage;
    if (!cached || !ClaudeSampleAge::isFresh(cached->recordedAt, now))
        return std::nullopt;
    const auto payload = ClaudeDesktopUsageCache::validatedPayload(cached->payload, now);
    if (!payload)
        return std::nullopt;
    auto rows = ClaudeUsageDecoding::snapshots(*payload, std::nullopt, cached->recordedAt);
    if (rows.isEmpty())
        return std::nullopt;
    return Attempt{AccountUsageResult::authenticated(std::move(rows)),
                   sample->origin == ClaudeAppUsageSample::Origin::bridge
                       ? LocalToolStatus::Case::connectedThroughClaudeBridge
                       : LocalToolStatus::Case::connectedThroughClaudeAppCache};
}

QCoro::Task<std::optional<AccountUsageResult>>
ClaudeUsageProvider::localReading(std::shared_ptr<const ClaudeAppUsageSource> source,
                                  ClaudeAppUsageSource::Now now, QPointer<LocalToolStatusRegistry> registry) {
    const auto report = [&](const LocalToolStatus& status) {
        if (registry)
            registry->report(status, AIToolID::claude());
    };
    for (const bool requireCachedUsage : {true, false}) {
        const QDateTime t = now();
        std::optional<ClaudeAppUsageSample> sample;
        try {
            sample = co_await runOnPool([source] { return source->latestSample(); });
        } catch (...) {
            // A source that fails (out of memory) reads as no sample: nothing reaches the caller.
        }
        if (auto attempt = claudeAppResult(sample, requireCachedUsage, t)) {
            report(attempt->status);
            co_return std::move(attempt->result);
        }
    }
    report(LocalToolStatus::Case::waitingForClaudeUsage);
    co_return AccountUsageResult::authenticated({});
}

QCoro::Task<std::optional<AccountUsageResult>> ClaudeUsageProvider::refreshLocalUsage() {
    // Everything the reading needs is copied: the provider may go while it waits on the pool.
    return localReading(m_claudeApp, m_now, m_statusRegistry);
}

QCoro::Task<AccountUsageResult> ClaudeUsageProvider::refresh() {
    auto result = co_await localReading(m_claudeApp, m_now, m_statusRegistry);
    co_return result.value_or(AccountUsageResult::authenticated({}));
}

std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> ClaudeUsageProvider::updates() {
    auto channel = AsyncChannel<QList<QuotaSnapshot>>::create();
    channel->close();
    return channel;
}

QCoro::Task<void> ClaudeUsageProvider::stop() {
    co_return;
}

} // namespace tallix
