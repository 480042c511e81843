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
// The freedesktop sound theme's name for an incoming message: the usual default sound.
const QString defaultSoundName = QStringLiteral("message-new-instant");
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

    QPointer<DesktopNotifications> self(this);
    QVariantMap hints;
    if (request.playsDefaultSound) {
        // A server that plays no sounds would ignore the hint; one that does takes it.
        const std::optional<QStringList> capabilities = co_await this->capabilities(timeout);
        if (!self)
            co_return false;
        if (capabilities && capabilities->contains(QStringLiteral("sound")))
            hints.insert(QStringLiteral("sound-name"), defaultSoundName);
    }

    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    call << QStringLiteral("Tallix") << replacesId << QString() << request.title << request.body
         << actionsFor(request.categoryIdentifier) << hints << int(-1);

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

QCoro::Task<std::optional<QStringList>>
DesktopNotifications::capabilities(std::chrono::milliseconds timeout) {
    if (m_capabilities)
        co_return std::optional<QStringList>(m_capabilities); // a copy: co_return moves members
    QPointer<DesktopNotifications> self(this);
    const QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                             QStringLiteral("GetCapabilities"));
    const QDBusPendingCall pending = m_bus.asyncCall(call, int(timeout.count()));
    const QDBusMessage reply = co_await pending;
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    // Kept only once answered: a server that was not there yet is asked again next time.
    m_capabilities = reply.arguments().constFirst().toStringList();
    co_return std::optional<QStringList>(m_capabilities);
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
