#pragma once
// The answer of one provider refresh: signed in with its limits (possibly none), or signed
// out. A failed reading is a thrown error, never a result.
#include "core/domain/QuotaSnapshot.h"

#include <QList>

namespace tallix {

class AccountUsageResult {
  public:
    enum class Kind { authenticated, signedOut };

    // Signed out; exists because awaiting helpers need a default value.
    AccountUsageResult() = default;

    static AccountUsageResult authenticated(QList<QuotaSnapshot> snapshots) {
        return AccountUsageResult(Kind::authenticated, std::move(snapshots));
    }
    static AccountUsageResult signedOut() { return AccountUsageResult(Kind::signedOut, {}); }

    Kind kind() const { return m_kind; }
    bool isAuthenticated() const { return m_kind == Kind::authenticated; }
    bool isSignedOut() const { return m_kind == Kind::signedOut; }
    // Empty when signed out.
    const QList<QuotaSnapshot>& snapshots() const { return m_snapshots; }

    friend bool operator==(const AccountUsageResult&, const AccountUsageResult&) = default;

  private:
    AccountUsageResult(Kind kind, QList<QuotaSnapshot> snapshots)
        : m_kind(kind), m_snapshots(std::move(snapshots)) {}

    Kind m_kind = Kind::signedOut;
    QList<QuotaSnapshot> m_snapshots;
};

} // namespace tallix
