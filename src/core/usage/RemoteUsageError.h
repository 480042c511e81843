#pragma once
// The error of remote sources. `noSources` also tells the composite provider that the paired
// tools are gone, so their kept snapshots are dropped.
#include "core/async/AppError.h"

#include <QHashFunctions>

#include <QString>

namespace tallix {

class RemoteUsageError final : public AppError {
  public:
    enum class Kind { noSources, invalidResponse, requestTimedOut };

    explicit RemoteUsageError(Kind kind) : m_kind(kind) {}

    static RemoteUsageError noSources() { return RemoteUsageError(Kind::noSources); }
    static RemoteUsageError invalidResponse() { return RemoteUsageError(Kind::invalidResponse); }
    static RemoteUsageError requestTimedOut() { return RemoteUsageError(Kind::requestTimedOut); }

    Kind kind() const { return m_kind; }
    QString message() const override;

    friend bool operator==(const RemoteUsageError& a, const RemoteUsageError& b) {
        return a.m_kind == b.m_kind;
    }

  private:
    Kind m_kind;
};

inline size_t qHash(const RemoteUsageError& error, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(error.kind()), seed);
}

} // namespace tallix
