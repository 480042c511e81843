#include "core/relay/RelayFileError.h"

#include <cstring>

namespace tallix {

RelayFileError::RelayFileError(QString action, int error) : m_action(std::move(action)), m_error(error) {}

QString RelayFileError::message() const {
    return QStringLiteral("The connection key could not be %1: %2.")
        .arg(m_action, QString::fromLocal8Bit(std::strerror(m_error)));
}

} // namespace tallix
