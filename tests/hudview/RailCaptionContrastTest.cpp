// The tiles' captions are drawn on the weather: on every weather, in both schemes, each stays
// readable against what lies right around its glyphs, and what sails behind them (the
// weather's ship) does not show through their lines.
#include "RailDrawnText.h"
#include "RailFixture.h"
#include "core/weather/CruiseWeatherSetting.h"
#include "ui/atmosphere/UsageAtmosphereBackground.h"
#include "ui/cards/RailResourcePaperweight.h"
#include "ui/drawing/SystemColors.h"
#include "ui/hudview/ResourceTile.h"

#include <QApplication>
#include <QPainter>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace tallix::test {
namespace {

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
double captionContrast(const QImage& under, const QImage& shown, const QRect& row, bool lightText) {
    QList<QPoint> changed;
    double least = 1, most = 0;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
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
    QSet<std::pair<int, int>> core;
    QList<double> text;
    for (const QPoint& p : std::as_const(changed)) {
        const double l = SystemColors::luminance(QColor(shown.pixel(p)));
        if (lightText ? l >= edge : l <= edge) {
            core.insert({p.x(), p.y()});
            text.append(l);
        }
    }
    const auto distance = [&core](int x, int y) {
        for (int d = 0; d <= 2; ++d) {
            for (int dy = -d; dy <= d; ++dy) {
                for (int dx = -d; dx <= d; ++dx) {
                    if (core.contains({x + dx, y + dy}))
                        return d;
                }
            }
        }
        return 3;
    };
    QList<double> ring;
    for (int y = row.top(); y <= row.bottom(); ++y) {
        for (int x = row.left(); x <= row.right(); ++x) {
            if (distance(x, y) == 2)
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
            QPixmap weatherPicture = rail.background()->grab();
            {
                QPainter painter(&weatherPicture);
                rail.background()->paintScene(painter);
            }
            const QImage sky = weatherPicture.toImage().convertToFormat(QImage::Format_RGB32);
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
            QPixmap weatherPicture = rail.background()->grab();
            {
                QPainter painter(&weatherPicture);
                rail.background()->paintScene(painter);
            }
            const QImage sky = weatherPicture.toImage().convertToFormat(QImage::Format_RGB32);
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

} // namespace
} // namespace tallix::test
