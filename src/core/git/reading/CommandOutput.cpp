#include "core/git/reading/CommandOutput.h"

namespace tallix {

CommandOutput CommandOutput::refused(const QString& reason) {
    CommandOutput output;
    output.status = 1;
    output.standardError = reason.toUtf8();
    output.refusal = reason;
    return output;
}

QString CommandOutput::text() const {
    return QString::fromUtf8(standardOutput);
}

QString CommandOutput::errorText() const {
    return QString::fromUtf8(standardError).trimmed();
}

} // namespace tallix
