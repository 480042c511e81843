// The tiles' captions on their plate: each keeps as far from the plate's ends as the plate's
// corners are round, and is drawn whole (shrunk and tightened as far as it may), for figures and
// details of every width the tiles show.
#include "hudview/RailDrawnText.h"
#include "support/QtTextPrinters.h"
#include "ui/cards/RailResourcePaperweight.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace tallix::test {
namespace {

TEST(TileCaptionInsetTest, EachCaptionKeepsThePlatesRadiusFromItsEnds) {
    const struct {
        const char* value;
        const char* detail;
        const char* symbol;
    } captions[] = {
        {"0%", "Idle", "memorychip"},          {"72%", "76 GB", "internaldrive"},
        {"100%", "12", "memorychip"},          {"10%", "900 GB", "internaldrive"},
        {"45%", "120 GB", "internaldrive"},    {"100%", "12 MB", "internaldrive"},
        {"\u2013", "\u2013", "internaldrive"}, {"8%", "3", "memorychip"},
    };
    RailResourcePaperweight label;
    const QRectF plate = RailResourcePaperweight::captionPlate();
    const double radius = RailResourcePaperweight::plateRadius;
    for (const auto& caption : captions) {
        RailResourcePaperweight::Content content;
        content.value = QString::fromUtf8(caption.value);
        content.detail = QString::fromUtf8(caption.detail);
        content.symbol = QString::fromUtf8(caption.symbol);
        label.setContent(content);
        const std::string shown = std::string("\"") + caption.value + " " + caption.detail + "\"";
        const QList<DrawnText> texts = drawnTexts(&label);
        ASSERT_EQ(texts.size(), 2) << shown;
        EXPECT_EQ(texts[0].text, content.value) << shown << ": the figure is not drawn whole";
        EXPECT_EQ(texts[1].text, content.detail) << shown << ": the detail is not drawn whole";
        // Shrunk to fit, never below 0.85 of their sizes (12 and 11 pixels).
        EXPECT_GE(texts[0].pixelSize, 10) << shown;
        EXPECT_GE(texts[1].pixelSize, 9) << shown;
        for (const DrawnText& text : texts) {
            EXPECT_GE(text.box.left(), plate.left() + radius - 0.01)
                << shown << ": \"" << text.text.toStdString() << "\" starts "
                << text.box.left() - plate.left() << " px inside the plate";
            EXPECT_LE(text.box.right(), plate.right() - radius + 0.01)
                << shown << ": \"" << text.text.toStdString() << "\" ends "
                << plate.right() - text.box.right() << " px inside the plate";
        }
    }
}

// The tile repaints with the weather many times a second: the captions' fonts are fitted when
// the texts change, not at every paint.
TEST(TileCaptionInsetTest, TheCaptionsAreFittedOnlyWhenWhatTheyFitChanges) {
    RailResourcePaperweight label;
    QImage picture(label.size(), QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&](int times) {
        for (int i = 0; i < times; ++i)
            label.render(&picture);
    };
    const auto content = [](const char* value, const char* detail) {
        RailResourcePaperweight::Content c;
        c.value = QString::fromUtf8(value);
        c.detail = QString::fromUtf8(detail);
        c.symbol = QStringLiteral("internaldrive");
        return c;
    };
    const struct {
        const char* step;
        std::function<void()> change;
        int paints;
        int fits; // in all, after the step
    } steps[] = {
        {"first paint", [&] { label.setContent(content("10%", "900 GB")); }, 1, 1},
        {"repainted as the weather moves", [] {}, 5, 1},
        {"the same texts again", [&] { label.setContent(content("10%", "900 GB")); }, 3, 1},
        {"another detail", [&] { label.setContent(content("10%", "76 GB")); }, 3, 2},
    };
    for (const auto& step : steps) {
        step.change();
        paint(step.paints);
        EXPECT_EQ(label.captionFits(), step.fits) << step.step;
    }
}

} // namespace
} // namespace tallix::test
