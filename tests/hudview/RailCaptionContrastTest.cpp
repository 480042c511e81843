// The tiles' captions are drawn on the weather: on every weather, in both schemes, each stays
// readable against what lies right around its glyphs, also with a dark hull or a light sail
// behind it; what sails behind them (the weather's ship) does not show through their lines; and
// each row of them sits on one plate that ends inside the tile.
#include "RailDrawnText.h"
#include "RailFixture.h"
#include "core/weather/CruiseWeatherSetting.h"
#include "support/NearMarks.h"
#include "ui/atmosphere/UsageAtmosphereBackground.h"
#include "ui/cards/RailResourcePaperweight.h"
#include "ui/drawing/SystemColors.h"
#include "ui/hudview/RailTile.h"
#include "ui/hudview/ResourceTile.h"

#include <QApplication>
#include <QPainter>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tallix::test {
namespace {

// The rail's weather as drawn beneath it, without the rail.
QImage captionSky(HUDView& rail) {
    QPixmap picture = rail.background()->grab();
    {
        QPainter painter(&picture);
        rail.background()->paintScene(painter);
    }
    return picture.toImage().convertToFormat(QImage::Format_RGB32);
}

double captionRatio(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

double captionMedian(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// The contrast of a caption drawn over `under` (giving `shown`) within `row`: the glyphs'
// own colour (the changed pixels at the text's end of the changed range: dark text's darkest,
// light text's lightest) against the ring two pixels out from them, whatever was drawn there.
// Pixels in `apart` (another caption's) count neither way.
double captionContrast(const QImage& under, const QImage& shown, const QRect& row, bool lightText,
                       const QRegion& apart = {}) {
    QList<QPoint> changed;
    double least = 1, most = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            if (apart.contains(QPoint(x, y)))
                continue;
            const QRgb a = under.pixel(x, y), b = shown.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                    std::abs(qBlue(a) - qBlue(b)) <
                24)
                continue;
            changed.append(QPoint(x, y));
            least = std::min(least, SystemColors::luminance(QColor(b)));
            most = std::max(most, SystemColors::luminance(QColor(b)));
        }
    }
    if (changed.isEmpty())
        return 0;
    const double edge = lightText ? most - 0.1 * (most - least) : least + 0.1 * (most - least);
    // The glyphs' core, as a mask over the row (no changed pixel lies outside it).
    QImage core(row.size(), QImage::Format_Grayscale8);
    core.fill(0);
    QList<double> text;
    for (const QPoint& p : std::as_const(changed)) {
        const double l = SystemColors::luminance(QColor(shown.pixel(p)));
        if (lightText ? l >= edge : l <= edge) {
            core.scanLine(p.y() - row.top())[p.x() - row.left()] = 255;
            text.append(l);
        }
    }
    // Two pixels from the core: within two of it, not within one.
    const QRect onMask(QPoint(0, 0), row.size());
    const NearMarks withinOne(core, onMask, 1);
    const NearMarks withinTwo(core, onMask, 2);
    const auto ringAt = [&](int x, int y) {
        return withinTwo.at(x - row.left(), y - row.top()) && !withinOne.at(x - row.left(), y - row.top());
    };
    QList<double> ring;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            if (ringAt(x, y) && !apart.contains(QPoint(x, y)))
                ring.append(SystemColors::luminance(QColor(shown.pixel(x, y))));
        }
    }
    return captionRatio(captionMedian(text), captionMedian(ring));
}

class RailCaptionContrastTest : public RailFixture {};

TEST_F(RailCaptionContrastTest, TheTileCaptionsReadOnEveryWeather) {
    answer({limit(QStringLiteral("codex"), AIToolID::chatGPT(), 60)});
    start();
    const CruiseWeather weathers[] = {CruiseWeather::sunny,   CruiseWeather::cloudy, CruiseWeather::rain,
                                      CruiseWeather::thunder, CruiseWeather::storm,  CruiseWeather::typhoon,
                                      CruiseWeather::snow,    CruiseWeather::night};
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        appearance.setColorScheme(scheme);
        for (const CruiseWeather weather : weathers) {
            CruiseWeatherSetting::of(defaults)->setWeather(weather);
            HUDView& rail = showView(true);
            ASSERT_FALSE(rail.isPanelHovered());
            // The weather paints on the rail's host, beneath the rail: its picture on its own.
            const QImage sky = captionSky(rail);
            for (RailTile* tile : {rail.liveWorkTile(), rail.storageTile()}) {
                ASSERT_NE(tile, nullptr);
                RailResourcePaperweight* label = static_cast<ResourceTile*>(tile)->label();
                const QRect at(label->mapTo(rail.rail(), QPoint(0, 0)), label->size());
                const QImage under = sky.copy(at);
                QImage shown = under;
                {
                    QPainter painter(&shown);
                    label->render(&painter, QPoint(0, 0), QRegion(label->rect()), {});
                }
                const QRect row(0, 37, label->width(), 16);
                const double contrast = captionContrast(under, shown, row, scheme == ColorScheme::dark);
                EXPECT_GE(contrast, 4.5) << CruiseWeatherCoding::rawValue(weather).toStdString() << " in the "
                                         << (scheme == ColorScheme::dark ? "dark" : "light") << " scheme, \""
                                         << label->content().value.toStdString() << " "
                                         << label->content().detail.toStdString() << "\"";
            }
        }
    }
}

// How much of a change behind the label shows through each caption's line: the mean change
// of its pixels against the change behind, 0 (none) to 1 (all of it).
QList<double> captionSeeThrough(QWidget* label, const QImage& under, const QImage& changedUnder) {
    const auto drawOver = [label](QImage image) {
        QPainter painter(&image);
        label->render(&painter, QPoint(0, 0), QRegion(label->rect()), {});
        return image;
    };
    const QImage plain = drawOver(under), changed = drawOver(changedUnder);
    QList<double> shares;
    for (const DrawnText& text : drawnTexts(label)) {
        const QRect box = text.box.toAlignedRect().intersected(label->rect());
        double shown = 0, behind = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const auto change = [x, y](const QImage& a, const QImage& b) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    return std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                           std::abs(qBlue(p) - qBlue(q));
                };
                shown += change(plain, changed);
                behind += change(under, changedUnder);
            }
        }
        shares.append(behind > 0 ? shown / behind : 0);
    }
    return shares;
}

// The weather's ship floats at the tiles' height on many rails: what passes behind a caption
// shows no more than faintly through its line, at any desktop font, in both schemes.
TEST_F(RailCaptionContrastTest, WhatSailsBehindTheCaptionsDoesNotShowThroughThem) {
    answer({limit(QStringLiteral("codex"), AIToolID::chatGPT(), 60)});
    start();
    CruiseWeatherSetting::of(defaults)->setWeather(CruiseWeather::sunny);
    const QFont font = QApplication::font();
    const auto restore = qScopeGuard([&] { QApplication::setFont(font); });
    for (const double points : {0.0, 12.0, 14.0}) {
        if (points > 0) {
            QFont larger = font;
            larger.setPointSizeF(points);
            QApplication::setFont(larger);
        }
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            SCOPED_TRACE(std::to_string(points) +
                         (scheme == ColorScheme::dark ? " points, dark" : " points, light"));
            appearance.setColorScheme(scheme);
            HUDView& rail = showView(true);
            const QImage sky = captionSky(rail);
            for (RailTile* tile : {rail.liveWorkTile(), rail.storageTile()}) {
                RailResourcePaperweight* label = static_cast<ResourceTile*>(tile)->label();
                RailResourcePaperweight::Content content = label->content();
                content.value = QStringLiteral("72%");
                content.detail = QStringLiteral("77 GB");
                label->setContent(content);
                const QImage under = sky.copy(QRect(label->mapTo(rail.rail(), QPoint(0, 0)), label->size()));
                // A hull and a sail across the caption row: the darkest and the lightest there is.
                for (const QColor passing : {QColor(Qt::black), QColor(Qt::white)}) {
                    QImage behind = under;
                    QPainter(&behind).fillRect(QRect(0, 37, label->width(), 16), passing);
                    const QList<double> shares = captionSeeThrough(label, under, behind);
                    ASSERT_EQ(shares.size(), 2);
                    for (const double share : shares)
                        EXPECT_LE(share, 0.2) << "of the " << passing.name().toStdString() << " behind shows";
                }
            }
        }
    }
}

// How much of the backdrop what the label draws covers at each pixel: 0 where the backdrop shows
// untouched, 1 where the drawing hides it; from the label drawn over black and over white.
class DrawnCover {
  public:
    explicit DrawnCover(QWidget* label)
        : m_overBlack(drawnOn(label, Qt::black)), m_overWhite(drawnOn(label, Qt::white)) {}

    double at(int x, int y) const {
        const QRgb black = m_overBlack.pixel(x, y), white = m_overWhite.pixel(x, y);
        const int shown =
            (qRed(white) - qRed(black)) + (qGreen(white) - qGreen(black)) + (qBlue(white) - qBlue(black));
        return 1 - shown / (3 * 255.0);
    }

  private:
    static QImage drawnOn(QWidget* label, const QColor& backdrop) {
        QImage image(label->size(), QImage::Format_RGB32);
        image.fill(backdrop);
        QPainter painter(&image);
        label->render(&painter, QPoint(0, 0), QRegion(label->rect()), {});
        return image;
    }

    QImage m_overBlack, m_overWhite;
};

// Where the label draws its symbol: what covers its plate's inside more than the plate does,
// away from its texts.
QRect drawnSymbol(QWidget* label, const QRegion& texts, const QRect& row) {
    const DrawnCover cover(label);
    const QRect inside = row.adjusted(3, 3, -3, -3);
    double plate = 1;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            plate = std::min(plate, cover.at(x, y));
    QRect box;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (cover.at(x, y) > plate + 0.02 && !texts.contains(QPoint(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Each row of captions sits on one plate, not a blot per caption: the plate covers the row from
// side to side between its rounded ends and ends inside the tile, whose outermost pixels stay
// the weather's (a plate running into the edge shows cut there). On every weather, and with a
// dark hull or a light sail behind the row, every caption keeps 4.5:1, a shrunk one included,
// and so does the resource's symbol beside a short detail.
TEST_F(RailCaptionContrastTest, EachRowOfCaptionsSitsOnOnePlateInsideTheTile) {
    answer({limit(QStringLiteral("codex"), AIToolID::chatGPT(), 60)});
    start();
    const CruiseWeather weathers[] = {CruiseWeather::sunny,   CruiseWeather::cloudy, CruiseWeather::rain,
                                      CruiseWeather::thunder, CruiseWeather::storm,  CruiseWeather::typhoon,
                                      CruiseWeather::snow,    CruiseWeather::night};
    const struct {
        const char* value;
        const char* detail;
    } captions[] = {{"0%", "Idle"},
                    {"72%", "76 GB"},
                    {"100%", "12"},
                    {"\u2013", "\u2013"},
                    {"10%", "900 GB"}}; // the last shrunk and tightened
    const QRect row(0, 37, RailTile::tileSize.width(), 16);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        appearance.setColorScheme(scheme);
        for (const CruiseWeather weather : weathers) {
            const std::string where =
                CruiseWeatherCoding::rawValue(weather).toStdString() +
                (scheme == ColorScheme::dark ? " in the dark scheme" : " in the light scheme");
            CruiseWeatherSetting::of(defaults)->setWeather(weather);
            HUDView& rail = showView(true);
            const QImage sky = captionSky(rail);
            for (RailTile* tile : {rail.liveWorkTile(), rail.storageTile()}) {
                RailResourcePaperweight* label = static_cast<ResourceTile*>(tile)->label();
                ASSERT_EQ(label->geometry(), tile->rect()) << "the label is the tile";
                const QImage under = sky.copy(QRect(label->mapTo(rail.rail(), QPoint(0, 0)), label->size()));
                for (const auto& caption : captions) {
                    RailResourcePaperweight::Content content = label->content();
                    content.value = QString::fromUtf8(caption.value);
                    content.detail = QString::fromUtf8(caption.detail);
                    label->setContent(content);
                    const std::string shown = where + ", \"" + caption.value + " " + caption.detail + "\"";
                    const QList<DrawnText> texts = drawnTexts(label);
                    ASSERT_EQ(texts.size(), 2) << shown;
                    QRegion textBoxes;
                    for (const DrawnText& text : texts)
                        textBoxes += text.box.toAlignedRect().adjusted(-1, -1, 1, 1);
                    std::optional<QRect> symbol;
                    if (RailResourcePaperweight::showsSymbol(label->content())) {
                        symbol = drawnSymbol(label, textBoxes, row);
                        ASSERT_FALSE(symbol->isEmpty()) << shown << ": its symbol";
                    }
                    // The weather with its ship where it sails, then a hull and a sail across the row.
                    for (const std::optional<QColor> passing :
                         {std::optional<QColor>(), std::optional<QColor>(Qt::black),
                          std::optional<QColor>(Qt::white)}) {
                        QImage behind = under;
                        if (passing)
                            QPainter(&behind).fillRect(row, *passing);
                        QImage drawn = behind;
                        {
                            QPainter painter(&drawn);
                            label->render(&painter, QPoint(0, 0), QRegion(label->rect()), {});
                        }
                        // Each caption on its own: a small one's thin strokes read less than a
                        // large one's beside it.
                        for (const DrawnText& text : texts)
                            EXPECT_GE(captionContrast(behind, drawn, text.box.toAlignedRect() & row,
                                                      scheme == ColorScheme::dark),
                                      4.5)
                                << shown
                                << (passing ? " over " + passing->name().toStdString() : std::string())
                                << ": \"" << text.text.toStdString() << "\" at " << text.pixelSize << " px";
                        if (symbol)
                            EXPECT_GE(captionContrast(behind, drawn, symbol->adjusted(-3, -3, 3, 3) & row,
                                                      scheme == ColorScheme::dark, textBoxes),
                                      4.5)
                                << shown
                                << (passing ? " over " + passing->name().toStdString() : std::string())
                                << ": its symbol " << label->content().symbol.toStdString();
                    }
                    if (weather != weathers[0])
                        continue; // the plate is the same on every weather
                    const DrawnCover cover(label);
                    for (int y = row.top(); y <= row.bottom(); ++y) {
                        EXPECT_LE(cover.at(row.left(), y), 0.1)
                            << shown << ": cut by the tile's left edge at " << y;
                        EXPECT_LE(cover.at(row.right(), y), 0.1)
                            << shown << ": cut by the tile's right edge at " << y;
                    }
                    for (int x = row.left(); x <= row.right(); ++x)
                        EXPECT_LE(cover.at(x, row.bottom()), 0.1)
                            << shown << ": cut by the tile's foot at " << x;
                    // Side to side, between the plate's rounded ends.
                    for (const int y : {row.top() + 4, row.center().y(), row.bottom() - 4})
                        for (int x = row.left() + 5; x <= row.right() - 5; ++x)
                            EXPECT_GE(cover.at(x, y), 0.8)
                                << shown << ": the row's plate is open at " << x << ", " << y;
                }
            }
        }
    }
}

} // namespace
} // namespace tallix::test
