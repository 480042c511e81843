#include "ships/pirate/PirateToolkit.h"

#include <gtest/gtest.h>

using namespace tallix;
namespace Factory = tallix::PaperweightShipFactory;
using Factory::PirateEmblem;

namespace {

const QString cloth = QStringLiteral("#f5ead5");

QImage canvas(std::optional<PirateEmblem> emblem, std::optional<QString> stripe = std::nullopt) {
    return Factory::pirateCanvas(cloth, stripe, emblem);
}

// Pixels far from the cloth colour: the emblem's ink, bone and paint.
QList<QPoint> inkPixels(const QImage& image, const QRect& area) {
    const QRgb base = Factory::color(cloth).rgb();
    QList<QPoint> pixels;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - qRed(base)) + std::abs(qGreen(p) - qGreen(base)) +
                    std::abs(qBlue(p) - qBlue(base)) >
                200)
                pixels.append(QPoint(x, y));
        }
    }
    return pixels;
}

TEST(PirateCanvasTest, PaintsTheSailPictureOnTheFastFormat) {
    const QImage plain = canvas(std::nullopt);
    ASSERT_EQ(plain.size(), QSize(256, 224));
    EXPECT_EQ(plain.format(), QImage::Format_ARGB32_Premultiplied);
    // Cloth between the seams, a darker border, and no emblem.
    EXPECT_EQ(plain.pixelColor(16, 112), Factory::color(cloth));
    EXPECT_LT(plain.pixelColor(5, 112).lightness(), Factory::color(cloth).lightness() - 20);
    EXPECT_TRUE(inkPixels(plain, QRect(20, 20, 216, 184)).isEmpty());
    EXPECT_EQ(canvas(std::nullopt), plain);
}

TEST(PirateCanvasTest, StripesOfTheClothColourChangeNothing) {
    EXPECT_EQ(canvas(PirateEmblem::plainSkull, cloth), canvas(PirateEmblem::plainSkull));
    const QImage striped = canvas(std::nullopt, QStringLiteral("#b6463e"));
    EXPECT_EQ(striped.pixelColor(16, 112), Factory::color(u"#b6463e"));
    EXPECT_EQ(striped.pixelColor(48, 112), Factory::color(cloth));
    EXPECT_EQ(striped.pixelColor(208, 112), Factory::color(u"#b6463e"));
}

TEST(PirateCanvasTest, TheCrewSkullsAreThePlainSkullAndEveryOtherEmblemDiffers) {
    const QImage plain = canvas(PirateEmblem::plainSkull);
    for (const PirateEmblem alias : {PirateEmblem::jewelryMargheritaSkull, PirateEmblem::hanjomaruSkull,
                                     PirateEmblem::dreadnaughtSabreSkull, PirateEmblem::sharkSuperbSkull}) {
        EXPECT_EQ(canvas(alias), plain) << int(alias);
    }
    QList<std::pair<int, QImage>> distinct{{-1, canvas(std::nullopt)}};
    for (int raw = 0; raw < Factory::pirateEmblemCount; ++raw) {
        const auto emblem = PirateEmblem(raw);
        if (emblem == PirateEmblem::jewelryMargheritaSkull || emblem == PirateEmblem::hanjomaruSkull ||
            emblem == PirateEmblem::dreadnaughtSabreSkull || emblem == PirateEmblem::sharkSuperbSkull)
            continue;
        distinct.append({raw, canvas(emblem)});
    }
    ASSERT_EQ(distinct.size(), 15);
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        for (qsizetype j = i + 1; j < distinct.size(); ++j)
            EXPECT_NE(distinct[i].second, distinct[j].second)
                << distinct[i].first << " and " << distinct[j].first;
    }
}

TEST(PirateCanvasTest, EmblemsSitWhereTheyAreDrawnWithoutAFlip) {
    // The smile's ink lies below the centre (y grows downwards), not above the eyes.
    const QImage smiley = canvas(PirateEmblem::slashedSmiley);
    int below = 0, above = 0;
    const QColor gold = Factory::color(u"#e5bd4e");
    for (int y = 112 - 45; y <= 112 + 45; ++y) {
        for (int x = 128 - 25; x <= 128 + 25; ++x) {
            const QColor p = smiley.pixelColor(x, y);
            const bool dark = p.lightness() < 70;
            // Skip the eyes' rows and the band of the slash from corner to corner.
            const bool slash = std::abs((x - 128) * 64.0 / 61 - (y - 112)) < 12;
            if (!dark || slash || (y >= 90 && y <= 112))
                continue;
            (y > 112 ? below : above)++;
        }
    }
    EXPECT_GT(below, 100);
    EXPECT_EQ(above, 0);
    EXPECT_EQ(smiley.pixelColor(128, 75), gold);

    // The straw hat's crown is above the skull, its brim wider than the head.
    const QImage hat = canvas(PirateEmblem::strawHatSkull);
    EXPECT_EQ(hat.pixelColor(128, 112 - 50), Factory::color(u"#deb650"));
    EXPECT_EQ(hat.pixelColor(128 - 52, 112 - 24), Factory::color(u"#deb650"));
    // The spade points up: ink at its top lobe and stem, cloth beside the tip.
    const QImage spade = canvas(PirateEmblem::spade);
    EXPECT_EQ(spade.pixelColor(128, 112 - 40), Factory::color(u"#25262d"));
    EXPECT_EQ(spade.pixelColor(128, 112 + 55), Factory::color(u"#25262d"));
    EXPECT_EQ(spade.pixelColor(128 - 40, 112 - 50), Factory::color(cloth));
}

TEST(PirateCanvasTest, ASailWithoutAPictureShowsThePlainCloth) {
    const auto painted = Factory::pirateSailMaterial(canvas(std::nullopt), cloth);
    EXPECT_FALSE(painted->diffuseImage.isNull());
    EXPECT_TRUE(painted->doubleSided);
    EXPECT_DOUBLE_EQ(painted->roughness, 0.82);
    const auto bare = Factory::pirateSailMaterial(QImage(), cloth);
    EXPECT_TRUE(bare->diffuseImage.isNull());
    EXPECT_EQ(bare->diffuseColor, Factory::color(cloth));
    EXPECT_DOUBLE_EQ(bare->roughness, 0.82);
}

} // namespace
