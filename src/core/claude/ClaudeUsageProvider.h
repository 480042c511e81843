#pragma once
// The usage of the tool "claude" (the Claude app and Claude Code), read from files on this
// computer only: the newest Claude app usage sample, shown as every row of its usage
// response when one is attached and current, else as one "All models" row from its own
// percentages. Each reading reports a status for "claude"; nothing is kept between readings
// and no error reaches the caller.
#include "core/claude/ClaudeAppUsageSource.h"
#include "core/domain/LocalUsageProviding.h"
#include "core/tools/LocalToolStatus.h"

#include <QPointer>

#include <memory>

namespace tallix {

class LocalToolStatusRegistry;

class ClaudeUsageProvider final : public LocalUsageProviding {
  public:
    // One attempt's answer: the result and the status to report with it.
    struct Attempt {
        AccountUsageResult result;
        LocalToolStatus status;
        friend bool operator==(const Attempt&, const Attempt&) = default;
    };

    // `statusRegistry` may be null: the results stay the same and nothing is reported.
    ClaudeUsageProvider(LocalToolStatusRegistry* statusRegistry,
                        std::shared_ptr<const ClaudeAppUsageSource> claudeApp,
                        ClaudeAppUsageSource::Now now = {});

    // The local reading; authenticated with no rows while there is nothing to show.
    QCoro::Task<AccountUsageResult> refresh() override;
    // Attempt A (the attached usage response), then B (the sample's percentages), else
    // waiting. Each attempt reads the source afresh, on the pool; the status is reported
    // on the calling (main) thread before the result returns.
    QCoro::Task<std::optional<AccountUsageResult>> refreshLocalUsage() override;
    // Claude never pushes: the channel comes back closed.
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override;
    QCoro::Task<void> stop() override;

    // One attempt over a sample read at `now`: with `requireCachedUsage`, the attached
    // response must be current and give rows; without, the sample's percentages must.
    static std::optional<Attempt> claudeAppResult(const std::optional<ClaudeAppUsageSample>& sample,
                                                  bool requireCachedUsage, const QDateTime& now);

  private:
    static QCoro::Task<std::optional<AccountUsageResult>>
    localReading(std::shared_ptr<const ClaudeAppUsageSource> source, ClaudeAppUsageSource::Now now,
                 QPointer<LocalToolStatusRegistry> registry);

    QPointer<LocalToolStatusRegistry> m_statusRegistry;
    std::shared_ptr<const ClaudeAppUsageSource> m_claudeApp;
    ClaudeAppUsageSource::Now m_now;
};

} // namespace tallix
