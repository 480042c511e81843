#include "core/domain/QuotaSnapshot.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <cmath>
#include <limits>

using namespace tallix;

namespace {

const QDateTime readingTime = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, Qt::UTC);

RateLimitBucket bucket(const QString& limitID, double used) {
    RateLimitBucket b;
    b.limitID = limitID;
    b.usedPercent = used;
    return b;
}

QDateTime epoch(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

TEST(QuotaSnapshotMake, ClampsUsedShareAndDerivesRemaining) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double reported;
        double used;
        double remaining;
    };
    const Case cases[] = {
        {137.5, 100, 0}, {-3, 0, 100},       {nan, 0, 100}, {inf, 100, 0},
        {-inf, 0, 100},  {42.5, 42.5, 57.5}, {0, 0, 100},   {100, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        const QuotaSnapshot s = QuotaSnapshot::make(bucket("five_hour", c.reported), readingTime);
        EXPECT_DOUBLE_EQ(s.usedPercent, c.used);
        EXPECT_DOUBLE_EQ(s.remainingPercent, c.remaining);

        RateLimitBucket withSecondary = bucket("five_hour", 10);
        withSecondary.secondaryUsedPercent = c.reported;
        const QuotaSnapshot t = QuotaSnapshot::make(withSecondary, readingTime);
        ASSERT_TRUE(t.secondaryWindow);
        EXPECT_DOUBLE_EQ(t.secondaryWindow->usedPercent, c.used);
        EXPECT_DOUBLE_EQ(t.secondaryWindow->remainingPercent, c.remaining);
    }
}

TEST(QuotaSnapshotMake, NamesTheLimit) {
    struct Case {
        QString limitID;
        std::optional<QString> limitName;
        QString displayName;
    };
    const Case cases[] = {
        {"five_hour", std::nullopt, "Five Hour"},
        {"five_hour", QString(""), "Five Hour"},
        {"five_hour", QString("Weekly limit"), "Weekly limit"},
        {"weekly__codex", std::nullopt, "Weekly Codex"},
        {"secondary_5h", std::nullopt, "Secondary 5h"},
        {"_leading_and_trailing_", std::nullopt, "Leading And Trailing"},
        {"mixedCase_word", std::nullopt, "MixedCase Word"},
        {"_", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"über_grenze", std::nullopt, "Über Grenze"},
        // A first character outside the BMP is still one character.
        {"\U00010428_x", std::nullopt, "\U00010400 X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limitID.toStdString());
        RateLimitBucket b = bucket(c.limitID, 1);
        b.limitName = c.limitName;
        EXPECT_EQ(QuotaSnapshot::make(b, readingTime).displayName, c.displayName);
    }
}

TEST(QuotaSnapshotMake, CopiesTheRestAndLeavesToolFieldsToTheCaller) {
    RateLimitBucket b = bucket("weekly", 20);
    b.windowDurationMinutes = 10080;
    b.resetsAt = 1'750'003'600.5;
    b.planType = QString("pro");
    const QuotaSnapshot s = QuotaSnapshot::make(b, readingTime);

    EXPECT_EQ(s.id, "weekly");
    EXPECT_EQ(s.toolID, AIToolID("chatGPT"));
    EXPECT_FALSE(s.toolName);
    EXPECT_FALSE(s.toolWebURL);
    EXPECT_FALSE(s.toolSystemImage);
    EXPECT_EQ(s.windowDurationMinutes, 10080);
    EXPECT_EQ(s.resetAt, QDateTime::fromMSecsSinceEpoch(1'750'003'600'500, Qt::UTC));
    EXPECT_EQ(s.planType, QString("pro"));
    EXPECT_EQ(s.updatedAt, readingTime);
    EXPECT_FALSE(s.availableResetCount);
    EXPECT_FALSE(s.resetCreditExpiresAt);
    EXPECT_FALSE(s.secondaryWindow);
}

TEST(QuotaSnapshotMake, ResetTimes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> resetsAt;
        std::optional<QDateTime> resetAt;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {0.0, epoch(0)},
        {1'700'000'000.0, epoch(1'700'000'000)},
        // No calendar date: absent rather than an undefined conversion.
        {nan, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {1e300, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resetsAt ? *c.resetsAt : -1.0);
        RateLimitBucket b = bucket("x", 1);
        b.resetsAt = c.resetsAt;
        b.secondaryUsedPercent = 1;
        b.secondaryResetsAt = c.resetsAt;
        const QuotaSnapshot s = QuotaSnapshot::make(b, readingTime);
        EXPECT_EQ(s.resetAt, c.resetAt);
        EXPECT_EQ(s.secondaryWindow->resetAt, c.resetAt);
    }
}

TEST(QuotaSnapshotMake, SecondaryWindowOnlyWithItsUsedShare) {
    RateLimitBucket b = bucket("five_hour", 30);
    b.windowDurationMinutes = 300;
    b.secondaryWindowDurationMinutes = 10080;
    b.secondaryResetsAt = 1'700'000'000;
    const QuotaSnapshot without = QuotaSnapshot::make(b, readingTime);
    EXPECT_FALSE(without.secondaryWindow);
    EXPECT_EQ(without.combinedTypeTag(), "5H");

    b.secondaryUsedPercent = 60;
    const QuotaSnapshot with = QuotaSnapshot::make(b, readingTime);
    ASSERT_TRUE(with.secondaryWindow);
    EXPECT_EQ(*with.secondaryWindow, (QuotaWindowSnapshot{60, 40, epoch(1'700'000'000), 10080}));
    EXPECT_EQ(with.combinedTypeTag(), "5H + 7D");
}

TEST(QuotaWindowSnapshot, TypeTags) {
    struct Case {
        std::optional<int> minutes;
        QString tag;
    };
    const Case cases[] = {
        {std::nullopt, "LIMIT"},
        {0, "LIMIT"},
        {-60, "LIMIT"},
        {-1440, "LIMIT"},
        {1, "1M"},
        {45, "45M"},
        {90, "90M"},
        {60, "1H"},
        {120, "2H"},
        {300, "5H"},
        {1440, "1D"},
        {2880, "2D"},
        {10080, "7D"},
        {1500, "25H"},
        {43200, "30D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minutes.value_or(-999));
        EXPECT_EQ((QuotaWindowSnapshot{0, 100, std::nullopt, c.minutes}).typeTag(), c.tag);
    }
}

TEST(QuotaSnapshotEquality, DiffersByReadingTime) {
    const QuotaSnapshot a = QuotaSnapshot::make(bucket("x", 1), readingTime);
    QuotaSnapshot b = QuotaSnapshot::make(bucket("x", 1), readingTime);
    EXPECT_EQ(a, b);
    b.updatedAt = readingTime.addMSecs(1);
    EXPECT_NE(a, b);
}

TEST(RateLimitBucketCoding, UsesItsOwnKeysAndWritesOnlyPresentOptionals) {
    RateLimitBucket b = bucket("five_hour", 12.5);
    b.windowDurationMinutes = 300;
    b.secondaryUsedPercent = 3;
    b.secondaryWindowDurationMinutes = 10080;
    const QJsonObject o = b.toJson();
    EXPECT_EQ(o.keys(), (QStringList{"limitID", "secondaryUsedPercent", "secondaryWindowDurationMinutes",
                                     "usedPercent", "windowDurationMins"}));
    EXPECT_EQ(o.value("windowDurationMins").toInt(), 300);
    EXPECT_EQ(RateLimitBucket::fromJson(o), b);

    const auto full = QJsonDocument::fromJson(R"({"limitID":"w","limitName":"Weekly","usedPercent":1,
        "windowDurationMins":60,"resetsAt":10.5,"planType":"plus","secondaryUsedPercent":2,
        "secondaryWindowDurationMinutes":1440,"secondaryResetsAt":20})")
                          .object();
    const auto decoded = RateLimitBucket::fromJson(full);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->windowDurationMinutes, 60);
    EXPECT_EQ(decoded->secondaryWindowDurationMinutes, 1440);
    EXPECT_EQ(decoded->resetsAt, 10.5);
    EXPECT_EQ(decoded->toJson(), full);
}

TEST(RateLimitBucketCoding, DecodeFailures) {
    const char* cases[] = {
        R"({"usedPercent":1})",                 // no limitID
        R"({"limitID":"x"})",                   // no usedPercent
        R"({"limitID":"x","usedPercent":"1"})", // wrong kind
        R"({"limitID":"x","usedPercent":1,"windowDurationMins":1.5})",
        R"({"limitID":"x","usedPercent":1,"windowDurationMinutes":"60","windowDurationMins":[]})",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(RateLimitBucket::fromJson(QJsonDocument::fromJson(json).object()));
    }
    // Null optionals read as absent.
    const auto withNulls = RateLimitBucket::fromJson(
        QJsonDocument::fromJson(R"({"limitID":"x","usedPercent":1,"limitName":null})").object());
    ASSERT_TRUE(withNulls);
    EXPECT_FALSE(withNulls->limitName);
}

TEST(QuotaSnapshotCoding, RoundTripsAndRequiresUpdatedAt) {
    RateLimitBucket b = bucket("weekly", 20);
    b.windowDurationMinutes = 10080;
    b.resetsAt = 1'700'000'000;
    b.secondaryUsedPercent = 5;
    QuotaSnapshot s = QuotaSnapshot::make(b, readingTime);
    s.toolID = AIToolID("remote-7f3a");
    s.toolName = QString("Laptop agent");
    s.toolWebURL = QUrl("https://example.com/tool");
    s.availableResetCount = 2;
    s.resetCreditExpiresAt = epoch(1'800'000'000);

    const QJsonObject o = s.toJson();
    EXPECT_EQ(o.value("toolID").toString(), "remote-7f3a");
    EXPECT_FALSE(o.contains("toolSystemImage"));
    EXPECT_EQ(QuotaSnapshot::fromJson(o), s);

    QJsonObject noUpdatedAt = o;
    noUpdatedAt.remove("updatedAt");
    EXPECT_FALSE(QuotaSnapshot::fromJson(noUpdatedAt));

    QJsonObject noSecondary = o;
    noSecondary.remove("secondaryWindow");
    const auto decoded = QuotaSnapshot::fromJson(noSecondary);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->secondaryWindow);

    QJsonObject badSecondary = o;
    badSecondary.insert("secondaryWindow", QJsonObject{{"usedPercent", 1}});
    EXPECT_FALSE(QuotaSnapshot::fromJson(badSecondary));
}
