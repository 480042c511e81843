#include "core/tools/TallixUserAgent.h"

#include <QCoreApplication>

namespace tallix::TallixUserAgent {

QString shortVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("dev") : version;
}

} // namespace tallix::TallixUserAgent
