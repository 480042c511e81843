#include "core/usage/ResetDateText.h"
#include "core/usage/ResetRemainingText.h"
#include "support/QtTextPrinters.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

const QDateTime now(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);

struct Countdown {
    std::optional<double> secondsAhead; // nullopt: no reset date
    const char* compact;
    const char* spoken;
};

void PrintTo(const Countdown& c, std::ostream* os) {
    if (c.secondsAhead)
        *os << *c.secondsAhead << " s ahead";
    else
        *os << "no date";
}

class CountdownTexts : public ::testing::TestWithParam<Countdown> {};

std::optional<QDateTime> resetAfter(std::optional<double> seconds) {
    if (!seconds)
        return std::nullopt;
    return now.addMSecs(static_cast<qint64>(*seconds * 1000));
}

} // namespace

TEST_P(CountdownTexts, RoundsEveryUnitUp) {
    const Countdown& c = GetParam();
    EXPECT_EQ(ResetRemainingText::compact(resetAfter(c.secondsAhead), now), QString::fromUtf8(c.compact));
    EXPECT_EQ(ResetRemainingText::accessibilityLabel(resetAfter(c.secondsAhead), now),
              QString::fromUtf8(c.spoken));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CountdownTexts,
    ::testing::Values(Countdown{std::nullopt, "—", "Reset time unavailable"},
                      Countdown{0, "NOW", "Resetting now"}, Countdown{-3600, "NOW", "Resetting now"},
                      Countdown{0.5, "1M", "Resets in 1M"}, Countdown{1, "1M", "Resets in 1M"},
                      Countdown{59, "1M", "Resets in 1M"}, Countdown{61, "2M", "Resets in 2M"},
                      Countdown{3599, "60M", "Resets in 60M"}, Countdown{3600, "1H", "Resets in 1H"},
                      Countdown{3601, "2H", "Resets in 2H"}, Countdown{7200, "2H", "Resets in 2H"},
                      Countdown{86399, "24H", "Resets in 24H"}, Countdown{86400, "1D", "Resets in 1D"},
                      Countdown{86401, "2D", "Resets in 2D"}, Countdown{90000, "2D", "Resets in 2D"},
                      Countdown{7 * 86400, "7D", "Resets in 7D"}));

TEST(ResetDateText, NoDateIsUnavailable) {
    EXPECT_EQ(ResetDateText::format(std::nullopt, QLocale(QLocale::English, QLocale::UnitedStates),
                                    QTimeZone::utc()),
              QStringLiteral("Unavailable"));
    EXPECT_EQ(ResetDateText::format(QDateTime(), QLocale::c(), QTimeZone::utc()),
              QStringLiteral("Unavailable"));
}

TEST(ResetDateText, FollowsLocaleAndTimeZone) {
    const QDateTime reset(QDate(2025, 3, 1), QTime(21, 5), Qt::UTC);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale germany(QLocale::German, QLocale::Germany);

    const QString usUTC = ResetDateText::format(reset, us, QTimeZone::utc());
    EXPECT_TRUE(usUTC.startsWith(QStringLiteral("Mar 1, 2025"))) << usUTC.toStdString();
    EXPECT_TRUE(usUTC.contains(QStringLiteral("9:05"))) << usUTC.toStdString();
    EXPECT_TRUE(usUTC.contains(QStringLiteral("PM"))) << usUTC.toStdString();
    EXPECT_FALSE(usUTC.contains(QStringLiteral("Saturday"))) << usUTC.toStdString();

    // Tokyo is nine hours ahead: the next morning.
    const QString usTokyo = ResetDateText::format(reset, us, QTimeZone("Asia/Tokyo"));
    EXPECT_TRUE(usTokyo.startsWith(QStringLiteral("Mar 2, 2025"))) << usTokyo.toStdString();
    EXPECT_TRUE(usTokyo.contains(QStringLiteral("6:05"))) << usTokyo.toStdString();

    const QString german = ResetDateText::format(reset, germany, QTimeZone::utc());
    EXPECT_TRUE(german.contains(QStringLiteral("2025"))) << german.toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("21:05"))) << german.toStdString();
    EXPECT_NE(german, usUTC);
}

// The short time style is hours and minutes; Qt's C locale gives seconds in it ("HH:mm:ss").
TEST(ResetDateText, TheTimeShowsNoSecondsInAnyLocale) {
    const QDateTime reset(QDate(2026, 12, 14), QTime(17, 36, 47), Qt::UTC);
    EXPECT_EQ(ResetDateText::format(reset, QLocale::c(), QTimeZone::utc()), "14 Dec 2026 17:36");
    EXPECT_EQ(
        ResetDateText::format(reset, QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc()),
        "Dec 14, 2026 5:36 PM");
    EXPECT_EQ(ResetDateText::shortTimePattern(QLocale::c()), "HH:mm");
    // Quoted words stay as they are.
    EXPECT_EQ(ResetDateText::shortTimePattern(QLocale(QLocale::French, QLocale::Canada)), "HH 'h' mm");

    QList<QLocale> locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    locales.prepend(QLocale::c());
    for (const QLocale& locale : std::as_const(locales)) {
        const QString text = ResetDateText::format(reset, locale, QTimeZone::utc());
        // Nothing else in 14 Dec 2026 17:36 (or 5:36) holds a 47, in any digits.
        EXPECT_FALSE(text.contains(locale.toString(47)))
            << locale.name().toStdString() << ": " << text.toStdString();
        EXPECT_TRUE(text.contains(locale.toString(36)))
            << locale.name().toStdString() << ": " << text.toStdString();
    }
}

TEST(ResetDateText, MediumDateDropsTheWeekdayAndShortensTheMonth) {
    EXPECT_EQ(ResetDateText::mediumDatePattern(QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("MMM d, yyyy"));
    const QString french = ResetDateText::mediumDatePattern(QLocale(QLocale::French, QLocale::France));
    EXPECT_FALSE(french.contains(QStringLiteral("dddd"))) << french.toStdString();
    EXPECT_FALSE(french.contains(QStringLiteral("MMMM"))) << french.toStdString();
}
