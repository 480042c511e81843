#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SystemColors.h"
#include "ui/rail/AgentBreathingMotion.h"
#include "ui/rail/AgentStatusRingLight.h"
#include "ui/rail/QuotaArc.h"
#include "ui/rail/QuotaDetailCardShape.h"
#include "ui/rail/RailDetailCardSurface.h"
#include "ui/rail/SeverityStyle.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tallix;

TEST(SeverityStyle, OnlyCriticalGlowsWithItsDeepRedAndThreeLayers) {
    const QColor critical = SeverityStyle::severityColor(QuotaSeverity::critical, ColorScheme::light);
    EXPECT_NEAR(critical.redF(), 0.72, 0.003);
    EXPECT_NEAR(critical.greenF(), 0.0, 0.003);
    EXPECT_NEAR(critical.blueF(), 0.04, 0.003);
    EXPECT_EQ(SeverityStyle::severityColor(QuotaSeverity::abundant, ColorScheme::light),
              SystemColors::blue(ColorScheme::light));
    EXPECT_EQ(SeverityStyle::severityColor(QuotaSeverity::healthy, ColorScheme::dark),
              SystemColors::green(ColorScheme::dark));
    EXPECT_EQ(SeverityStyle::severityColor(QuotaSeverity::caution, ColorScheme::light),
              SystemColors::orange(ColorScheme::light));
    EXPECT_EQ(SeverityStyle::severityColor(QuotaSeverity::low, ColorScheme::light),
              SystemColors::red(ColorScheme::light));

    const auto glow = SeverityStyle::threeLayerGlow(QuotaSeverity::critical, ColorScheme::light);
    ASSERT_EQ(glow.size(), 3);
    EXPECT_NEAR(glow[0].radius, 4.0 / 3, 1e-9);
    EXPECT_NEAR(glow[1].radius, 2.8, 1e-9);
    EXPECT_NEAR(glow[2].radius, 4, 1e-9);
    EXPECT_NEAR(glow[0].colour.alphaF(), 0.28, 0.005);
    EXPECT_NEAR(glow[1].colour.alphaF(), 0.252, 0.005);
    EXPECT_NEAR(glow[2].colour.alphaF(), 0.2016, 0.005);
    const auto text = SeverityStyle::twoLayerGlow(QuotaSeverity::critical, ColorScheme::light);
    ASSERT_EQ(text.size(), 2);
    EXPECT_NEAR(text[1].colour.alphaF(), 0.224, 0.005);

    for (auto severity :
         {QuotaSeverity::abundant, QuotaSeverity::healthy, QuotaSeverity::caution, QuotaSeverity::low}) {
        EXPECT_EQ(SeverityStyle::glowRadius(severity), 0);
        EXPECT_EQ(SeverityStyle::glowColor(severity, ColorScheme::light).alpha(), 0);
        EXPECT_TRUE(SeverityStyle::threeLayerGlow(severity, ColorScheme::light).isEmpty());
    }
}

namespace {

struct Breath {
    double t;
    double thickness;
};

void PrintTo(const Breath& b, std::ostream* os) {
    *os << "t=" << b.t;
}

class BreathingCurve : public ::testing::TestWithParam<Breath> {};

} // namespace

TEST_P(BreathingCurve, EasesThroughTheKeys) {
    EXPECT_NEAR(AgentBreathingMotion::thickness(GetParam().t), GetParam().thickness, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    OneBreath, BreathingCurve,
    ::testing::Values(Breath{0, 4}, Breath{0.4125, 3}, Breath{0.825, 2}, Breath{1.65, 4}, Breath{2.475, 6},
                      Breath{3.3, 4}, Breath{3.3 + 2.475, 6},
                      Breath{781000000.0, AgentBreathingMotion::thickness(std::fmod(781000000.0, 3.3))}));

TEST(AgentStatusRingLight, StandsStillWhenIdleOrUnderReducedMotionAndBrightensOnHover) {
    EXPECT_NEAR(AgentBreathingMotion::intensity(2), 0.52, 1e-9);
    EXPECT_NEAR(AgentBreathingMotion::intensity(4), 0.66, 1e-9);
    EXPECT_NEAR(AgentBreathingMotion::intensity(6), 0.80, 1e-9);

    const AgentStatusRingLight idle(CodexAgentPhase::idle, 53, false);
    EXPECT_FALSE(idle.animates(false));
    EXPECT_EQ(idle.color().alpha(), 0);
    EXPECT_EQ(idle.frame(0.825, false).thickness, 4);

    const AgentStatusRingLight thinking(CodexAgentPhase::thinking, 53, false);
    EXPECT_TRUE(thinking.animates(false));
    EXPECT_FALSE(thinking.animates(true));
    EXPECT_NEAR(thinking.frame(0.825, false).thickness, 2, 1e-9);
    const auto still = thinking.frame(0.825, true);
    EXPECT_EQ(still.thickness, 4);
    EXPECT_NEAR(still.intensity, 0.66, 1e-9);
    EXPECT_NEAR(still.thinOpacity, 0.66 * 0.54, 1e-9);
    EXPECT_NEAR(still.glowOpacity, 0.66 * 0.3, 1e-9);

    const auto hovered = AgentStatusRingLight(CodexAgentPhase::thinking, 53, true).frame(0.825, true);
    EXPECT_NEAR(hovered.thinOpacity, 0.66 * 0.7, 1e-9);
    EXPECT_NEAR(hovered.glowOpacity, 0.66 * 0.42, 1e-9);
    EXPECT_EQ(hovered.thickness, still.thickness);
    EXPECT_EQ(AgentStatusRingLight(CodexAgentPhase::error, 64, false).frameRect({0, 0}),
              QRectF(-37, -37, 74, 74));
}

TEST(QuotaArc, AUsedUpWindowShowsAFullRingAndThePulseSwingsEvery124Seconds) {
    EXPECT_EQ(QuotaArc::filledFraction(0), 1);
    EXPECT_EQ(QuotaArc::filledFraction(-5), 1);
    EXPECT_EQ(QuotaArc::filledFraction(42), 0.42);
    EXPECT_EQ(QuotaArc::filledFraction(150), 1);
    EXPECT_EQ(QuotaArc::filledFraction(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_NEAR(QuotaArc::pulsePhase(0), 0, 1e-9);
    EXPECT_NEAR(QuotaArc::pulsePhase(0.62), 1, 1e-9);
    EXPECT_NEAR(QuotaArc::pulsePhase(1.24), 0, 1e-9);

    // Starts at twelve o'clock and runs clockwise: a quarter ends at three o'clock.
    const QPainterPath quarter = QuotaArc::arcPath({50, 50}, 40, 0.25);
    EXPECT_NEAR(quarter.pointAtPercent(0).x(), 50, 1e-6);
    EXPECT_NEAR(quarter.pointAtPercent(0).y(), 30, 1e-6);
    EXPECT_NEAR(quarter.pointAtPercent(1).x(), 70, 1e-6);
    EXPECT_NEAR(quarter.pointAtPercent(1).y(), 50, 1e-6);
}

TEST(QuotaDetailCardShape, TheArrowKeepsClearOfTheCorners) {
    const QRectF card(0, 0, 278, 200);
    EXPECT_EQ(QuotaDetailCardShape::body(card), QRectF(9, 0, 260, 200));
    EXPECT_EQ(QuotaDetailCardShape(ArrowEdge::leading, 0).arrowCentreY(card), 100);
    EXPECT_EQ(QuotaDetailCardShape(ArrowEdge::leading, 50).arrowCentreY(card), 150);
    EXPECT_EQ(QuotaDetailCardShape(ArrowEdge::leading, 90).arrowCentreY(card), 172);
    EXPECT_EQ(QuotaDetailCardShape(ArrowEdge::leading, -500).arrowCentreY(card), 28);
    // A body under 56 points: the bottom bound wins.
    EXPECT_EQ(QuotaDetailCardShape(ArrowEdge::leading, -500).arrowCentreY(QRectF(0, 0, 100, 40)), 12);
}

TEST(QuotaDetailCardShape, TheArrowIsOnTheEdgeFacingTheRail) {
    const QRectF card(0, 0, 278, 200);
    const QPainterPath leading = QuotaDetailCardShape(ArrowEdge::leading, 30).path(card);
    const QPainterPath trailing = QuotaDetailCardShape(ArrowEdge::trailing, 30).path(card);
    // Near the tip (0 or 278 across, 130 down) and beside it, 12 points above.
    EXPECT_TRUE(leading.contains(QPointF(3, 130)));
    EXPECT_FALSE(leading.contains(QPointF(3, 118)));
    EXPECT_FALSE(leading.contains(QPointF(275, 130)));
    EXPECT_TRUE(trailing.contains(QPointF(275, 130)));
    EXPECT_FALSE(trailing.contains(QPointF(3, 130)));
    // Rounded corners of radius 18 on the body.
    EXPECT_FALSE(leading.contains(QPointF(11, 2)));
    EXPECT_TRUE(leading.contains(QPointF(30, 2)));
    // The rounded tip stops a little short of the rectangle's edge.
    EXPECT_NEAR(leading.boundingRect().left(), 0, 1);
    EXPECT_NEAR(leading.boundingRect().right(), 269, 1e-6);
    EXPECT_NEAR(trailing.boundingRect().right(), 278, 1);
}

TEST(RailDetailCardSurface, GlowsRedOnlyForACriticalLimit) {
    auto render = [](bool critical) {
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        RailDetailCardSurface(critical, ArrowEdge::leading, 0)
            .paint(painter, QRectF(40, 40, 300, 200), ColorScheme::light);
        return image;
    };
    const QImage calm = render(false);
    const QImage alarm = render(true);
    // Inside: the fill; a few points outside the edge: only the glow.
    EXPECT_GT(qAlpha(calm.pixel(190, 140)), 150);
    EXPECT_EQ(qAlpha(calm.pixel(190, 244)), 0);
    const QColor glow = alarm.pixelColor(190, 244);
    EXPECT_GT(glow.alpha(), 20);
    EXPECT_GT(glow.red(), 200);
    EXPECT_LT(glow.green(), 120);
}

TEST(PlainToolTip, OutsideTextShowsLiterally) {
    const QString markup = PlainToolTip::markup(QStringLiteral("Open <b>Evil</b> & co"));
    EXPECT_TRUE(markup.contains(QStringLiteral("&lt;b&gt;Evil&lt;/b&gt; &amp; co"))) << markup.toStdString();
    EXPECT_TRUE(PlainToolTip::markup(QString()).isEmpty());
}
