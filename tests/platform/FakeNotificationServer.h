#pragma once
// A stand-in desktop notification server on a connection of its own: it records
// Notify calls and can emit ActionInvoked / NotificationClosed.
// Header only and without moc, so tests of other folders can include it too.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QVariantMap>

namespace tallix::test {

class FakeNotificationServer : public QDBusVirtualObject {
  public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");

    struct Call {
        QString appName;
        uint replacesId = 0;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint returnedId = 0;
    };

    explicit FakeNotificationServer(QDBusConnection bus) : m_bus(std::move(bus)) {}

    ~FakeNotificationServer() override { release(); }

    // False when the bus is not there or the name already has an owner.
    bool registerOnBus() {
        if (!m_bus.isConnected() || !m_bus.interface())
            return false;
        if (!m_bus.registerVirtualObject(path, this))
            return false;
        m_registered = m_bus.registerService(service);
        if (!m_registered)
            m_bus.unregisterObject(path);
        return m_registered;
    }

    void release() {
        if (m_registered) {
            m_bus.unregisterService(service);
            m_bus.unregisterObject(path);
            m_registered = false;
        }
    }

    void emitActionInvoked(uint id, const QString& actionKey) {
        m_bus.send(QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"))
                   << id << actionKey);
    }

    void emitNotificationClosed(uint id, uint reason = 2) {
        m_bus.send(QDBusMessage::createSignal(path, interface, QStringLiteral("NotificationClosed"))
                   << id << reason);
    }

    QList<Call> calls;
    // What GetCapabilities answers, and how often it was asked.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};
    int capabilityRequests = 0;

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" "
            "direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" "
            "direction=\"in\"/>"
            "<arg type=\"u\" direction=\"out\"/></method>"
            "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
            "<signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>"
            "<signal name=\"NotificationClosed\"><arg type=\"u\"/><arg type=\"u\"/></signal>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == interface && message.member() == QStringLiteral("GetCapabilities")) {
            ++capabilityRequests;
            connection.send(message.createReply(QVariant::fromValue(capabilities)));
            return true;
        }
        if (message.interface() != interface || message.member() != QStringLiteral("Notify"))
            return false;
        const auto args = message.arguments();
        if (args.size() != 8)
            return false;
        Call call;
        call.appName = args.at(0).toString();
        call.replacesId = args.at(1).toUInt();
        call.summary = args.at(3).toString();
        call.body = args.at(4).toString();
        call.actions = args.at(5).toStringList();
        call.hints = qdbus_cast<QVariantMap>(args.at(6));
        call.returnedId = call.replacesId != 0 ? call.replacesId : m_nextId++;
        calls.append(call);
        connection.send(message.createReply(QVariant::fromValue(call.returnedId)));
        return true;
    }

  private:
    QDBusConnection m_bus;
    bool m_registered = false;
    uint m_nextId = 1;
};

} // namespace tallix::test
