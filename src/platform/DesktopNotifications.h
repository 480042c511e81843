#pragma once
// Client of the desktop's notification server (org.freedesktop.Notifications on
// the session bus). Posts notifications with the actions of their category and
// reports clicks on them. Without a server on the bus a post is dropped quietly.
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>

#include <qcoro/qcorotask.h>

namespace tallix {

struct DesktopNotificationAction {
    QString identifier;
    QString title;
};

struct DesktopNotificationCategory {
    QString identifier;
    QList<DesktopNotificationAction> actions;
};

struct DesktopNotificationRequest {
    // Posting again under the same identifier replaces the earlier notification.
    QString identifier;
    QString title;
    QString body;
    QString categoryIdentifier;
    QString threadIdentifier;
    QVariantMap userInfo;
};

class DesktopNotifications : public QObject {
    Q_OBJECT
  public:
    // The action a click on the notification's body reports.
    static inline const QString defaultActionIdentifier = QStringLiteral("default");
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);

    void setCategories(QList<DesktopNotificationCategory> categories);

    // Whether posting can be tried at all (a session bus is there).
    bool canPost() const;

    // True when the server took the notification; false when it was dropped
    // (no bus, no server, an error or no answer within the time-out).
    QCoro::Task<bool> post(DesktopNotificationRequest request,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

  signals:
    // A notification of ours was clicked: its category and the action's identifier
    // (defaultActionIdentifier for the body).
    void activated(const QString& categoryIdentifier, const QString& actionIdentifier);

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
    void remember(uint id, const QString& identifier, const QString& categoryIdentifier);

    QDBusConnection m_bus;
    QList<DesktopNotificationCategory> m_categories;
    QList<Posted> m_posted; // oldest first, bounded
};

} // namespace tallix
