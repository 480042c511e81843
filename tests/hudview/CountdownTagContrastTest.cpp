// A countdown tag's text stands on its capsule, and the capsule on whatever weather lies behind
// the rail: over a white and a black sky and over the brightest and the darkest patch of every
// weather, in both schemes and for every severity, the text keeps 4.5:1 against the capsule
// around it, as drawn.
#include "RailFixture.h"
#include "core/weather/CruiseWeatherSetting.h"
#include "support/SeverityName.h"
#include "ui/atmosphere/UsageAtmosphereBackground.h"
#include "ui/drawing/SystemColors.h"
#include "ui/rail/CountdownTag.h"
#include "ui/rail/SeverityStyle.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tallix::test {
namespace {

double tagMedian(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

struct DrawnTagText {
    double contrast = 0;
    // The colour of its fully covered pixels.
    QColor colour;
};

// The text of a drawn tag within `inner`: the capsule is what most of it shows; the text's
// colour, that of its fully covered pixels, the furthest from the capsule; what it stands on,
// the ring two pixels out from its core (the pixels within a tenth of the furthest), whatever
// was drawn there.
DrawnTagText drawnTagText(const QImage& shown, const QRect& inner) {
    QList<double> all;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x)
            all.append(SystemColors::luminance(QColor(shown.pixel(x, y))));
    }
    const double capsule = tagMedian(all);
    const auto [least, most] = std::minmax_element(all.cbegin(), all.cend());
    const bool lightText = (*most + 0.05) / (capsule + 0.05) > (capsule + 0.05) / (*least + 0.05);
    const double furthest = lightText ? *most : *least;
    const double edge = furthest - 0.1 * (furthest - capsule);
    QColor colour;
    QImage core(inner.size(), QImage::Format_Grayscale8);
    core.fill(0);
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const double l = SystemColors::luminance(QColor(shown.pixel(x, y)));
            if (lightText ? l >= edge : l <= edge)
                core.setPixel(x - inner.left(), y - inner.top(), 255);
            if (l == furthest)
                colour = shown.pixelColor(x, y);
        }
    }
    const auto inCore = [&core](int x, int y) { return core.valid(x, y) && qGray(core.pixel(x, y)) != 0; };
    const auto distance = [&inCore](int x, int y) {
        for (int d = 0; d <= 2; ++d) {
            for (int dy = -d; dy <= d; ++dy) {
                for (int dx = -d; dx <= d; ++dx) {
                    if (inCore(x + dx, y + dy))
                        return d;
                }
            }
        }
        return 3;
    };
    QList<double> ring;
    for (int y = 0; y < inner.height(); ++y) {
        for (int x = 0; x < inner.width(); ++x) {
            if (distance(x, y) == 2)
                ring.append(SystemColors::luminance(QColor(shown.pixel(inner.left() + x, inner.top() + y))));
        }
    }
    const double backdrop = tagMedian(ring);
    return {(std::max(furthest, backdrop) + 0.05) / (std::min(furthest, backdrop) + 0.05), colour};
}

// How far apart two hues are, in degrees around the circle.
double hueDistance(const QColor& a, const QColor& b) {
    const double d = std::fmod(std::abs(a.hslHueF() - b.hslHueF()) * 360, 360.0);
    return std::min(d, 360 - d);
}

// Where a patch of a given size is brightest and where darkest in a picture, by its mean
// luminance.
class TagSkyPatches {
  public:
    explicit TagSkyPatches(const QImage& picture) : m_width(picture.width()), m_height(picture.height()) {
        // Sums over the rectangle above and left of each point: any patch's sum in four reads.
        m_sums.assign(static_cast<size_t>((m_width + 1) * (m_height + 1)), 0);
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x)
                at(x + 1, y + 1) = SystemColors::luminance(QColor(picture.pixel(x, y))) + at(x, y + 1) +
                                   at(x + 1, y) - at(x, y);
        }
    }

    QPoint brightest(QSize size) const { return extreme(size, 1); }
    QPoint darkest(QSize size) const { return extreme(size, -1); }

  private:
    double& at(int x, int y) { return m_sums[static_cast<size_t>(y * (m_width + 1) + x)]; }
    double sum(int x, int y) const { return m_sums[static_cast<size_t>(y * (m_width + 1) + x)]; }

    QPoint extreme(QSize size, double sign) const {
        QPoint best;
        double bestValue = -1e9;
        for (int y = 0; y + size.height() <= m_height; ++y) {
            for (int x = 0; x + size.width() <= m_width; ++x) {
                const double value = sum(x + size.width(), y + size.height()) - sum(x, y + size.height()) -
                                     sum(x + size.width(), y) + sum(x, y);
                if (sign * value > bestValue) {
                    bestValue = sign * value;
                    best = QPoint(x, y);
                }
            }
        }
        return best;
    }

    int m_width;
    int m_height;
    std::vector<double> m_sums;
};

struct TagSky {
    std::string name;
    QImage picture;
    // Where the tags go: the brightest and the darkest patch, or anywhere on a plain sky.
    std::function<QPoint(QSize)> place;
};

class CountdownTagContrastTest : public RailFixture {
  protected:
    QList<TagSky> skies() {
        QList<TagSky> list;
        for (const QColor plain : {QColor(Qt::white), QColor(Qt::black)}) {
            QImage picture(80, 40, QImage::Format_RGB32);
            picture.fill(plain);
            list.append({plain == Qt::white ? "a white sky" : "a black sky", picture,
                         [](QSize) { return QPoint(8, 8); }});
        }
        for (const CruiseWeather weather : CruiseWeatherCoding::all()) {
            CruiseWeatherSetting::of(defaults)->setWeather(weather);
            HUDView& rail = showView(false);
            QPixmap weatherPicture = rail.background()->grab();
            {
                QPainter painter(&weatherPicture);
                rail.background()->paintScene(painter);
            }
            // The band between the outline's rounded corners, where every pixel is sky.
            const int corner = static_cast<int>(std::ceil(rail.background()->configuration().cornerRadius));
            const QImage sky = weatherPicture.toImage()
                                   .convertToFormat(QImage::Format_RGB32)
                                   .copy(weatherPicture.rect().adjusted(0, corner, 0, -corner));
            const std::string name = CruiseWeatherCoding::rawValue(weather).toStdString();
            const auto patches = std::make_shared<TagSkyPatches>(sky);
            list.append({"the brightest of " + name, sky,
                         [patches](QSize size) { return patches->brightest(size); }});
            list.append(
                {"the darkest of " + name, sky, [patches](QSize size) { return patches->darkest(size); }});
        }
        view.reset();
        return list;
    }
};

TEST_F(CountdownTagContrastTest, EveryTagsTextReadsOnItsCapsuleOverEverySky) {
    answer({limit(QStringLiteral("codex"), AIToolID::chatGPT(), 60)});
    start();
    const QuotaSeverity severities[] = {QuotaSeverity::abundant, QuotaSeverity::healthy,
                                        QuotaSeverity::caution, QuotaSeverity::low, QuotaSeverity::critical};
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        appearance.setColorScheme(scheme);
        const char* schemeName = scheme == ColorScheme::dark ? "dark" : "light";
        const QList<TagSky> all = skies();
        for (const QuotaSeverity severity : severities) {
            // A full tag with its reset credits, and the condensed form of two tags side by side.
            for (const bool condensed : {false, true}) {
                CountdownTag tag(&appearance);
                CountdownTag::Content content;
                content.resetAt = condensed ? railStart.addDays(4) : railStart.addSecs(3 * 3600);
                content.credits = condensed ? std::nullopt : std::optional<int>(3);
                content.isCondensed = condensed;
                content.severity = severity;
                tag.setContent(content, railStart);
                const QSize size = tag.size();
                ASSERT_FALSE(size.isEmpty());
                for (const TagSky& sky : all) {
                    const QImage under = sky.picture.copy(QRect(sky.place(size), size));
                    QImage shown = under;
                    {
                        QPainter painter(&shown);
                        tag.render(&painter, QPoint(0, 0), QRegion(tag.rect()), {});
                    }
                    // Within the capsule, clear of its rounded ends.
                    const int inset = condensed ? 3 : 4;
                    const QRect inner(inset, 3, size.width() - 2 * inset, size.height() - 6);
                    const DrawnTagText text = drawnTagText(shown, inner);
                    const std::string where = "\"" + tag.text().toStdString() + "\" " +
                                              severityName(severity) + " over " + sky.name + " in the " +
                                              schemeName + " scheme";
                    EXPECT_GE(text.contrast, 4.5) << where;
                    // Made lighter or darker at most: the severity still shows.
                    EXPECT_LE(hueDistance(text.colour, SeverityStyle::severityColor(severity, scheme)), 4)
                        << where << ", drawn in " << text.colour.name().toStdString();
                }
            }
        }
    }
}

} // namespace
} // namespace tallix::test
