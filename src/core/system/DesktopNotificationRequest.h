#pragma once

#include <QString>
#include <QVariantMap>

namespace tallix {

struct DesktopNotificationRequest {
    // Posting again under the same identifier replaces the earlier notification.
    QString identifier;
    QString title;
    QString body;
    QString categoryIdentifier;
    QString threadIdentifier;
    QVariantMap userInfo;
    // Plays the desktop's default notification sound, where the server can.
    bool playsDefaultSound = false;
};

} // namespace tallix
