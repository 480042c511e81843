#include "core/git/CommandOutput.h"

namespace tallix {

QString CommandOutput::text() const {
    return QString::fromUtf8(standardOutput);
}

QString CommandOutput::errorText() const {
    return QString::fromUtf8(standardError).trimmed();
}

} // namespace tallix
