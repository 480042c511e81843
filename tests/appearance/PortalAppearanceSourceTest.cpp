#include "platform/PortalAppearanceSource.h"
#include "platform/FakePortalSettings.h"
#include "platform/PrivateSessionBus.h"
#include "support/HangGuard.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tallix;

namespace {

const QString portalNamespaceAppearance = QStringLiteral("org.freedesktop.appearance");
const QString portalNamespaceGnome = QStringLiteral("org.gnome.desktop.interface");

class PortalAppearance : public ::testing::Test {
  protected:
    void SetUp() override {
        qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
        if (!m_bus.isRunning())
            GTEST_SKIP() << "dbus-daemon could not be started";
        m_server = m_bus.connect(QStringLiteral("portal"));
        m_client = m_bus.connect(QStringLiteral("client"));
    }

    bool startPortal() { return m_portal.start(m_server); }

    void emitChange(const QString& settingNamespace, const QString& key, const QVariant& value) {
        m_portal.emitChange(settingNamespace, key, value);
    }

    test::PrivateSessionBus m_bus;
    QDBusConnection m_server{QString()};
    QDBusConnection m_client{QString()};
    test::FakePortalSettings m_portal;
};

} // namespace

TEST_F(PortalAppearance, ReadsTheDesktopSettingsAtStartAndFollowsTheirChanges) {
    m_portal.values[portalNamespaceAppearance] = {{QStringLiteral("color-scheme"), QVariant::fromValue(1u)}};
    m_portal.values[portalNamespaceGnome] = {{QStringLiteral("enable-animations"), false}};
    ASSERT_TRUE(startPortal());

    PortalAppearanceSource source(m_client);
    source.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.colorScheme() == ColorScheme::dark; },
                                tallix::test::hangGuardMs));
    EXPECT_TRUE(source.reduceMotion());
    EXPECT_EQ(m_portal.reads, 1);

    QSignalSpy changed(&source, &AppearanceSource::changed);
    emitChange(portalNamespaceAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(2u));
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.colorScheme() == ColorScheme::light; },
                                tallix::test::hangGuardMs));
    emitChange(portalNamespaceGnome, QStringLiteral("enable-animations"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !source.reduceMotion(); }, tallix::test::hangGuardMs));
    EXPECT_EQ(changed.count(), 2);

    // Another program sending the same signal under its own name is not the portal.
    QDBusConnection impostor = m_bus.connect(QStringLiteral("impostor"));
    QDBusMessage fake = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                   QStringLiteral("org.freedesktop.portal.Settings"),
                                                   QStringLiteral("SettingChanged"));
    fake << portalNamespaceAppearance << QStringLiteral("color-scheme")
         << QVariant::fromValue(QDBusVariant(1u));
    impostor.send(fake);
    emitChange(portalNamespaceGnome, QStringLiteral("enable-animations"), false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.reduceMotion(); }, tallix::test::hangGuardMs));
    EXPECT_EQ(source.colorScheme(), ColorScheme::light);
}

TEST_F(PortalAppearance, WithoutAPortalThePaletteAndOurFallbackDecide) {
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));

    PortalAppearanceSource source(m_client);
    source.start();
    EXPECT_EQ(source.reduceMotion(), false);
    source.setFallbackReduceMotion(true);
    EXPECT_TRUE(source.reduceMotion());

    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(source.colorScheme(), ColorScheme::dark);
    QApplication::setPalette(original);
    QCoreApplication::processEvents();
    EXPECT_EQ(source.colorScheme(),
              original.color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light);
    // The read fails (no one owns the portal's name); nothing changes and nothing breaks.
    QTest::qWait(100);
    EXPECT_TRUE(source.reduceMotion());
}

namespace {

struct MotionCase {
    const char* name;
    QList<std::tuple<QString, QString, QVariant>> settings;
    bool fallback;
    bool expected;
};

void PrintTo(const MotionCase& c, std::ostream* os) {
    *os << c.name;
}

class ReducedMotionSettings : public ::testing::TestWithParam<MotionCase> {};

} // namespace

TEST_P(ReducedMotionSettings, AnyDesktopRequestForLessMotionWins) {
    const MotionCase& c = GetParam();
    PortalAppearanceSource source(QDBusConnection(QStringLiteral("tallix-not-connected")));
    source.setFallbackReduceMotion(c.fallback);
    for (const auto& [settingNamespace, key, value] : c.settings)
        source.applySetting(settingNamespace, key, value);
    EXPECT_EQ(source.reduceMotion(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReducedMotionSettings,
    ::testing::Values(
        MotionCase{"NothingKnownFallbackOff", {}, false, false},
        MotionCase{"NothingKnownFallbackOn", {}, true, true},
        MotionCase{"PortalAsksForLessMotion",
                   {{portalNamespaceAppearance, QStringLiteral("reduced-motion"), QVariant::fromValue(1u)}},
                   false,
                   true},
        MotionCase{"PortalHasNoPreference",
                   {{portalNamespaceAppearance, QStringLiteral("reduced-motion"), QVariant::fromValue(0u)}},
                   true,
                   true},
        MotionCase{"GnomeAnimationsOffBeatsOurFallback",
                   {{portalNamespaceGnome, QStringLiteral("enable-animations"), false}},
                   false,
                   true},
        MotionCase{"GnomeAnimationsOnOverridesOurFallback",
                   {{portalNamespaceGnome, QStringLiteral("enable-animations"), true}},
                   true,
                   false},
        MotionCase{
            "KdeAnimationSpeedZero",
            {{QStringLiteral("org.kde.kdeglobals.KDE"), QStringLiteral("AnimationDurationFactor"), 0.0}},
            false,
            true},
        MotionCase{"GnomeOnButPortalAsksForLess",
                   {{portalNamespaceGnome, QStringLiteral("enable-animations"), true},
                    {portalNamespaceAppearance, QStringLiteral("reduced-motion"), QVariant::fromValue(1u)}},
                   false,
                   true},
        MotionCase{"AValueOfTheWrongKindCountsAsUnknown",
                   {{portalNamespaceGnome, QStringLiteral("enable-animations"), QStringLiteral("false")}},
                   true,
                   true}));
