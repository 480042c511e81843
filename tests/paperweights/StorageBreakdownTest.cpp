#include "core/paperweights/StorageBreakdown.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <limits>

using namespace tallix;

namespace {

const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

StorageBreakdown sample() {
    return StorageBreakdown{40'000'000'000, 9'000'000'000, 3'500'000'000, 12'000'000,
                            reference.addMSecs(789'000'123'456)};
}

struct DecodeCase {
    const char* name;
    const char* json;
};

void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class StorageBreakdownRejects : public ::testing::TestWithParam<DecodeCase> {};

} // namespace

TEST(StorageBreakdown, EncodesTheFiveMembersAndReadsThemBack) {
    const StorageBreakdown breakdown = sample();
    const QJsonObject object = QJsonDocument::fromJson(breakdown.encoded()).object();
    EXPECT_EQ(object.keys(),
              (QStringList{"cacheBytes", "freeableBytes", "measuredAt", "toolBytes", "worktreeBytes"}));
    // Seconds since 2001, not since 1970.
    EXPECT_DOUBLE_EQ(object.value("measuredAt").toDouble(), 789'000'123.456);
    EXPECT_EQ(object.value("worktreeBytes").toInteger(), 40'000'000'000);
    EXPECT_EQ(StorageBreakdown::decode(breakdown.encoded()), breakdown);
}

TEST(StorageBreakdown, TheReferenceDateIsWrittenAsZero) {
    StorageBreakdown breakdown = sample();
    breakdown.measuredAt = reference;
    EXPECT_EQ(QJsonDocument::fromJson(breakdown.encoded()).object().value("measuredAt").toDouble(-1), 0);
    EXPECT_EQ(StorageBreakdown::decode(breakdown.encoded()), breakdown);
}

TEST(StorageBreakdown, KeepsEveryDigitOfLargeCountsAndIgnoresOtherMembers) {
    const auto decoded = StorageBreakdown::decode(
        R"({"extra":[1,2],"worktreeBytes":123456789012345678,"cacheBytes":-5,"toolBytes":0,)"
        R"("freeableBytes":9007199254740993,"measuredAt":-12.5})");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->worktreeBytes, 123456789012345678);
    EXPECT_EQ(decoded->cacheBytes, -5);
    EXPECT_EQ(decoded->freeableBytes, 9007199254740993);
    EXPECT_EQ(decoded->measuredAt, reference.addMSecs(-12'500));
}

TEST_P(StorageBreakdownRejects, AsNoRecord) {
    EXPECT_EQ(StorageBreakdown::decode(GetParam().json), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StorageBreakdownRejects,
    ::testing::Values(
        DecodeCase{"NoMeasuredAt", R"({"worktreeBytes":1,"cacheBytes":2,"toolBytes":3,"freeableBytes":4})"},
        DecodeCase{"NoToolBytes", R"({"worktreeBytes":1,"cacheBytes":2,"freeableBytes":4,"measuredAt":0})"},
        DecodeCase{"FractionalCount",
                   R"({"worktreeBytes":1.5,"cacheBytes":2,"toolBytes":3,"freeableBytes":4,"measuredAt":0})"},
        DecodeCase{"CountAsText",
                   R"({"worktreeBytes":"1","cacheBytes":2,"toolBytes":3,"freeableBytes":4,"measuredAt":0})"},
        DecodeCase{"CountBeyondSignedRange",
                   R"({"worktreeBytes":9223372036854775808,"cacheBytes":2,"toolBytes":3,)"
                   R"("freeableBytes":4,"measuredAt":0})"},
        DecodeCase{"DateAsText", R"({"worktreeBytes":1,"cacheBytes":2,"toolBytes":3,"freeableBytes":4,)"
                                 R"("measuredAt":"2024-01-01T00:00:00Z"})"},
        DecodeCase{"NullMember",
                   R"({"worktreeBytes":null,"cacheBytes":2,"toolBytes":3,"freeableBytes":4,"measuredAt":0})"},
        DecodeCase{"AnArray", R"([1,2,3,4,0])"}, DecodeCase{"NotJSON", "worktreeBytes=1"},
        DecodeCase{"Empty", ""}));

TEST(StorageBreakdown, LoadsOnlyDataValuesFromTheDefaults) {
    QTemporaryDir folder;
    QSettings defaults(folder.filePath("defaults.ini"), QSettings::IniFormat);
    EXPECT_EQ(StorageBreakdown::load(defaults), std::nullopt) << "never stored";

    defaults.setValue(StorageBreakdown::defaultsKey, sample().encoded());
    EXPECT_EQ(StorageBreakdown::load(defaults), sample());

    // The same JSON as text is not a data value.
    defaults.setValue(StorageBreakdown::defaultsKey, QString::fromUtf8(sample().encoded()));
    EXPECT_EQ(StorageBreakdown::load(defaults), std::nullopt);

    defaults.setValue(StorageBreakdown::defaultsKey, QByteArray("{broken"));
    EXPECT_EQ(StorageBreakdown::load(defaults), std::nullopt);
}

TEST(StorageBreakdown, SameAmountsIgnoresTheMeasuringTime) {
    const StorageBreakdown a = sample();
    StorageBreakdown later = a;
    later.measuredAt = a.measuredAt.addSecs(60);
    EXPECT_TRUE(a.sameAmounts(later));
    EXPECT_NE(a, later);
    EXPECT_FALSE(a.sameAmounts(std::nullopt));
    StorageBreakdown other = a;
    other.freeableBytes += 1;
    EXPECT_FALSE(a.sameAmounts(other));
}

TEST(StorageBreakdown, IsMadeFromAStoragePaperweightOnlyOnceMeasured) {
    auto layer = [](const char* id, qint64 bytes, bool measuring = false) {
        PaperweightLayer l;
        l.id = QString::fromLatin1(id);
        l.bytes = bytes;
        l.isMeasuring = measuring;
        return l;
    };
    PaperweightConfiguration storage;
    storage.id = PaperweightID::storage;
    storage.freeBytes = 100;
    storage.layers = {layer("other", 50), layer("tool", 7), layer("cache", 3), layer("wt", -2)};
    const QDateTime now = reference.addSecs(1000);

    const auto made = StorageBreakdown::make(storage, -1, now);
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, (StorageBreakdown{0, 3, 7, 0, now})) << "a negative layer and negative freeable count 0";

    storage.layers.removeAt(1);
    EXPECT_EQ(StorageBreakdown::make(storage, 5, now)->toolBytes, 0) << "no tool layer";

    storage.layers[1].isMeasuring = true;
    EXPECT_EQ(StorageBreakdown::make(storage, 5, now), std::nullopt) << "cache still measuring";

    storage.layers[1].isMeasuring = false;
    storage.freeBytes.reset();
    EXPECT_EQ(StorageBreakdown::make(storage, 5, now), std::nullopt) << "disk unknown";
    storage.freeBytes = 1;
    storage.layers.clear();
    EXPECT_EQ(StorageBreakdown::make(storage, 5, now), std::nullopt) << "no layers";
}

TEST(StorageBreakdown, ABadStoredValueReadsAsNoRecordAndStaysUntilTheNextGoodWrite) {
    QTemporaryDir folder;
    QSettings defaults(folder.filePath("defaults.ini"), QSettings::IniFormat);
    const QByteArray bad(R"({"worktreeBytes":1,"cacheBytes":2,"toolBytes":3,"freeableBytes":4})");
    defaults.setValue(StorageBreakdown::defaultsKey, bad);
    EXPECT_EQ(StorageBreakdown::load(defaults), std::nullopt);
    EXPECT_EQ(defaults.value(StorageBreakdown::defaultsKey).toByteArray(), bad)
        << "reading leaves it in place";

    StorageBreakdown atReference = sample();
    atReference.measuredAt = reference;
    atReference.save(defaults);
    defaults.sync();
    QSettings reread(folder.filePath("defaults.ini"), QSettings::IniFormat);
    EXPECT_EQ(StorageBreakdown::load(reread), atReference) << "2001-01-01 written as 0 reads back equal";
}
