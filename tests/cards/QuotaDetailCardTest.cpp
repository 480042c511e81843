#include "ui/cards/QuotaDetailCard.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/cards/CardLabel.h"
#include "ui/cards/CardLinkButton.h"
#include "ui/cards/LiveSessionList.h"
#include "ui/cards/QuotaProgressBar.h"

#include "CardFixtures.h"

#include <gtest/gtest.h>

using namespace tallix;
using test::liveSession;
using test::quotaSnapshot;

namespace {

std::unique_ptr<QuotaDetailCard> card(const QuotaSnapshot& snapshot, QList<LiveSessionWork> work = {},
                                      quint64 memory = 0, std::function<void()> open = {}) {
    return std::make_unique<QuotaDetailCard>(snapshot, std::move(work), memory, ArrowEdge::leading, 0,
                                             std::move(open));
}

} // namespace

TEST(QuotaDetailCard, OneWindowWithoutWork) {
    const auto c = card(quotaSnapshot(42));
    EXPECT_EQ(c->cardSize().width(), 260);
    EXPECT_EQ(c->size().width(), 260 + 56);
    EXPECT_EQ(c->bars().size(), 1);
    EXPECT_EQ(c->dividerCount(), 0);
    EXPECT_EQ(c->workTitle(), nullptr);
    ASSERT_EQ(c->windowTexts().size(), 1);
    EXPECT_EQ(c->windowTexts()[0][0], "5H");
    EXPECT_EQ(c->windowTexts()[0][1], "42% remaining");
    EXPECT_GT(c->cardSize().height(), 60);
}

TEST(QuotaDetailCard, WorkingNowWithTheListAndTheLink) {
    bool opened = false;
    const auto c = card(quotaSnapshot(80, 70),
                        {liveSession("a", AIToolID::claude(), QStringLiteral("/w/a")),
                         liveSession("b", AIToolID::claude(), QStringLiteral("/w/b"))},
                        512ull << 20, [&] { opened = true; });
    EXPECT_EQ(c->cardSize().width(), 300);
    EXPECT_EQ(c->bars().size(), 2);
    EXPECT_EQ(c->dividerCount(), 2);
    ASSERT_NE(c->workTitle(), nullptr);
    EXPECT_EQ(c->workTitle()->text(), "Working now");
    ASSERT_NE(c->memoryLabel(), nullptr);
    EXPECT_EQ(c->memoryLabel()->text(), "512 MB");
    ASSERT_NE(c->sessionList(), nullptr);
    EXPECT_EQ(c->sessionList()->rows().size(), 2);
    ASSERT_NE(c->linkButton(), nullptr);
    EXPECT_EQ(c->linkButton()->text(), QStringLiteral("All branches and worktrees\u2026"));
    c->linkButton()->click();
    EXPECT_TRUE(opened);

    EXPECT_EQ(card(quotaSnapshot(80), {liveSession("a", AIToolID::claude(), {})})->linkButton(), nullptr)
        << "no link without an action";
}

TEST(QuotaDetailCard, MemoryWithoutSessions) {
    const auto memory = card(quotaSnapshot(80), {}, 2ull << 30);
    ASSERT_NE(memory->workTitle(), nullptr);
    EXPECT_EQ(memory->workTitle()->text(), "Memory");
    EXPECT_EQ(memory->memoryLabel()->text(), "2 GB");
    EXPECT_EQ(memory->sessionList(), nullptr);
    EXPECT_EQ(memory->cardSize().width(), 260);
    EXPECT_EQ(memory->dividerCount(), 1);
}

TEST(QuotaDetailCard, PlanBadge) {
    EXPECT_EQ(QuotaDetailCard::planBadgeText(std::nullopt), std::nullopt);
    EXPECT_EQ(QuotaDetailCard::planBadgeText(QString()), std::nullopt);
    EXPECT_EQ(QuotaDetailCard::planBadgeText(QStringLiteral("pro")), "Plan Pro");
    EXPECT_EQ(QuotaDetailCard::planBadgeText(QStringLiteral("TEAM plus")), "Plan Team Plus");
    QuotaSnapshot s = quotaSnapshot(50);
    s.planType = QStringLiteral("max");
    EXPECT_EQ(card(s)->badgeText(), "Plan Max");
}

TEST(QuotaDetailCard, GlowsForTheLowestWindowWhileEachBarKeepsItsOwnSeverity) {
    const auto c = card(quotaSnapshot(60, 9));
    EXPECT_EQ(c->lowestSeverity(), QuotaSeverity::critical);
    EXPECT_TRUE(c->showsCriticalGlow());
    EXPECT_EQ(c->bars()[0]->severity(), QuotaSeverity::healthy);
    EXPECT_EQ(c->bars()[1]->severity(), QuotaSeverity::critical);
    EXPECT_FALSE(card(quotaSnapshot(60, 50))->showsCriticalGlow());
}

TEST(QuotaDetailCard, ProgressBarsAndTheUnavailableReset) {
    EXPECT_EQ(QuotaProgressBar(0, QuotaSeverity::critical).fillFraction(), 0);
    EXPECT_EQ(QuotaProgressBar(100, QuotaSeverity::abundant).fillFraction(), 1);
    EXPECT_EQ(QuotaProgressBar(140, QuotaSeverity::abundant).fillFraction(), 1);
    EXPECT_EQ(QuotaProgressBar(std::nan(""), QuotaSeverity::abundant).fillFraction(), 0);
    QuotaProgressBar bar(41.5, QuotaSeverity::caution);
    EXPECT_EQ(bar.accessibleName(), "Quota remaining");
    EXPECT_EQ(CardAccessibility::value(&bar), "42 percent");

    QuotaSnapshot s = quotaSnapshot(30);
    s.resetAt.reset();
    EXPECT_EQ(card(s)->windowTexts()[0][2], "Unavailable");
}

TEST(QuotaDetailCard, PaintsItsStillPartsOnce) {
    const auto c = card(quotaSnapshot(5, 50));
    c->grab();
    const QImage first = c->background();
    ASSERT_FALSE(first.isNull());
    c->grab();
    EXPECT_EQ(c->background().cacheKey(), first.cacheKey()) << "a repaint reuses the image";
    c->setArrow(ArrowEdge::trailing, 10);
    EXPECT_TRUE(c->background().isNull());
}
