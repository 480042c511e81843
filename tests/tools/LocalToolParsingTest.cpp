#include "core/tools/JSONWebToken.h"
#include "core/tools/LocalToolDates.h"
#include "core/tools/LocalToolText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallix;
using namespace std::chrono_literals;

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int millisecond = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond), Qt::UTC);
}

QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

TEST(LocalToolDatesTest, ParseReadsStrictInternetDateTimes) {
    struct Case {
        QString text;
        std::optional<QDateTime> expected;
    };
    const Case cases[] = {
        {QStringLiteral("2026-07-20T12:00:00Z"), utc(2026, 7, 20, 12, 0, 0)},
        {QStringLiteral("2026-07-20T12:00:00.5Z"), utc(2026, 7, 20, 12, 0, 0, 500)},
        {QStringLiteral("2026-07-20T12:00:00.12Z"), utc(2026, 7, 20, 12, 0, 0, 120)},
        {QStringLiteral("2026-07-20T12:00:00.123Z"), utc(2026, 7, 20, 12, 0, 0, 123)},
        // Longer fractions are cut to milliseconds, not rounded.
        {QStringLiteral("2026-07-20T12:00:00.123456Z"), utc(2026, 7, 20, 12, 0, 0, 123)},
        {QStringLiteral("2026-07-20T12:00:00.999999999Z"), utc(2026, 7, 20, 12, 0, 0, 999)},
        {QStringLiteral("2026-07-20T14:30:00+02:30"), utc(2026, 7, 20, 12, 0, 0)},
        {QStringLiteral("2026-07-20T07:00:00.250-05:00"), utc(2026, 7, 20, 12, 0, 0, 250)},
        {QStringLiteral("2026-01-01T00:30:00+01:00"), utc(2025, 12, 31, 23, 30, 0)},
        {QStringLiteral("2026-07-20T12:00:00+00:00"), utc(2026, 7, 20, 12, 0, 0)},
        {QStringLiteral(" \n2026-07-20T12:00:00Z\t\n"), utc(2026, 7, 20, 12, 0, 0)},
        {QStringLiteral("2024-02-29T00:00:00Z"), utc(2024, 2, 29, 0, 0, 0)},
        {QString(), std::nullopt},
        {QStringLiteral("   \n\t"), std::nullopt},
        {QStringLiteral("2026-07-20"), std::nullopt},
        {QStringLiteral("2026-07-20T12:00:00"), std::nullopt},
        {QStringLiteral("2026-07-20T12:00Z"), std::nullopt},
        {QStringLiteral("2026-07-20 12:00:00Z"), std::nullopt},
        {QStringLiteral("2026-07-20t12:00:00Z"), std::nullopt},
        {QStringLiteral("2026-07-20T12:00:00z"), std::nullopt},
        {QStringLiteral("20260720T120000Z"), std::nullopt},
        {QStringLiteral("2026-07-20T12:00:00+0200"), std::nullopt},
        {QStringLiteral("2026-07-20T12:00:00+02"), std::nullopt},
        {QStringLiteral("2026-07-20T12:00:00.Z"), std::nullopt},
        {QStringLiteral("2026-07-20T12:00:00,5Z"), std::nullopt},
        {QStringLiteral("2026-02-30T12:00:00Z"), std::nullopt},
        {QStringLiteral("2026-13-01T12:00:00Z"), std::nullopt},
        {QStringLiteral("2026-07-20T24:00:00Z"), std::nullopt},
        {QStringLiteral("2026-07-20T12:60:00Z"), std::nullopt},
        {QStringLiteral("2026-07-20T12:00:60Z"), std::nullopt},
        {QStringLiteral("2026-07-20T12:00:00+24:00"), std::nullopt},
        {QStringLiteral("2026-07-20T12:00:00Zjunk"), std::nullopt},
        {QStringLiteral("x2026-07-20T12:00:00Z"), std::nullopt},
        {QStringLiteral("1721476800"), std::nullopt},
        {QStringLiteral("2026-07-20T12:00:00.1234junkZ"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed =
            LocalToolDates::parse(c.text.isNull() ? std::nullopt : std::optional<QString>(c.text));
        EXPECT_EQ(parsed, c.expected) << c.text.toStdString();
        if (parsed)
            EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << c.text.toStdString();
    }
    EXPECT_EQ(LocalToolDates::parse(std::nullopt), std::nullopt);
}

TEST(LocalToolDatesTest, TruncatingFractionalSecondsKeepsThreeDigits) {
    using LocalToolDates::detail::truncatingFractionalSeconds;
    EXPECT_EQ(truncatingFractionalSeconds(QStringLiteral("2025-03-01T10:00:00.123456Z")),
              QStringLiteral("2025-03-01T10:00:00.123Z"));
    EXPECT_EQ(truncatingFractionalSeconds(QStringLiteral("2025-03-01T10:00:00.1234+01:00")),
              QStringLiteral("2025-03-01T10:00:00.123+01:00"));
    EXPECT_EQ(truncatingFractionalSeconds(QStringLiteral("a.1234")), QStringLiteral("a.123"));
    // Nothing to shorten.
    EXPECT_EQ(truncatingFractionalSeconds(QStringLiteral("2025-03-01T10:00:00.123Z")), std::nullopt);
    EXPECT_EQ(truncatingFractionalSeconds(QStringLiteral("2025-03-01T10:00:00Z")), std::nullopt);
    EXPECT_EQ(truncatingFractionalSeconds(QStringLiteral("a.12b3456")), std::nullopt);
    // Only the first "." counts.
    EXPECT_EQ(truncatingFractionalSeconds(QStringLiteral("a.1.23456")), std::nullopt);
    // Digits of other scripts count as digits (and the result then fails to parse).
    EXPECT_EQ(truncatingFractionalSeconds(QStringLiteral("t.\u0661\u0662\u0663\u0664Z")),
              QStringLiteral("t.\u0661\u0662\u0663Z"));
    EXPECT_EQ(LocalToolDates::parse(QStringLiteral("2026-07-20T12:00:00.\u0661\u0662\u0663\u0664Z")),
              std::nullopt);
}

TEST(LocalToolDatesTest, ParseFlexibleReadsTextsAndEpochNumbers) {
    const QDateTime instant = utc(2024, 7, 20, 12, 0, 0); // 1721476800 s
    const double seconds = 1721476800;
    struct Case {
        const char* name;
        std::optional<JSONValue> value;
        std::optional<QDateTime> expected;
    };
    const Case cases[] = {
        {"seconds", JSONValue(seconds), instant},
        {"fractional seconds", JSONValue(seconds + 0.25), instant.addMSecs(250)},
        {"milliseconds", JSONValue(seconds * 1000), instant},
        {"milliseconds with a fraction", JSONValue(seconds * 1000 + 7), instant.addMSecs(7)},
        {"seconds as text", JSONValue("1721476800"), instant},
        {"seconds as padded text", JSONValue(" 1721476800\t"), instant},
        {"milliseconds as text", JSONValue("1721476800000"), instant},
        {"date-time text first", JSONValue("2024-07-20T12:00:00Z"), instant},
        {"date-time text with fraction", JSONValue("2024-07-20T12:00:00.123456Z"), instant.addMSecs(123)},
        // The threshold itself is still seconds: the first second of the year 3000.
        {"threshold", JSONValue(3.250368e10), utc(3000, 1, 1, 0, 0, 0)},
        {"just above the threshold", JSONValue(3.250368e10 + 1),
         QDateTime::fromMSecsSinceEpoch(32503680001, Qt::UTC)},
        {"tiny", JSONValue(0.001), QDateTime::fromMSecsSinceEpoch(1, Qt::UTC)},
        {"zero", JSONValue(0), std::nullopt},
        {"negative", JSONValue(-5), std::nullopt},
        {"zero text", JSONValue("0"), std::nullopt},
        {"negative text", JSONValue("-5"), std::nullopt},
        {"infinity", JSONValue(std::numeric_limits<double>::infinity()), std::nullopt},
        {"nan", JSONValue(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {"too large to be a date", JSONValue(1e300), std::nullopt},
        {"last millisecond of the year 9999", JSONValue(253402300799999.0),
         QDateTime::fromMSecsSinceEpoch(253402300799999, Qt::UTC)},
        {"milliseconds past the year 9999", JSONValue(1e16), std::nullopt},
        {"huge number text", JSONValue("9007199254740993"), std::nullopt},
        // A date-time text is trimmed of line breaks, a number text is not.
        {"number text with a line break", JSONValue("1721476800\n"), std::nullopt},
        {"date-time text with a line break", JSONValue("2024-07-20T12:00:00Z\n"), instant},
        {"numeric junk", JSONValue("1721476800abc"), std::nullopt},
        {"word", JSONValue("soon"), std::nullopt},
        {"empty text", JSONValue(""), std::nullopt},
        {"bool", JSONValue(true), std::nullopt},
        {"null", JSONValue(), std::nullopt},
        {"array", JSONValue(JSONValue::Array{JSONValue(seconds)}), std::nullopt},
        {"object with val", JSONValue(JSONValue::Object{{QStringLiteral("val"), JSONValue(seconds)}}),
         std::nullopt},
        {"absent", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = LocalToolDates::parseFlexible(c.value);
        EXPECT_EQ(parsed, c.expected) << c.name;
        if (parsed)
            EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << c.name;
    }

    // Members are usually read straight out of an object.
    const JSONValue object(JSONValue::Object{{QStringLiteral("resetsAt"), JSONValue(seconds)}});
    EXPECT_EQ(LocalToolDates::parseFlexible(object.member(QStringLiteral("resetsAt"))), instant);
    EXPECT_EQ(LocalToolDates::parseFlexible(object.member(QStringLiteral("absent"))), std::nullopt);
}

TEST(LocalToolDatesTest, WindowMinutesRoundsHalvesAwayFromZero) {
    const QDateTime start = utc(2026, 7, 20, 12, 0, 0);
    struct Case {
        std::chrono::milliseconds gap;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {5h, 300},        {89s, 1}, {30s, 1},           {29999ms, 0},          {90s, 2},
        {7 * 24h, 10080}, {1ms, 0}, {0s, std::nullopt}, {-5min, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalToolDates::windowMinutes(start, start.addMSecs(c.gap.count())), c.expected)
            << c.gap.count();

    EXPECT_EQ(LocalToolDates::windowMinutes(std::nullopt, start), std::nullopt);
    EXPECT_EQ(LocalToolDates::windowMinutes(start, std::nullopt), std::nullopt);
    EXPECT_EQ(LocalToolDates::windowMinutes(QDateTime(), start), std::nullopt);
    // Dates written in different offsets are compared as instants.
    EXPECT_EQ(
        LocalToolDates::windowMinutes(LocalToolDates::parse(QStringLiteral("2026-07-20T14:00:00+02:00")),
                                      LocalToolDates::parse(QStringLiteral("2026-07-20T12:30:00Z"))),
        30);
    // A span no int can hold is not a window.
    EXPECT_EQ(LocalToolDates::windowMinutes(utc(1, 1, 1, 0, 0, 0), utc(9999, 1, 1, 0, 0, 0)), std::nullopt);
}

TEST(LocalToolTextTest, Humanized) {
    struct Case {
        QString text;
        bool eachWord;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("seven_day_opus"), false, QStringLiteral("Seven day opus")},
        {QStringLiteral("seven_day_opus"), true, QStringLiteral("Seven Day Opus")},
        {QStringLiteral("FIVE-HOUR"), false, QStringLiteral("Five hour")},
        {QStringLiteral("__a--b  c__"), true, QStringLiteral("A B C")},
        {QStringLiteral("pro"), false, QStringLiteral("Pro")},
        {QStringLiteral("grok_4-heavy"), true, QStringLiteral("Grok 4 Heavy")},
        {QStringLiteral("élan_vital"), true, QStringLiteral("Élan Vital")},
        {QStringLiteral("tab\tinside"), false, QStringLiteral("Tab\tinside")},
        {QStringLiteral("___"), true, QStringLiteral("___")},
        {QStringLiteral("- _ -"), false, QStringLiteral("- _ -")},
        {QString(), true, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalToolText::humanized(c.text, c.eachWord), c.expected) << c.text.toStdString();
}

TEST(JSONWebTokenTest, PayloadDecodesTheMiddlePart) {
    const QString claims = base64Url(R"({"exp":1721476800,"sub":"user_1"})");
    ASSERT_FALSE(claims.endsWith(u'='));
    const auto payload =
        JSONWebToken::payload(QStringLiteral("header.") + claims + QStringLiteral(".signature"));
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->member(QStringLiteral("exp"))->asNumber(), 1721476800.0);
    EXPECT_EQ(*payload->member(QStringLiteral("sub"))->asString(), QStringLiteral("user_1"));

    // "e30" is an empty object without its "=" padding; a signature is not needed.
    EXPECT_EQ(JSONWebToken::payload(QStringLiteral("h.e30")), JSONValue(JSONValue::Object{}));
    EXPECT_EQ(JSONWebToken::payload(QStringLiteral(".e30.")), JSONValue(JSONValue::Object{}));
    EXPECT_EQ(JSONWebToken::payload(QStringLiteral("h.e30=.s")), JSONValue(JSONValue::Object{}));

    // The URL alphabet ("-" and "_") is read: these bytes encode to "-" and "_" characters.
    const QByteArray urlOnly = R"({"k":"??>>"})";
    const QString encoded = base64Url(urlOnly);
    ASSERT_TRUE(encoded.contains(u'-') || encoded.contains(u'_')) << encoded.toStdString();
    EXPECT_EQ(JSONWebToken::payload(QStringLiteral("h.") + encoded + QStringLiteral(".s")),
              JSONValue::parse(urlOnly));
}

TEST(JSONWebTokenTest, PayloadGivesNothingForMalformedTokens) {
    const QString cases[] = {
        QString(),
        QStringLiteral("e30"),      // no "."
        QStringLiteral("h..s"),     // empty claims
        QStringLiteral("h.e30!.s"), // not base64
        QStringLiteral("h.e 30.s"),
        QStringLiteral("h.e30=x.s"), // padding inside
        QStringLiteral("h.Y.s"),     // a single character is no whole byte
        QStringLiteral("h.") + base64Url("not json") + QStringLiteral(".s"),
        QStringLiteral("h.") + base64Url("{\"a\":") + QStringLiteral(".s"),
        QStringLiteral("h.e30\u00e9.s"), // non-ASCII
    };
    for (const auto& token : cases)
        EXPECT_EQ(JSONWebToken::payload(token), std::nullopt) << token.toStdString();
}
