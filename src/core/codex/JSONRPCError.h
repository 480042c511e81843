#pragma once
// The failures of an app-server connection.
#include "core/async/AppError.h"

#include <QString>
#include <optional>

namespace tallix {

class JSONRPCError : public AppError {
  public:
    enum class Kind {
        server,          // the response carried an "error" object
        disconnected,    // not started, stopped, or the child's output ended
        invalidResponse, // neither "error" nor "result", or an outgoing message that cannot be written
        timedOut,        // no answer within the request time-out
        lineTooLong,     // the child sent a line beyond the transport's bound
    };

    static JSONRPCError server(std::optional<qint64> code, QString message) {
        return JSONRPCError(Kind::server, code, std::move(message));
    }
    static JSONRPCError disconnected() { return JSONRPCError(Kind::disconnected); }
    static JSONRPCError invalidResponse() { return JSONRPCError(Kind::invalidResponse); }
    static JSONRPCError timedOut() { return JSONRPCError(Kind::timedOut); }
    static JSONRPCError lineTooLong() { return JSONRPCError(Kind::lineTooLong); }

    Kind kind() const { return m_kind; }
    // Only for server errors.
    std::optional<qint64> code() const { return m_code; }
    QString serverMessage() const { return m_serverMessage; }

    QString message() const override;

    friend bool operator==(const JSONRPCError& a, const JSONRPCError& b) {
        return a.m_kind == b.m_kind && a.m_code == b.m_code && a.m_serverMessage == b.m_serverMessage;
    }

  private:
    explicit JSONRPCError(Kind kind, std::optional<qint64> code = std::nullopt, QString serverMessage = {})
        : m_kind(kind), m_code(code), m_serverMessage(std::move(serverMessage)) {}

    Kind m_kind;
    std::optional<qint64> m_code;
    QString m_serverMessage;
};

} // namespace tallix
