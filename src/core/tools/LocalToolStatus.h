#pragma once
// A local tool's connection status as the settings page shows it. The texts for
// each case come from LocalToolGuidance.
#include <QString>
#include <exception>

namespace tallix {

class LocalToolStatus {
  public:
    enum class Case {
        failed,
        unknown,
        apiKeyOnly,
        connected,
        connectedThroughClaudeApp,
        connectedThroughClaudeAppCache,
        connectedThroughClaudeBridge,
        waitingForClaudeUsage,
        notInstalled,
        signedOut,
        credentialExpired,
        apiKeyHelperSignInExpired,
        missingScope,
        rateLimited,
        keychainAccessDenied,
    };

    LocalToolStatus() = default;
    // Implicit, so a plain case reads as a status.
    LocalToolStatus(Case c) : m_case(c) {}
    static LocalToolStatus failed(QString text) { return LocalToolStatus(Case::failed, std::move(text)); }

    // The status a failed reading leaves: the error's own case where it has one,
    // otherwise `failed` with the error's text.
    static LocalToolStatus fromError(const std::exception& error);
    static LocalToolStatus fromError(const std::exception_ptr& error);

    Case statusCase() const { return m_case; }
    // The error text carried by `failed`; empty for every other case.
    const QString& failureText() const { return m_text; }

    bool operator==(const LocalToolStatus& other) const {
        return m_case == other.m_case && m_text == other.m_text;
    }

  private:
    LocalToolStatus(Case c, QString text) : m_case(c), m_text(std::move(text)) {}

    Case m_case = Case::unknown;
    QString m_text;
};

} // namespace tallix
