#include "ships/toolkit/ShipPictureCache.h"
#include "ships/toolkit/ShipToolkit.h"

#include <gtest/gtest.h>

using namespace tallix;
namespace Factory = tallix::PaperweightShipFactory;

namespace {

struct ColorCase {
    const char* text;
    QRgb rgb;
};

void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ColorTest : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorTest, ReadsStrictHexOrGivesBlack) {
    const QColor colour = Factory::color(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(colour.rgb() & 0xffffff, GetParam().rgb);
    EXPECT_EQ(colour.alpha(), 255);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ColorTest,
    ::testing::Values(ColorCase{"#3a7bd5", 0x3a7bd5}, ColorCase{"3A7BD5", 0x3a7bd5},
                      ColorCase{"#fff", 0x000fff}, ColorCase{"", 0}, ColorCase{"#", 0}, ColorCase{"##", 0},
                      ColorCase{"#12345g", 0}, ColorCase{"0xff0000", 0}, ColorCase{" #ff0000", 0},
                      ColorCase{"#ff0000 ", 0}, ColorCase{"##ff0000#", 0xff0000}, ColorCase{"#ff#0000", 0},
                      ColorCase{"#80ff0000", 0xff0000}, ColorCase{"#ffffffff", 0xffffff},
                      ColorCase{"#123456789", 0}, ColorCase{"#0000000000ff", 0x0000ff},
                      ColorCase{"+ff0000", 0xff0000}, ColorCase{"#+ff0000", 0xff0000},
                      ColorCase{"++ff0000", 0}, ColorCase{"+", 0}, ColorCase{"-0", 0}, ColorCase{"-1", 0},
                      ColorCase{"-ff0000", 0}, ColorCase{"#FfA0b1", 0xffa0b1}));

TEST(ShipPathTest, ClosesTheOutlineAndKeepsAnEmptyListEmpty) {
    EXPECT_TRUE(Factory::path({}).isEmpty());
    const QPainterPath one = Factory::path({{1, 2}});
    ASSERT_GE(one.elementCount(), 1);
    EXPECT_EQ(one.elementAt(0).type, QPainterPath::MoveToElement);
    const QPainterPath triangle = Factory::path({{0, 0}, {4, 0}, {0, 3}});
    ASSERT_EQ(triangle.elementCount(), 4);
    EXPECT_EQ(QPointF(triangle.elementAt(3)), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(triangle.boundingRect().width(), 4);
}

TEST(ShipTexturedTest, IsDoubleSidedPhysicallyBasedAndUnmetallic) {
    QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    const auto material = Factory::textured(image, 0.3);
    EXPECT_EQ(material->lightingModel, Material::LightingModel::physicallyBased);
    EXPECT_EQ(material->diffuseImage, image);
    EXPECT_DOUBLE_EQ(material->roughness, 0.3);
    EXPECT_DOUBLE_EQ(material->metalness, 0);
    EXPECT_TRUE(material->doubleSided);
}

class ShipPicturesTest : public ::testing::Test {
  protected:
    void SetUp() override { Factory::ShipPictureCaches::clear(); }
    void TearDown() override { Factory::ShipPictureCaches::clear(); }
};

TEST_F(ShipPicturesTest, PaintsEachKindAtItsSizeAndRepeatsPixelForPixel) {
    struct Kind {
        std::shared_ptr<Material> (*make)(const QString&);
        QSize size;
        double roughness;
        double metalness;
    };
    for (const Kind& kind :
         {Kind{Factory::woodMaterial, {256, 128}, 0.72, 0},
          Kind{Factory::metalHullMaterial, {256, 128}, 0.5, 0.15},
          Kind{Factory::sailCloth, {256, 192}, 0.9, 0}, Kind{Factory::plankedWood, {256, 128}, 0.76, 0}}) {
        const auto first = kind.make(QStringLiteral("#8b5a2b"));
        EXPECT_EQ(first->diffuseImage.size(), kind.size);
        EXPECT_EQ(first->diffuseImage.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_DOUBLE_EQ(first->roughness, kind.roughness);
        EXPECT_DOUBLE_EQ(first->metalness, kind.metalness);
        // Painted over the colour, not replacing it.
        const QColor base = first->diffuseImage.pixelColor(100, 70);
        EXPECT_NEAR(base.red(), 0x8b, 40);
        EXPECT_NEAR(base.blue(), 0x2b, 40);
        // The same picture again, and an identical one once the cache is gone.
        const auto second = kind.make(QStringLiteral("#8b5a2b"));
        EXPECT_EQ(second->diffuseImage.cacheKey(), first->diffuseImage.cacheKey());
        EXPECT_NE(second.get(), first.get());
        second->roughness = 0.1;
        EXPECT_DOUBLE_EQ(first->roughness, kind.roughness);
        const QImage kept = first->diffuseImage;
        Factory::ShipPictureCaches::clear();
        const auto repainted = kind.make(QStringLiteral("#8b5a2b"));
        EXPECT_NE(repainted->diffuseImage.cacheKey(), kept.cacheKey());
        EXPECT_EQ(repainted->diffuseImage, kept);
    }
    const auto planks = Factory::plankedWood(QStringLiteral("#b58a54"));
    EXPECT_EQ(planks->wrapS, Material::Wrap::repeat);
    EXPECT_EQ(planks->wrapT, Material::Wrap::repeat);
}

TEST_F(ShipPicturesTest, KeysAreTheColourTextAsPassed) {
    Factory::woodMaterial(QStringLiteral("#8B5A2B"));
    Factory::woodMaterial(QStringLiteral("#8b5a2b"));
    Factory::metalHullMaterial(QStringLiteral("#8b5a2b"));
    Factory::sailCloth(QStringLiteral("#8b5a2b"));
    EXPECT_EQ(Factory::ShipPictureCaches::detailKeys(),
              (QStringList{"cloth-#8b5a2b", "steel-#8b5a2b", "wood-#8b5a2b", "wood-#8B5A2B"}));
    Factory::plankedWood(QStringLiteral("#8B5A2B"));
    Factory::plankedWood(QStringLiteral("#8b5a2b"));
    EXPECT_EQ(Factory::ShipPictureCaches::plankKeys(), (QStringList{"#8B5A2B", "#8b5a2b"}));
}

QString numbered(int i) {
    return QStringLiteral("#%1").arg(i, 6, 16, QLatin1Char('0'));
}

TEST_F(ShipPicturesTest, ThirtyThirdPlankColourEvictsTheSmallestKeyEvenIfJustUsed) {
    for (int i = 1; i <= 32; ++i)
        Factory::plankedWood(numbered(i));
    Factory::plankedWood(numbered(1));
    EXPECT_EQ(Factory::ShipPictureCaches::plankKeys().size(), 32);
    Factory::plankedWood(QStringLiteral("#000000"));
    const QStringList keys = Factory::ShipPictureCaches::plankKeys();
    EXPECT_EQ(keys.size(), 32);
    // The newcomer sorts first but stays; the smallest of the old ones went.
    EXPECT_TRUE(keys.contains(QStringLiteral("#000000")));
    EXPECT_FALSE(keys.contains(numbered(1)));
    EXPECT_TRUE(keys.contains(numbered(2)));
}

TEST_F(ShipPicturesTest, ThirtyThirdDetailPictureEvictsTheLeastRecentlyUsed) {
    for (int i = 1; i <= 32; ++i)
        Factory::woodMaterial(numbered(i));
    Factory::woodMaterial(numbered(1));
    Factory::woodMaterial(numbered(33));
    const QStringList keys = Factory::ShipPictureCaches::detailKeys();
    EXPECT_EQ(keys.size(), 32);
    EXPECT_EQ(keys.first(), "wood-" + numbered(33));
    EXPECT_TRUE(keys.contains("wood-" + numbered(1)));
    EXPECT_FALSE(keys.contains("wood-" + numbered(2)));
}

TEST(ShipPictureCacheTest, CostLimitDropsLeastRecentAndRefusesOversizedEntries) {
    ShipPictureCache cache(10, 100);
    const QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    cache.insert("a", image, 40);
    cache.insert("b", image, 40);
    ASSERT_TRUE(cache.find("a"));
    cache.insert("c", image, 40);
    EXPECT_EQ(cache.keys(), (QStringList{"c", "a"}));
    EXPECT_EQ(cache.totalCost(), 80);
    // Re-inserting a key replaces its cost instead of adding to it.
    cache.insert("a", image, 10);
    EXPECT_EQ(cache.totalCost(), 50);
    cache.insert("huge", image, 101);
    EXPECT_FALSE(cache.find("huge"));
    EXPECT_EQ(cache.keys(), (QStringList{"a", "c"}));
    EXPECT_EQ(cache.totalCost(), 50);
}

} // namespace
