#include "core/system/LinkOpenFailure.h"

namespace tallix {

QString LinkOpenFailure::message() const {
    const QString scheme = address.scheme();
    const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http");
    const QString what = web ? QStringLiteral("a web browser") : QStringLiteral("the app for this link");
    return QStringLiteral("Tallix couldn't open ") + what + QStringLiteral(". The address is ") +
           address.toDisplayString() + u'.';
}

} // namespace tallix
