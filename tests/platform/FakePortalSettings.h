#pragma once
// The settings half of the desktop portal on a test's own bus (PrivateSessionBus): answers
// ReadAll from a table and sends SettingChanged as the portal does. A virtual object, so a
// test program can share it without running moc over this header.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QVariantMap>

namespace tallix::test {

class FakePortalSettings : public QDBusVirtualObject {
  public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString appearance = QStringLiteral("org.freedesktop.appearance");

    QMap<QString, QVariantMap> values;
    int reads = 0;

    FakePortalSettings() { qDBusRegisterMetaType<QMap<QString, QVariantMap>>(); }

    // Takes the portal's name on the connection.
    bool start(QDBusConnection connection) {
        m_connection = connection;
        return connection.registerVirtualObject(path, this) && connection.registerService(service);
    }

    // A change as the portal sends it; the table is left as it is.
    void emitChange(const QString& settingNamespace, const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("SettingChanged"));
        signal << settingNamespace << key << QVariant::fromValue(QDBusVariant(value));
        m_connection.send(signal);
    }

    // The desktop's colour-scheme preference (0 none, 1 dark, 2 light), read and announced.
    void setColorScheme(uint preference) {
        values[appearance][QStringLiteral("color-scheme")] = QVariant::fromValue(preference);
        emitChange(appearance, QStringLiteral("color-scheme"), QVariant::fromValue(preference));
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != interface || message.member() != QLatin1String("ReadAll"))
            return false;
        ++reads;
        QMap<QString, QVariantMap> answer;
        for (const QString& name : message.arguments().value(0).toStringList()) {
            if (values.contains(name))
                answer.insert(name, values.value(name));
        }
        connection.send(message.createReply(QVariant::fromValue(answer)));
        return true;
    }

  private:
    QDBusConnection m_connection{QString()};
};

} // namespace tallix::test
