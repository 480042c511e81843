// The resource ocean's bands, the layer under a point, label placement and the shader's data.
#include "core/sailing/ResourceOceanLayout.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

PaperweightLayer layer(const char* id, qint64 bytes, quint32 colour = 0x102030) {
    PaperweightLayer l;
    l.id = QString::fromLatin1(id);
    l.title = l.id.toUpper();
    l.bytes = bytes;
    l.colorHex = colour;
    return l;
}

PaperweightConfiguration storage(qint64 capacity, QList<PaperweightLayer> layers,
                                 std::optional<qint64> free) {
    PaperweightConfiguration c;
    c.id = PaperweightID::storage;
    c.capacityBytes = capacity;
    c.layers = std::move(layers);
    c.freeBytes = free;
    return c;
}

QList<QPair<double, double>> spans(const ResourceOceanLayout& ocean) {
    QList<QPair<double, double>> result;
    for (const auto& band : ocean.bands)
        result.append({band.start, band.end});
    return result;
}

TEST(ResourceOceanLayout, BandsFollowTheSharesAndReachTheBottom) {
    const ResourceOceanLayout raised(storage(1000, {layer("wt", 300), layer("cache", 200)}, 100));
    EXPECT_EQ(spans(raised), (QList<QPair<double, double>>{{0, 0.3}, {0.3, 0.5}, {0.5, 1}}));
    EXPECT_EQ(raised.bands.last().layer.id, "free");
    EXPECT_EQ(raised.bands.last().layer.bytes, 500) << "the free layer is raised to the unused part";

    const ResourceOceanLayout over(storage(1000, {layer("wt", 900), layer("cache", 600)}, 0));
    ASSERT_EQ(over.bands.size(), 2);
    EXPECT_DOUBLE_EQ(over.bands[0].end, 0.6) << "the sum is the denominator";
    EXPECT_EQ(over.bands.last().end, 1);

    const ResourceOceanLayout empty(storage(1000, {layer("wt", 0), layer("cache", 400)}, 600));
    EXPECT_EQ(empty.bands.size(), 2) << "a layer without bytes has no band";
    EXPECT_EQ(ResourceOceanLayout::selectableLayers(storage(1000, {layer("wt", 0)}, 600)).size(), 2)
        << "but it can still be selected";

    const ResourceOceanLayout unknown(storage(0, {layer("wt", 400)}, std::nullopt));
    ASSERT_EQ(unknown.bands.size(), 1);
    EXPECT_EQ(unknown.bands[0].layer.id, "free");
}

TEST(ResourceOceanLayout, LayerUnderAPoint) {
    const ResourceOceanLayout ocean(storage(1000, {layer("wt", 300), layer("cache", 200)}, 500));
    const QSizeF size(400, 200);
    EXPECT_EQ(ocean.layer({10, 100 + 0.1 * 100}, size, 100)->id, "wt");
    EXPECT_EQ(ocean.layer({10, 100 + 0.4 * 100}, size, 100)->id, "cache");
    EXPECT_EQ(ocean.layer({10, 200}, size, 100)->id, "free") << "the bottom belongs to the last band";
    EXPECT_FALSE(ocean.layer({10, 99}, size, 100)) << "above the sea line";
    EXPECT_FALSE(ocean.layer({401, 150}, size, 100));
    EXPECT_FALSE(ocean.layer({10, 200}, size, 200)) << "a sea line at the bottom leaves no water";
}

TEST(ResourceOceanLayout, ColoursOfTheOceansOwnLayers) {
    EXPECT_EQ(ResourceOceanLayout::bandColor(layer("mfree", 1, 1)), 0x63A6BCu);
    EXPECT_EQ(ResourceOceanLayout::bandColor(layer("free", 1, 1)), 0x7CC2C6u);
    EXPECT_EQ(ResourceOceanLayout::bandColor(layer("other", 1, 1)), 0x447F9Cu);
    EXPECT_EQ(ResourceOceanLayout::bandColor(layer("wt", 1, 0xABCDEF)), 0xABCDEFu);
}

TEST(ResourceOceanLabelLayout, SelectedFirstOthersKeepClearAndBelowTheLine) {
    const ResourceOceanLayout ocean(storage(1000, {layer("wt", 300), layer("cache", 200)}, 500));
    const QHash<QString, QSizeF> sizes{{"wt", {120, 14}}, {"cache", {120, 14}}, {"free", {120, 14}}};
    auto flat = [](double) { return 100.0; };
    const ResourceOceanLabelLayout labels(ocean, {400, 300}, sizes, "cache", flat);
    ASSERT_EQ(labels.placements.size(), 3);
    EXPECT_EQ(labels.placements[0].layerID, "cache");
    EXPECT_EQ(labels.placements[0].frame, QRectF(24, 100 + 200 * 0.4 - 7, 120, 14));
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            EXPECT_FALSE(
                labels.placements[i].frame.intersects(labels.placements[j].frame.adjusted(-4, -2, 4, 2)));

    // A crest under the label pushes it down to 4 points below the line's lowest point there.
    auto crest = [](double x) { return x < 30 ? 180.0 : 100.0; };
    const ResourceOceanLabelLayout pushed(ocean, {400, 300}, {{"wt", {120, 14}}}, "", crest);
    ASSERT_EQ(pushed.placements.size(), 1);
    EXPECT_EQ(pushed.placements[0].frame.top(), 184);

    EXPECT_TRUE(ResourceOceanLabelLayout(ocean, {48, 300}, sizes, "", flat).placements.isEmpty());
    EXPECT_TRUE(ResourceOceanLabelLayout(ocean, {400, 24}, sizes, "", flat).placements.isEmpty());
    EXPECT_TRUE(ResourceOceanLabelLayout(ocean, {400, 300}, {}, "", flat).placements.isEmpty())
        << "no measured text, no label";
}

TEST(ResourceOceanRenderData, TwentyLayersMergeTheDeepestByThickness) {
    QList<PaperweightLayer> layers;
    for (int i = 0; i < 20; ++i)
        layers.append(layer(qPrintable(QStringLiteral("l%1").arg(i)), 50, i < 15 ? 0x000000 : 0xFF0000));
    // Twenty layers of 50 fill the capacity; the free layer gets no band.
    const ResourceOceanRenderData data =
        makeResourceOceanRenderData(storage(1000, layers, 0), {640, 400}, [](double) { return 244.0; });
    ASSERT_EQ(data.layers.size(), 16);
    EXPECT_FLOAT_EQ(data.layers[14][3], 0.75f);
    EXPECT_FLOAT_EQ(data.layers[15][0], 1.0f) << "the average of five red bands";
    EXPECT_EQ(data.layers[15][3], 1.0f);
    EXPECT_FLOAT_EQ(data.surface[0], 0.61f);

    const ResourceOceanRenderData odd =
        makeResourceOceanRenderData(storage(1000, {layer("wt", 500)}, 500), {640, 400}, [](double x) {
            return x < 1 ? std::numeric_limits<double>::quiet_NaN() : x > 600 ? 1000.0 : 0.0;
        });
    EXPECT_FLOAT_EQ(odd.surface[0], 0.61f) << "a non-finite height";
    EXPECT_FLOAT_EQ(odd.surface[1], 0.02f);
    EXPECT_FLOAT_EQ(odd.surface[64], 0.98f);
    EXPECT_FLOAT_EQ(odd.layers[0][0], 0x10 / 255.0f);
}

} // namespace
