#pragma once
// What the quota views show.
#include "core/domain/QuotaSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace tallix {

class UsageState {
  public:
    enum class Kind {
        unavailable, // no reading can be shown; message() says what to do
        current,     // the latest refresh or push succeeded with snapshots()
        stale,       // the latest refresh failed; snapshots() are the last good ones
        connecting,  // no refresh has finished yet
        signedOut,   // the provider reports no signed-in account
        empty,       // a refresh or push succeeded with no snapshots at all
    };

    // Shown when a refresh fails and there is nothing earlier to show.
    static QString signInMessage() {
        return QStringLiteral("Sign in to Codex, Claude Code, Cursor, or Grok Build");
    }

    static UsageState unavailable(QString message) {
        return UsageState(Kind::unavailable, std::move(message), {}, {});
    }
    static UsageState current(QList<QuotaSnapshot> snapshots) {
        return UsageState(Kind::current, {}, std::move(snapshots), {});
    }
    // since: the time of the failed refresh.
    static UsageState stale(QList<QuotaSnapshot> snapshots, QDateTime since) {
        return UsageState(Kind::stale, {}, std::move(snapshots), std::move(since));
    }
    static UsageState connecting() { return UsageState(Kind::connecting, {}, {}, {}); }
    static UsageState signedOut() { return UsageState(Kind::signedOut, {}, {}, {}); }
    static UsageState empty() { return UsageState(Kind::empty, {}, {}, {}); }

    Kind kind() const { return m_kind; }
    // Empty unless unavailable.
    const QString& message() const { return m_message; }
    // Empty unless current or stale.
    const QList<QuotaSnapshot>& snapshots() const { return m_snapshots; }
    // Set only when stale.
    const std::optional<QDateTime>& since() const { return m_since; }

    friend bool operator==(const UsageState&, const UsageState&) = default;

  private:
    UsageState(Kind kind, QString message, QList<QuotaSnapshot> snapshots, std::optional<QDateTime> since)
        : m_kind(kind), m_message(std::move(message)), m_snapshots(std::move(snapshots)),
          m_since(std::move(since)) {}

    Kind m_kind;
    QString m_message;
    QList<QuotaSnapshot> m_snapshots;
    std::optional<QDateTime> m_since;
};

} // namespace tallix
