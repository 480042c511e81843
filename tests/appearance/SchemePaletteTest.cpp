// The application palette against the desktop's colour-scheme preference, with the portal
// on a bus of the test's own: ours where the preference and the platform's palette disagree,
// the platform's where they agree or there is no preference, live as the preference changes.
#include "ui/drawing/SchemePalette.h"
#include "platform/FakePortalSettings.h"
#include "platform/PortalAppearanceSource.h"
#include "platform/PrivateSessionBus.h"
#include "support/HangGuard.h"
#include "ui/drawing/SystemColors.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace tallix;

namespace {

constexpr uint noPreference = 0;
constexpr uint prefersDark = 1;
constexpr uint prefersLight = 2;

QPalette darkPlatformPalette() {
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, QColor(40, 40, 40));
        palette.setColor(group, QPalette::WindowText, QColor(230, 230, 230));
    }
    return palette;
}

// A running source and palette as the application wires them, over a platform palette the
// test chooses (the application palette when they start).
class SchemePaletteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!m_bus.isRunning())
            GTEST_SKIP() << "dbus-daemon could not be started";
        ASSERT_TRUE(m_portal.start(m_bus.connect(QStringLiteral("portal"))));
    }

    void TearDown() override {
        m_palette.reset();
        m_source.reset();
        QApplication::setPalette(m_original);
    }

    // Returns once the source has read the preference, which gives it the scheme expected.
    void start(const QPalette& platform, uint preference, ColorScheme expected) {
        QApplication::setPalette(platform);
        m_platform = QApplication::palette();
        m_portal.values[test::FakePortalSettings::appearance] = {
            {QStringLiteral("color-scheme"), QVariant::fromValue(preference)}};
        m_source = std::make_unique<PortalAppearanceSource>(m_bus.connect(QStringLiteral("client")));
        m_palette = std::make_unique<SchemePalette>(m_source.get());
        m_source->setPlatformPalette([palette = QPointer<SchemePalette>(m_palette.get())] {
            return palette ? palette->platformPalette() : QApplication::palette();
        });
        m_source->start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_portal.reads == 1; }, tallix::test::hangGuardMs));
        // The answer arrives after the portal has counted the read.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m_source->colorScheme() == expected; }, tallix::test::hangGuardMs));
    }

    // The preference changes on the desktop; true once the source has it.
    bool prefer(uint preference, ColorScheme expected) {
        m_portal.setColorScheme(preference);
        return QTest::qWaitFor([&] { return m_source->colorScheme() == expected; },
                               tallix::test::hangGuardMs);
    }

    static QColor window() { return QApplication::palette().color(QPalette::Window); }

    const QPalette m_original = QApplication::palette();
    test::PrivateSessionBus m_bus;
    test::FakePortalSettings m_portal;
    QPalette m_platform;
    std::unique_ptr<PortalAppearanceSource> m_source;
    std::unique_ptr<SchemePalette> m_palette;
};

// The platform's own palette as Qt builds it (its theme's, polished by the style), turned dark
// at will and without a word: as a desktop theme that changes under a palette set by the
// application, which Qt keeps and announces to no one.
class TurningPlatform final : public QProxyStyle {
  public:
    using QProxyStyle::polish;
    void polish(QPalette& palette) override {
        QProxyStyle::polish(palette);
        if (!dark)
            return;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Window, QColor(40, 40, 40));
            palette.setColor(group, QPalette::WindowText, QColor(230, 230, 230));
        }
    }

    bool dark = false;
};

struct PreferenceCase {
    const char* name;
    bool darkPlatform;
    uint preference;
    ColorScheme scheme;
    // The palette of this scheme replaces the platform's; none: the platform's stays.
    std::optional<ColorScheme> ours;
};

void PrintTo(const PreferenceCase& c, std::ostream* os) {
    *os << c.name;
}

class PreferenceAtStart : public SchemePaletteTest, public ::testing::WithParamInterface<PreferenceCase> {};

} // namespace

TEST_P(PreferenceAtStart, OurPaletteOnlyWhereThePreferenceAndThePlatformDisagree) {
    const PreferenceCase& c = GetParam();
    start(c.darkPlatform ? darkPlatformPalette() : m_original, c.preference, c.scheme);
    EXPECT_EQ(m_palette->isApplied(), c.ours.has_value());
    const QColor expected =
        c.ours ? SchemePalette::palette(*c.ours).color(QPalette::Window) : m_platform.color(QPalette::Window);
    EXPECT_EQ(window(), expected);
    EXPECT_EQ(SchemePalette::schemeOf(QApplication::palette()), c.scheme);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreferenceAtStart,
    ::testing::Values(
        PreferenceCase{"DarkOverLight", false, prefersDark, ColorScheme::dark, ColorScheme::dark},
        PreferenceCase{"LightOverDark", true, prefersLight, ColorScheme::light, ColorScheme::light},
        PreferenceCase{"DarkOverDark", true, prefersDark, ColorScheme::dark, std::nullopt},
        PreferenceCase{"LightOverLight", false, prefersLight, ColorScheme::light, std::nullopt},
        PreferenceCase{"NoneOverLight", false, noPreference, ColorScheme::light, std::nullopt},
        PreferenceCase{"NoneOverDark", true, noPreference, ColorScheme::dark, std::nullopt}),
    [](const ::testing::TestParamInfo<PreferenceCase>& info) { return std::string(info.param.name); });

TEST_F(SchemePaletteTest, FollowsThePreferenceLiveAndGivesThePlatformPaletteBack) {
    start(m_original, prefersLight, ColorScheme::light);
    ASSERT_FALSE(m_palette->isApplied());

    ASSERT_TRUE(prefer(prefersDark, ColorScheme::dark));
    EXPECT_TRUE(m_palette->isApplied());
    EXPECT_EQ(QApplication::palette(), SchemePalette::palette(ColorScheme::dark));
    EXPECT_EQ(m_palette->platformPalette(), m_platform);

    // The preference going away hands the scheme back to the platform's palette, not to ours.
    ASSERT_TRUE(prefer(noPreference, ColorScheme::light));
    EXPECT_FALSE(m_palette->isApplied());
    EXPECT_EQ(QApplication::palette(), m_platform);
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_SetPalette));

    ASSERT_TRUE(prefer(prefersDark, ColorScheme::dark));
    ASSERT_TRUE(prefer(prefersLight, ColorScheme::light));
    EXPECT_FALSE(m_palette->isApplied());
    EXPECT_EQ(QApplication::palette(), m_platform);

    // Gone with the application: its palette goes with it.
    ASSERT_TRUE(prefer(prefersDark, ColorScheme::dark));
    m_palette.reset();
    EXPECT_EQ(QApplication::palette(), m_platform);
}

TEST_F(SchemePaletteTest, APaletteChangeOfThePlatformIsJudgedAgain) {
    start(m_original, prefersDark, ColorScheme::dark);
    ASSERT_TRUE(m_palette->isApplied());

    // A dark palette of the platform's own replaces ours: it agrees, and stays.
    QApplication::setPalette(darkPlatformPalette());
    EXPECT_FALSE(m_palette->isApplied());
    EXPECT_EQ(window(), QColor(40, 40, 40));

    // Back to light under a dark preference: ours again.
    QApplication::setPalette(m_original);
    EXPECT_TRUE(m_palette->isApplied());
    EXPECT_EQ(QApplication::palette(), SchemePalette::palette(ColorScheme::dark));
    EXPECT_EQ(m_source->colorScheme(), ColorScheme::dark);
}

TEST_F(SchemePaletteTest, APlatformThatTurnedDarkUnderOursIsFollowedOnceThePreferenceGoes) {
    const QString style = QApplication::style()->name();
    auto* platform = new TurningPlatform;
    QApplication::setStyle(platform);
    const auto restore = qScopeGuard([&] { QApplication::setStyle(QStyleFactory::create(style)); });
    start(m_original, prefersDark, ColorScheme::dark);
    ASSERT_TRUE(m_palette->isApplied());

    platform->dark = true;
    // With no preference the platform's palette we kept reads light, until it is given back and
    // comes back dark, which makes the scheme dark again: the windows draw on the platform's
    // dark palette, not on ours of the light scheme.
    const QSignalSpy changes(m_source.get(), &AppearanceSource::changed);
    m_portal.setColorScheme(noPreference);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() > 0; }, tallix::test::hangGuardMs));
    EXPECT_EQ(m_source->colorScheme(), ColorScheme::dark);
    EXPECT_FALSE(m_palette->isApplied());
    EXPECT_EQ(window(), QColor(40, 40, 40));
    EXPECT_EQ(SchemePalette::schemeOf(QApplication::palette()), m_source->colorScheme());

    // A dark preference now agrees with the platform: nothing of ours comes back.
    ASSERT_TRUE(prefer(prefersDark, ColorScheme::dark));
    EXPECT_FALSE(m_palette->isApplied());
    EXPECT_EQ(window(), QColor(40, 40, 40));
}

TEST(SchemePaletteColours, EveryTextRoleReadsOnItsBackground) {
    struct Pair {
        QPalette::ColorRole text;
        QPalette::ColorRole background;
        double ratio;
    };
    // Disabled and placeholder texts are held to the secondary level.
    const QList<Pair> pairs{{QPalette::WindowText, QPalette::Window, 4.5},
                            {QPalette::Text, QPalette::Base, 4.5},
                            {QPalette::ButtonText, QPalette::Button, 4.5},
                            {QPalette::HighlightedText, QPalette::Highlight, 4.5},
                            {QPalette::ToolTipText, QPalette::ToolTipBase, 4.5},
                            {QPalette::Link, QPalette::Base, 4.5},
                            {QPalette::PlaceholderText, QPalette::Base, 3},
                            {QPalette::PlaceholderText, QPalette::Window, 3}};
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QPalette palette = SchemePalette::palette(scheme);
        EXPECT_EQ(SchemePalette::schemeOf(palette), scheme);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            for (const Pair& pair : pairs) {
                const double ratio = group == QPalette::Disabled ? 3 : pair.ratio;
                EXPECT_GE(SystemColors::contrast(palette.color(group, pair.text),
                                                 palette.color(group, pair.background)),
                          ratio)
                    << "scheme " << int(scheme) << " group " << int(group) << " text role " << int(pair.text);
            }
        }
    }
}
