#pragma once
// A relay request that got no complete HTTP answer. Its text is the network layer's own
// description, as the user would see it from any other program.
#include "core/async/AppError.h"

#include <QString>

namespace tallix {

class RelayTransportError final : public AppError {
  public:
    enum class Kind {
        cancelled, // we ended it ourselves (a rescheduled upload, a cancelled fetch)
        timedOut,
        failed, // no connection, a broken transfer, a TLS failure
    };

    static RelayTransportError cancelled() { return RelayTransportError(Kind::cancelled, {}); }
    static RelayTransportError timedOut() { return RelayTransportError(Kind::timedOut, {}); }
    static RelayTransportError failed(QString description) {
        return RelayTransportError(Kind::failed, std::move(description));
    }

    Kind kind() const { return m_kind; }
    QString message() const override;

  private:
    RelayTransportError(Kind kind, QString description)
        : m_kind(kind), m_description(std::move(description)) {}

    Kind m_kind;
    QString m_description;
};

} // namespace tallix
