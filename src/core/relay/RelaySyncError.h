#pragma once
// The relay's own errors: what its replies and our token file can say went wrong.
#include "core/async/AppError.h"

#include <QString>

namespace tallix {

class RelaySyncError final : public AppError {
  public:
    enum class Kind {
        missingCredential, // no token file: the channel cannot be used
        requestFailed,     // a request that could not be built or used (bad token, bad id, huge reply)
        channelMissing,    // the relay says the stored channel no longer exists
        server,            // any other refusal, with the relay's cleaned message or the fallback
    };

    static RelaySyncError missingCredential() { return RelaySyncError(Kind::missingCredential, {}); }
    static RelaySyncError requestFailed() { return RelaySyncError(Kind::requestFailed, {}); }
    static RelaySyncError channelMissing() { return RelaySyncError(Kind::channelMissing, {}); }
    static RelaySyncError server(QString message) { return RelaySyncError(Kind::server, std::move(message)); }

    // "The sync service is unavailable. Try again later."
    static QString fallbackMessage();

    Kind kind() const { return m_kind; }
    QString message() const override;

    friend bool operator==(const RelaySyncError& a, const RelaySyncError& b) {
        return a.m_kind == b.m_kind && a.m_serverMessage == b.m_serverMessage;
    }

  private:
    RelaySyncError(Kind kind, QString serverMessage)
        : m_kind(kind), m_serverMessage(std::move(serverMessage)) {}

    Kind m_kind;
    QString m_serverMessage;
};

} // namespace tallix
