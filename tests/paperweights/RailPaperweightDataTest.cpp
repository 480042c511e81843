#include "core/paperweights/RailPaperweightData.h"

#include <gtest/gtest.h>

using namespace tallix;

TEST(RailPaperweightData, StorageFillsToTheUsedShare) {
    const PaperweightConfiguration empty = RailPaperweightData::storage(std::nullopt);
    EXPECT_EQ(empty.id, PaperweightID::storage);
    EXPECT_EQ(empty.capacityBytes, 0);
    EXPECT_EQ(empty.freeBytes, std::nullopt);
    ASSERT_EQ(empty.layers.size(), 1);
    EXPECT_EQ(empty.layers[0].id, "used");
    EXPECT_EQ(empty.layers[0].title, "Storage");
    EXPECT_EQ(empty.layers[0].bytes, 0);
    EXPECT_EQ(empty.layers[0].colorHex, 0x5E9FE3u);
    EXPECT_EQ(empty.layers[0].inkHex, 0x042C53u);
    EXPECT_EQ(empty.measuredBytes, std::nullopt);

    const PaperweightConfiguration half = RailPaperweightData::storage(DiskSpace{1000, 500});
    EXPECT_EQ(half.capacityBytes, 1000);
    EXPECT_EQ(half.layers[0].bytes, 500);
    EXPECT_EQ(half.freeBytes, 500);

    // More available than the volume holds: nothing used.
    const PaperweightConfiguration odd = RailPaperweightData::storage(DiskSpace{1000, 1500});
    EXPECT_EQ(odd.layers[0].bytes, 0);
    EXPECT_EQ(odd.freeBytes, 1000);
    EXPECT_EQ(RailPaperweightData::usedFraction(DiskSpace{0, 0}), 0);
    EXPECT_EQ(RailPaperweightData::usedFraction(DiskSpace{100, -50}), 1) << "limited to 1";
}

TEST(RailPaperweightData, StorageColourBlendsByFullness) {
    const struct {
        double used;
        quint32 colour;
    } cases[] = {
        {0, 0x5E9FE3},    // nothing used: abundant, the base itself
        {0.3, 0x5E9FE3},  // 70 % free
        {0.5, 0x56A7C7},  // healthy: 0.2 of the way to green
        {0.7, 0xD29840},  // caution
        {0.85, 0xE84949}, // low
        {0.95, 0xB30A17}, // critical
        {1.5, 0xB30A17},  // beyond full counts as full
    };
    for (const auto& c : cases)
        EXPECT_EQ(RailPaperweightData::storageColor(c.used), c.colour) << "used " << c.used;
}
