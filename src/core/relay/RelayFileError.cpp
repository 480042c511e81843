#include "core/relay/RelayFileError.h"

#include <cstring>

namespace tallix {

RelayFileError::RelayFileError(QString action, int error)
    : m_action(std::move(action)), m_error(error), m_reason(QString::fromLocal8Bit(std::strerror(error))) {}

RelayFileError::RelayFileError(QString action, QString reason)
    : m_action(std::move(action)), m_reason(std::move(reason)) {}

QString RelayFileError::message() const {
    return QStringLiteral("The connection key could not be %1: %2.").arg(m_action, m_reason);
}

} // namespace tallix
