#include "core/files/SystemError.h"

#include <cstring>

namespace tallix::SystemError {

QString text(int error) {
    char buffer[256];
    // The GNU form: gives either the buffer or a text of its own.
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

} // namespace tallix::SystemError
