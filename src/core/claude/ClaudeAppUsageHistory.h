#pragma once
// The Claude app's own usage history ("plan-usage-history.json" in its folder): the
// newest sample of the newest entry's organization, with the app's cached usage
// response for that organization attached when it agrees, or taking its place when newer.
#include "core/claude/ClaudeAppUsageSource.h"
#include "core/claude/ClaudeDesktopCachedUsage.h"
#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QString>

#include <utility>

namespace tallix {

class ClaudeAppUsageHistory final : public ClaudeAppUsageSource {
  public:
    using ReadCachedUsage = std::function<std::optional<ClaudeDesktopCachedUsage>(
        const QString& organizationID, const QDateTime& now)>;

    static constexpr qint64 fileLimit = 4194304;

    // `claudeAppDirectory` is the Claude app's folder (~/.config/Claude). Without a
    // reader of cached usage, a ClaudeDesktopUsageCache over its "Cache/Cache_Data" is
    // asked; without `now`, the system clock.
    explicit ClaudeAppUsageHistory(const QString& claudeAppDirectory, ReadCachedUsage readCachedUsage = {},
                                   Now now = {});

    const QString& fileURL() const { return m_fileURL; }

    std::optional<ClaudeAppUsageSample> latestSample() const override;

    // The history file's bytes: read-only, no link, a regular file of at most 4 MiB.
    static std::optional<QByteArray> readFile(const QString& path);
    // The newest usable sample of a history file (no cached usage), or nothing.
    static std::optional<ClaudeAppUsageSample> latestSample(const QByteArray& bytes);
    // The organization of the newest entry that names one, with that entry's time.
    static std::optional<std::pair<QString, QDateTime>> latestOrganization(const QByteArray& bytes);
    // The session and weekly percentages a usage response holds ("limits" first, else
    // the "five_hour" and "seven_day" windows), unclamped.
    static std::pair<std::optional<double>, std::optional<double>> percentages(const JSONValue& payload);

  private:
    QString m_fileURL;
    ReadCachedUsage m_readCachedUsage;
    Now m_now;
};

} // namespace tallix
