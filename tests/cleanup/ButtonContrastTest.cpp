// The prominent and destructive buttons of the cleanup views, as drawn: each title must read
// against its own fill at 4.5:1 or better, in both schemes and every state.
#include "ui/cleanup/CleanupKit.h"
#include "ui/drawing/SystemColors.h"

#include <QImage>
#include <QMap>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tallix {
namespace {

struct ButtonCase {
    const char* name;
    QColor (*background)(ColorScheme); // null: the bezel keeps its colour
    QColor (*text)(ColorScheme);
};

QColor white(ColorScheme) {
    return Qt::white;
}

void PrintTo(const ButtonCase& c, std::ostream* os) {
    *os << c.name;
}

// The fill is the commonest colour inside the bezel; the title's core is the pixel that
// differs from it most.
double renderedContrast(QPushButton& button) {
    const QImage image = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect inner = image.rect().adjusted(4, 4, -4, -4);
    QMap<QRgb, int> counts;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb fill = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            fill = it.key();
        }
    }
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, SystemColors::contrast(QColor(it.key()), QColor(fill)));
    return best;
}

class ButtonContrastTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ButtonContrastTest, TheTitleReadsOnItsFillInEveryState) {
    const ButtonCase& c = GetParam();
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const char* schemeName = scheme == ColorScheme::dark ? "dark" : "light";
        QPushButton* button = CleanupKit::button(QStringLiteral("Review and Clear\u2026"));
        std::unique_ptr<QPushButton> owner(button);
        button->resize(160, 28);
        CleanupKit::tint(button, c.background ? c.background(scheme) : QColor(), c.text(scheme));
        EXPECT_GE(renderedContrast(*button), 4.5) << schemeName << ", enabled";
        button->setDown(true);
        EXPECT_GE(renderedContrast(*button), 4.5) << schemeName << ", pressed";
        button->setDown(false);
        button->setEnabled(false);
        EXPECT_GE(renderedContrast(*button), 4.5) << schemeName << ", disabled";
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonContrastTest,
                         ::testing::Values(ButtonCase{"ProminentBlue", &SystemColors::blue, &white},
                                           ButtonCase{"DestructiveRed", &SystemColors::red, &white},
                                           ButtonCase{"RedTitleOnTheBezel", nullptr, &SystemColors::red}),
                         [](const ::testing::TestParamInfo<ButtonCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SystemColorsTest, ReadableMovesAColourJustFarEnough) {
    EXPECT_NEAR(SystemColors::contrast(Qt::white, Qt::black), 21, 0.01);
    EXPECT_NEAR(SystemColors::contrast(QColor(0x6C, 0xB2, 0xFC), Qt::white), 2.2, 0.1);
    for (const QColor& colour : {QColor(0x6C, 0xB2, 0xFC), QColor(0xFD, 0x9B, 0x96), QColor(255, 59, 48)}) {
        const QColor onWhite = SystemColors::readable(colour, Qt::white);
        EXPECT_GE(SystemColors::contrast(onWhite, Qt::white), 4.5) << colour.name().toStdString();
        EXPECT_LT(SystemColors::contrast(onWhite, Qt::white), 4.7) << colour.name().toStdString();
        EXPECT_GE(
            SystemColors::contrast(SystemColors::readable(colour, QColor(30, 30, 30)), QColor(30, 30, 30)),
            4.5)
            << colour.name().toStdString();
    }
    // Already readable: unchanged.
    EXPECT_EQ(SystemColors::readable(Qt::black, Qt::white), QColor(Qt::black));
}

} // namespace
} // namespace tallix
