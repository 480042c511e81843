#pragma once
// Claude usage that another program observed and left in our own "claude-usage" folder:
// "response.json" (the usage response, at most 256 KiB) and, optionally, "status.json"
// (its latest check, at most 4 KiB). A sample counts only while it is fresh, the status
// does not withdraw it, and the Claude app has not since been seen with another
// organization. Files count only when they are regular files of the user running Tallix.
#include "core/claude/ClaudeAppUsageSource.h"

#include <QByteArray>
#include <QString>

namespace tallix {

class ClaudeUsageBridgeSource final : public ClaudeAppUsageSource {
  public:
    // Reads one bridge file with a byte limit.
    using ReadFile = std::function<std::optional<QByteArray>(const QString& path, qint64 limit)>;

    static constexpr qint64 responseLimit = 262144;
    static constexpr qint64 statusLimit = 4096;

    // `directory` is the bridge folder; `historyURL` the Claude app's usage history file.
    ClaudeUsageBridgeSource(QString directory, QString historyURL, Now now = {}, ReadFile read = {});

    std::optional<ClaudeAppUsageSample> latestSample() const override;

    // The sample one response.json gives at `now`, or nothing.
    static std::optional<ClaudeAppUsageSample> sample(const QByteArray& data, const QDateTime& now);
    // A regular file of the current user, at most `limit` bytes, no link; never blocks.
    static std::optional<QByteArray> read(const QString& path, qint64 limit);

  private:
    QString m_directory;
    QString m_historyURL;
    Now m_now;
    ReadFile m_read;
};

} // namespace tallix
