// A text's height holds every glyph of its last line: a small font's underscore lies below its
// descent, and a card read "node modules" for node_modules when the box ended at the line
// spacing.
#include "ui/drawing/TextBlock.h"
#include "ui/drawing/TextStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tallix {
namespace {

// The lowest row the text inks when drawn at the top of a picture taller than it; -1 for none.
int textBlockLowestInk(const TextBlock& block, int width) {
    QImage image(width, block.height(width) + 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    block.paint(painter, QPointF(0, 0), width, Qt::black);
    painter.end();
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return y;
    return -1;
}

TEST(TextBlockTest, TheHeightHoldsEveryGlyphOfTheLastLine) {
    const QFont desktop = QApplication::font();
    const struct {
        const char* name;
        QFont font;
        QString text;
        int maxLines;
    } cases[] = {
        {"caption", TextStyle::caption(), QStringLiteral("node_modules"), 1},
        {"caption at 12 points",
         [] {
             QFont f = TextStyle::caption();
             f.setPointSizeF(f.pointSizeF() * 12 / 9);
             return f;
         }(),
         QStringLiteral("node_modules"), 1},
        {"caption2", TextStyle::font(TextStyle::Size::caption2), QStringLiteral("__pycache__, .venv"), 1},
        {"wrapped caption", TextStyle::caption(),
         QStringLiteral("Ignored files no build brings back would be lost: .env_local, my_notes"), 0},
        {"monospaced", TextStyle::monospaced(), QStringLiteral("agent/fix_the_thing"), 1},
        {"body", TextStyle::body(), QStringLiteral("gjpqy_"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TextBlock block(c.text, c.font, c.maxLines);
        const int width = c.maxLines == 1 ? block.naturalWidth() : 160;
        const int inked = textBlockLowestInk(block, width);
        ASSERT_GE(inked, 0) << "nothing drawn";
        EXPECT_LT(inked, block.height(width)) << block.lines(width).join(u'|').toStdString();
    }
    EXPECT_EQ(QApplication::font(), desktop);
}

} // namespace
} // namespace tallix
