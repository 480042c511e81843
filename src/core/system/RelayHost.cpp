#include "core/system/RelayHost.h"

namespace tallix::RelayHost {

QUrl origin() {
    return QUrl(QStringLiteral(TALLIX_RELAY_HOST), QUrl::StrictMode);
}

QUrl apiBaseURL() {
    QUrl url = origin();
    url.setPath(QStringLiteral("/project/tallix/api/v1/"));
    return url;
}

} // namespace tallix::RelayHost
