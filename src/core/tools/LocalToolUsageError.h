#pragma once
// The failures of the local-tool usage sources (Claude, Cursor, Grok Build) and of
// their HTTP client. The pacing of those sources is decided by these cases.
#include "core/async/AppError.h"

#include <QString>
#include <cstdint>

namespace tallix {

class LocalToolUsageError : public AppError {
  public:
    enum class Case {
        http,
        keychain,
        notInstalled,
        notSignedIn,
        credentialExpired,
        missingScope,
        rateLimited,
        invalidResponse,
        keychainAccessDenied,
        timedOut,
    };

    explicit LocalToolUsageError(Case c) : m_case(c) {}
    static LocalToolUsageError http(int status) { return LocalToolUsageError(Case::http, status); }
    static LocalToolUsageError keychain(std::int32_t status) {
        return LocalToolUsageError(Case::keychain, status);
    }

    Case errorCase() const { return m_case; }
    // The HTTP or key-chain status; 0 for the cases without one.
    int status() const { return m_status; }

    QString message() const override;

    bool operator==(const LocalToolUsageError& other) const {
        return m_case == other.m_case && m_status == other.m_status;
    }

  private:
    LocalToolUsageError(Case c, int status) : m_case(c), m_status(status) {}

    Case m_case;
    int m_status = 0;
};

} // namespace tallix
