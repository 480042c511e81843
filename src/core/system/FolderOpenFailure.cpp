#include "core/system/FolderOpenFailure.h"

namespace tallix {

QString FolderOpenFailure::message() const {
    const QString what =
        kind == Kind::noTerminal ? QStringLiteral("a terminal") : QStringLiteral("a file manager");
    return QStringLiteral("Tallix couldn't open ") + what + QStringLiteral(". The folder is ") + folder +
           u'.';
}

} // namespace tallix
