#include "platform/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>

#include <qcoro/qcorodbuspendingcall.h>

namespace tallix {

namespace {
// Servers close notifications on their own; the ones they never report closed
// must not pile up.
constexpr qsizetype maxRemembered = 100;
} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : DesktopNotificationPosting(parent), m_bus(std::move(bus)) {
    if (!m_bus.isConnected())
        return;
    // Naming the service makes the bus deliver these only from the server that owns
    // the name, not from any client that emits a look-alike signal.
    m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifications::setCategories(QList<DesktopNotificationCategory> categories) {
    m_categories = std::move(categories);
}

bool DesktopNotifications::canPost() const {
    return m_bus.isConnected();
}

QStringList DesktopNotifications::actionsFor(const QString& categoryIdentifier) const {
    // The default action makes a click on the body come back as ActionInvoked.
    QStringList actions{defaultActionIdentifier, QString()};
    for (const auto& category : m_categories) {
        if (category.identifier != categoryIdentifier)
            continue;
        for (const auto& action : category.actions)
            actions << action.identifier << action.title;
    }
    return actions;
}

QCoro::Task<bool> DesktopNotifications::post(DesktopNotificationRequest request,
                                             std::chrono::milliseconds timeout) {
    if (!m_bus.isConnected())
        co_return false;

    uint replacesId = 0;
    for (const auto& posted : std::as_const(m_posted)) {
        if (posted.identifier == request.identifier)
            replacesId = posted.id;
    }

    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    call << QStringLiteral("Tallix") << replacesId << QString() << request.title << request.body
         << actionsFor(request.categoryIdentifier) << QVariantMap() << int(-1);

    QPointer<DesktopNotifications> self(this);
    const QDBusPendingCall pending = m_bus.asyncCall(call, int(timeout.count()));
    const QDBusMessage reply = co_await pending;
    if (!self)
        co_return false;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    bool ok = false;
    const uint id = reply.arguments().constFirst().toUInt(&ok);
    if (!ok || id == 0)
        co_return false;
    remember(id, request.identifier, request.categoryIdentifier);
    co_return true;
}

void DesktopNotifications::remember(uint id, const QString& identifier, const QString& categoryIdentifier) {
    m_posted.removeIf([&](const Posted& p) { return p.id == id || p.identifier == identifier; });
    m_posted.append(Posted{id, identifier, categoryIdentifier});
    while (m_posted.size() > maxRemembered)
        m_posted.removeFirst();
}

void DesktopNotifications::onActionInvoked(uint id, const QString& actionKey) {
    // The server broadcasts every application's clicks; only our own ids count.
    for (const auto& posted : std::as_const(m_posted)) {
        if (posted.id == id) {
            const QString category = posted.categoryIdentifier;
            emit activated(category, actionKey);
            return;
        }
    }
}

void DesktopNotifications::onNotificationClosed(uint id, uint /*reason*/) {
    m_posted.removeIf([id](const Posted& p) { return p.id == id; });
}

} // namespace tallix
