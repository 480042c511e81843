#include "ui/cards/LiveWorkCard.h"
#include "ui/cards/CardLabel.h"
#include "ui/cards/CardLinkButton.h"
#include "ui/cards/LiveSessionList.h"
#include "ui/cards/QuotaDetailCard.h"
#include "ui/cards/RailDetailCard.h"
#include "ui/cards/StorageCard.h"

#include "CardFixtures.h"

#include <gtest/gtest.h>

using namespace tallix;
using test::liveSession;
using test::workProcess;

namespace {

constexpr quint64 GiB = quint64(1) << 30;

} // namespace

TEST(LiveWorkCard, WithoutSessions) {
    LiveWorkCard card(LiveWorkSummary{}, 16 * GiB, ArrowEdge::leading, 0, {});
    EXPECT_EQ(card.cardSize().width(), 320);
    EXPECT_EQ(card.headline()->text(), "No AI session is active");
    EXPECT_EQ(card.memoryLabel(), nullptr);
    EXPECT_EQ(card.sessionList(), nullptr);
    EXPECT_EQ(card.linkButton(), nullptr);
    EXPECT_TRUE(card.footnoteLabel()->text().endsWith(
        "of this computer's 16 GB. This counts AI apps and everything running in these folders."));
}

TEST(LiveWorkCard, WithSessions) {
    LiveWorkSummary summary;
    summary.sessions = {liveSession("a", AIToolID::claude(), QStringLiteral("/w/a"), QStringLiteral("main"),
                                    {workProcess(1, 3 * GiB / 2)}),
                        liveSession("b", AIToolID::chatGPT(), QStringLiteral("/w/b"))};
    bool opened = false;
    LiveWorkCard card(summary, 16 * GiB, ArrowEdge::trailing, -20, [&] { opened = true; });
    EXPECT_EQ(card.headline()->text(), "2 AI sessions in 2 places");
    ASSERT_NE(card.memoryLabel(), nullptr);
    EXPECT_EQ(card.memoryLabel()->text(), "1.5 GB");
    ASSERT_NE(card.sessionList(), nullptr);
    EXPECT_EQ(card.sessionList()->rows().size(), 2);
    EXPECT_EQ(
        card.footnoteLabel()->text(),
        "1.5 GB, 9% of this computer's 16 GB. This counts AI apps and everything running in these folders.");
    ASSERT_NE(card.linkButton(), nullptr);
    card.linkButton()->click();
    EXPECT_TRUE(opened);
}

TEST(RailDetailCard, PicksTheCardForTheContent) {
    RailDetailCard::Environment environment;
    environment.now = test::cardNow;
    environment.physicalMemory = 8 * GiB;

    RailDetailCard quota{RailDetailCard::Quota{test::quotaSnapshot(50), {}, 0}, ArrowEdge::trailing, 7, {}};
    std::unique_ptr<DetailCardView> card(quota.make(environment));
    ASSERT_NE(dynamic_cast<QuotaDetailCard*>(card.get()), nullptr);
    EXPECT_EQ(card->arrowEdge(), ArrowEdge::trailing);
    EXPECT_EQ(card->arrowOffset(), 7);

    card.reset(RailDetailCard{RailDetailCard::LiveWork{}, ArrowEdge::leading, 0, [] {}}.make(environment));
    auto* liveWork = dynamic_cast<LiveWorkCard*>(card.get());
    ASSERT_NE(liveWork, nullptr);
    EXPECT_NE(liveWork->linkButton(), nullptr);

    // Neither disk nor breakdown: still a storage card.
    card.reset(RailDetailCard{RailDetailCard::Storage{}, ArrowEdge::leading, 0, {}}.make(environment));
    auto* storage = dynamic_cast<StorageCard*>(card.get());
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(storage->headerValueLabel()->text(), "Not read");
    EXPECT_EQ(storage->linkButton(), nullptr);
}
