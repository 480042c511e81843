#include "core/paperweights/PaperweightConfiguration.h"
#include "core/paperweights/PaperweightID.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallix;

namespace {

PaperweightConfiguration withLayers(std::initializer_list<qint64> amounts) {
    PaperweightConfiguration configuration;
    for (qint64 bytes : amounts) {
        PaperweightLayer layer;
        layer.bytes = bytes;
        configuration.layers.append(layer);
    }
    return configuration;
}

} // namespace

TEST(PaperweightConfiguration, UsedBytesSkipsNegativeLayersAndSaturates) {
    EXPECT_EQ(withLayers({}).usedBytes(), 0);
    EXPECT_EQ(withLayers({5, -3, 7}).usedBytes(), 12);
    constexpr qint64 twoTo62 = qint64(1) << 62;
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    EXPECT_EQ(withLayers({twoTo62, twoTo62}).usedBytes(), largest);
    EXPECT_EQ(withLayers({twoTo62, twoTo62, 5, -1, twoTo62}).usedBytes(), largest);
}

TEST(PaperweightConfiguration, FreeLayerByPaperweight) {
    PaperweightConfiguration storage;
    storage.id = PaperweightID::storage;
    PaperweightLayer free = storage.freeLayer();
    EXPECT_EQ(free.id, "free");
    EXPECT_EQ(free.title, "Free space");
    EXPECT_EQ(free.bytes, 0);
    EXPECT_TRUE(free.isMeasuring) << "no disk reading";
    EXPECT_EQ(free.colorHex, 0xB4B2A9u);
    EXPECT_EQ(free.inkHex, 0x343430u);

    storage.freeBytes = -10;
    free = storage.freeLayer();
    EXPECT_EQ(free.bytes, 0);
    EXPECT_FALSE(free.isMeasuring);

    PaperweightConfiguration memory;
    memory.id = PaperweightID::memory;
    memory.freeBytes = 4096;
    free = memory.freeLayer();
    EXPECT_EQ(free.id, "mfree");
    EXPECT_EQ(free.title, "Other memory");
    EXPECT_EQ(free.bytes, 4096);
    EXPECT_TRUE(free.processIDs.isEmpty());
}

TEST(PaperweightID, RawValuesInCaseOrder) {
    EXPECT_EQ(PaperweightIDCoding::all(),
              (QList<PaperweightID>{PaperweightID::memory, PaperweightID::storage}));
    EXPECT_EQ(PaperweightIDCoding::rawValue(PaperweightID::storage), "storage");
    EXPECT_EQ(PaperweightIDCoding::fromRawValue("memory"), PaperweightID::memory);
    EXPECT_EQ(PaperweightIDCoding::fromRawValue("Memory"), std::nullopt);
}
