// The tiles' captions are drawn straight on the weather: on every weather, in both schemes,
// each stays readable against what lies right around its glyphs.
#include "RailFixture.h"
#include "core/weather/CruiseWeatherSetting.h"
#include "ui/atmosphere/UsageAtmosphereBackground.h"
#include "ui/cards/RailResourcePaperweight.h"
#include "ui/drawing/SystemColors.h"
#include "ui/hudview/ResourceTile.h"

#include <QPainter>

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

} // namespace
} // namespace tallix::test
