// The resources section's texts and choices: the overview's value and note, the
// paperweight buttons, the ocean layer buttons, the memory headline, the preview toggle, a
// row's memory and the weather caption.
#include "core/cleanup/ResourcesText.h"
#include "core/cleanup/WeatherChoices.h"

#include <gtest/gtest.h>

namespace tallix {
namespace {

PaperweightLayer layer(const char* id, qint64 bytes, quint32 colour = 0x123456, bool measuring = false) {
    return PaperweightLayer{
        QString::fromLatin1(id), QString::fromLatin1(id), bytes, colour, 0, measuring, {}};
}

PaperweightConfiguration configuration(PaperweightID id, qint64 capacity, std::optional<qint64> free,
                                       QList<PaperweightLayer> layers = {}) {
    PaperweightConfiguration c;
    c.id = id;
    c.capacityBytes = capacity;
    c.freeBytes = free;
    c.layers = std::move(layers);
    return c;
}

TEST(ResourcesText, TheOverviewValueByFrontAndReadings) {
    const PaperweightConfiguration memory =
        configuration(PaperweightID::memory, 1000, 400, {layer("dev", 600)});
    const PaperweightConfiguration storage = configuration(PaperweightID::storage, 1000, 250);
    EXPECT_EQ(ResourcesText::overviewValue(PaperweightID::storage, memory, storage, false), "250 bytes free");
    EXPECT_EQ(ResourcesText::overviewValue(PaperweightID::storage, memory,
                                           configuration(PaperweightID::storage, 1000, std::nullopt), true),
              "Measuring\u2026");
    EXPECT_EQ(ResourcesText::overviewValue(PaperweightID::memory, memory, storage, false), "Unavailable");
    EXPECT_EQ(ResourcesText::overviewValue(PaperweightID::memory,
                                           configuration(PaperweightID::memory, 1000, std::nullopt), storage,
                                           true),
              "Measuring\u2026");
    EXPECT_EQ(ResourcesText::overviewValue(PaperweightID::memory, memory, storage, true), "600 bytes in use");

    EXPECT_EQ(ResourcesText::overviewNote(PaperweightID::storage, true),
              "Preview after clearing the default selection.");
    EXPECT_EQ(ResourcesText::overviewNote(PaperweightID::storage, false),
              "Click an ocean layer to explore what\u2019s using this computer.");
    EXPECT_EQ(ResourcesText::overviewNote(PaperweightID::memory, true),
              "AI tools and repository work form the ocean\u2019s layers.");
}

TEST(ResourcesText, PaperweightButtons) {
    EXPECT_EQ(ResourcesText::paperweightCaption(configuration(PaperweightID::storage, 1000, std::nullopt)),
              "Measuring\u2026");
    EXPECT_EQ(ResourcesText::paperweightCaption(configuration(PaperweightID::storage, 0, 0)),
              "Measuring\u2026");
    EXPECT_EQ(ResourcesText::paperweightCaption(
                  configuration(PaperweightID::storage, 1000, 250, {layer("other", 700), layer("wt", 50)})),
              "75% used");

    const PaperweightConfiguration noLayers = configuration(PaperweightID::memory, 1000, 1000);
    EXPECT_EQ(ResourcesText::selectionOnPress(noLayers, PaperweightID::storage), "mfree");
    EXPECT_EQ(ResourcesText::selectionOnPress(
                  configuration(PaperweightID::memory, 1000, 0, {layer("dev", 1), layer("tool-claude", 2)}),
                  PaperweightID::storage),
              "dev");
    EXPECT_EQ(ResourcesText::selectionOnPress(noLayers, PaperweightID::memory), std::nullopt)
        << "the one in front keeps its selection";
    EXPECT_EQ(ResourcesText::selectionOnPress(configuration(PaperweightID::storage, 0, std::nullopt),
                                              PaperweightID::memory),
              "wt")
        << "whether or not the layer exists";
}

TEST(ResourcesText, OceanLayersEndWithTheFreeLayerInItsOwnColour) {
    const PaperweightConfiguration storage = configuration(
        PaperweightID::storage, 1000, 250, {layer("other", 700, 0x5E9FE3), layer("wt", 50, 0xE2729A, true)});
    const QList<PaperweightLayer> layers = ResourcesText::oceanLayers(storage);
    ASSERT_EQ(layers.size(), 3);
    EXPECT_EQ(layers.last().id, "free");
    EXPECT_EQ(ResourcesText::layerDotColor(layers[0]), 0x447F9Cu);
    EXPECT_EQ(ResourcesText::layerDotColor(layers[1]), 0xE2729Au);
    EXPECT_EQ(ResourcesText::layerDotColor(layers[2]), 0x7CC2C6u);
    EXPECT_EQ(ResourcesText::layerDotColor(configuration(PaperweightID::memory, 1, 1).freeLayer()),
              0x63A6BCu);
    EXPECT_EQ(ResourcesText::layerAmount(layers[1]), "Measuring\u2026");
    EXPECT_EQ(ResourcesText::layerAmount(layers[2]), "250 bytes");
}

TEST(ResourcesText, MemoryHeadlineAndPreviewToggle) {
    EXPECT_EQ(ResourcesText::memoryHeadline(false, 5), "Memory isn't available");
    EXPECT_EQ(ResourcesText::memorySentence(false, 5, 10), "No memory reading is available.");
    EXPECT_EQ(ResourcesText::memoryHeadline(true, quint64(3) << 30), "AI tools use 3 GB of memory");
    EXPECT_EQ(ResourcesText::memorySentence(true, quint64(4) << 30, quint64(16) << 30),
              "4 GB, 25% of this computer's 16 GB");
    EXPECT_EQ(
        ResourcesText::devServersLine(configuration(PaperweightID::memory, 1, 0, {layer("tool-claude", 5)})),
        std::nullopt);
    EXPECT_EQ(ResourcesText::devServersLine(configuration(PaperweightID::memory, 1, 0, {layer("dev", 2000)})),
              "Other repository work uses 2 KB.");

    EXPECT_EQ(ResourcesText::previewTitle(true), "Show today");
    EXPECT_EQ(ResourcesText::previewTitle(false), "Preview clearing");
    EXPECT_FALSE(ResourcesText::previewEnabled(0, false)) << "picks worth nothing";
    EXPECT_FALSE(ResourcesText::previewEnabled(10, true));
    EXPECT_TRUE(ResourcesText::previewEnabled(1, false));
}

TEST(ResourcesText, ARowsMemoryCountsEachProcessOnce) {
    WorkItem item;
    EXPECT_EQ(ResourcesText::memoryBytes(item), 0u);
    const auto process = [](qint32 id, quint64 bytes) {
        WorkProcess p;
        p.id = id;
        p.memoryBytes = bytes;
        return p;
    };
    item.processes = {process(7, 100), process(8, 50), process(7, 100)};
    EXPECT_EQ(ResourcesText::memoryBytes(item), 150u);
}

TEST(WeatherChoices, CaptionOfTheStoredChoice) {
    ASSERT_EQ(WeatherChoices::all().size(), 9);
    EXPECT_EQ(WeatherChoices::all()[5].title, "Storm");
    EXPECT_EQ(WeatherChoices::all()[5].symbol, "cloud.bolt.rain.fill");
    EXPECT_EQ(WeatherChoices::caption("storm", "Storage 40% free"), "Manual weather \u00b7 Storm");
    EXPECT_EQ(WeatherChoices::caption("automatic", "Storage 40% free"), "Storage 40% free");
    EXPECT_EQ(WeatherChoices::caption("hail", "Memory pressure normal"), "Memory pressure normal");
}

} // namespace
} // namespace tallix
