#pragma once
// Client of the desktop's notification server (org.freedesktop.Notifications on
// the session bus). Posts notifications with the actions of their category and
// reports clicks on them. Without a server on the bus a post is dropped quietly.
#include "core/system/DesktopNotificationPosting.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tallix {

class DesktopNotifications : public DesktopNotificationPosting {
    Q_OBJECT
  public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);

    void setCategories(QList<DesktopNotificationCategory> categories) override;

    // Whether posting can be tried at all (a session bus is there).
    bool canPost() const override;

    // True when the server took the notification; false when it was dropped
    // (no bus, no server, an error or no answer within the time-out).
    QCoro::Task<bool> post(DesktopNotificationRequest request,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) override;

  private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

  private:
    struct Posted {
        uint id;
        QString identifier;
        QString categoryIdentifier;
    };

    QStringList actionsFor(const QString& categoryIdentifier) const;
    // The server's capabilities, asked once; nothing while it has not answered.
    QCoro::Task<std::optional<QStringList>> capabilities(std::chrono::milliseconds timeout);
    void remember(uint id, const QString& identifier, const QString& categoryIdentifier);

    QDBusConnection m_bus;
    QList<DesktopNotificationCategory> m_categories;
    QList<Posted> m_posted; // oldest first, bounded
    std::optional<QStringList> m_capabilities;
};

} // namespace tallix
