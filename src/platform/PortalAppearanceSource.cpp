#include "platform/PortalAppearanceSource.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace tallix {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString gnomeNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kdeNamespace = QStringLiteral("org.kde.kdeglobals.KDE");

constexpr int readTimeoutMs = 5000;

QString settingKey(const QString& settingNamespace, const QString& key) {
    return settingNamespace + QLatin1Char('\n') + key;
}

// Signal arguments arrive as variants; some portals wrap a value once more.
QVariant unwrapped(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<uint> unsignedValue(const QVariant& value) {
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace

PortalAppearanceSource::PortalAppearanceSource(QDBusConnection bus, QObject* parent)
    : AppearanceSource(parent), m_bus(std::move(bus)) {
    // Naming the service makes the bus deliver only the portal's own signal.
    m_bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QDBusMessage)));
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    recompute();
}

void PortalAppearanceSource::start() {
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("ReadAll"));
    call << QStringList{appearanceNamespace, gnomeNamespace, kdeNamespace};
    m_changedSinceRead.clear();
    m_readPending = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, readTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        m_readPending = false;
        const QDBusMessage reply = done->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return; // no portal, or one without settings: the fallbacks stay
        const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
        if (argument.currentSignature() != QLatin1String("a{sa{sv}}"))
            return;
        QMap<QString, QVariantMap> namespaces;
        argument >> namespaces;
        for (auto group = namespaces.cbegin(); group != namespaces.cend(); ++group) {
            for (auto entry = group->cbegin(); entry != group->cend(); ++entry) {
                if (!m_changedSinceRead.contains(settingKey(group.key(), entry.key())))
                    applySetting(group.key(), entry.key(), entry.value());
            }
        }
    });
}

void PortalAppearanceSource::setFallbackReduceMotion(bool on) {
    m_fallbackReduceMotion = on;
    recompute();
}

void PortalAppearanceSource::setPlatformPalette(std::function<QPalette()> palette) {
    m_platformPalette = std::move(palette);
    recompute();
}

bool PortalAppearanceSource::platformIsDark() const {
    if (m_platformPalette)
        return isDark(m_platformPalette());
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && isDark(QGuiApplication::palette());
}

void PortalAppearanceSource::onSettingChanged(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || arguments[0].userType() != QMetaType::QString ||
        arguments[1].userType() != QMetaType::QString)
        return;
    const QString settingNamespace = arguments[0].toString();
    const QString key = arguments[1].toString();
    if (m_readPending)
        m_changedSinceRead.insert(settingKey(settingNamespace, key));
    applySetting(settingNamespace, key, arguments[2]);
}

void PortalAppearanceSource::applySetting(const QString& settingNamespace, const QString& key,
                                          const QVariant& rawValue) {
    const QVariant value = unwrapped(rawValue);
    if (settingNamespace == appearanceNamespace && key == QLatin1String("color-scheme")) {
        m_colorSchemePreference = unsignedValue(value);
    } else if (settingNamespace == appearanceNamespace && key == QLatin1String("reduced-motion")) {
        m_reducedMotionPreference = unsignedValue(value);
    } else if (settingNamespace == gnomeNamespace && key == QLatin1String("enable-animations")) {
        if (value.userType() == QMetaType::Bool)
            m_gnomeAnimations = value.toBool();
        else
            m_gnomeAnimations.reset();
    } else if (settingNamespace == kdeNamespace && key == QLatin1String("AnimationDurationFactor")) {
        bool ok = false;
        const double factor = value.toDouble(&ok);
        m_kdeAnimationFactor = ok ? std::optional<double>(factor) : std::nullopt;
    } else {
        return;
    }
    recompute();
}

bool PortalAppearanceSource::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        recompute();
    return AppearanceSource::eventFilter(watched, event);
}

void PortalAppearanceSource::recompute() {
    if (m_colorSchemePreference == 1u)
        setColorScheme(ColorScheme::dark);
    else if (m_colorSchemePreference == 2u)
        setColorScheme(ColorScheme::light);
    else
        setColorScheme(platformIsDark() ? ColorScheme::dark : ColorScheme::light);

    // Any desktop setting that asks for less motion wins; one that allows motion overrides
    // our fallback; with none known the fallback decides.
    const bool reduce = m_reducedMotionPreference == 1u || m_gnomeAnimations == false ||
                        (m_kdeAnimationFactor && *m_kdeAnimationFactor <= 0);
    const bool allow = m_gnomeAnimations == true || (m_kdeAnimationFactor && *m_kdeAnimationFactor > 0);
    if (reduce)
        setReduceMotion(true);
    else if (allow)
        setReduceMotion(false);
    else
        setReduceMotion(m_fallbackReduceMotion);
}

} // namespace tallix
