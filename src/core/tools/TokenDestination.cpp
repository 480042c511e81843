#include "core/tools/TokenDestination.h"

#include <QHostAddress>

namespace tallix::TokenDestination {

bool accepts(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QStringLiteral("https"))
        return true;
    if (url.scheme() != QStringLiteral("http"))
        return false;
    // A literal address only: a name could resolve anywhere.
    const QHostAddress address(url.host());
    return address == QHostAddress(QHostAddress::LocalHost) ||
           address == QHostAddress(QHostAddress::LocalHostIPv6);
}

} // namespace tallix::TokenDestination
