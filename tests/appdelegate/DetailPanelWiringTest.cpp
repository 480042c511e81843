// The hover card beside the rail as the delegate wires it: to live work, the main window and
// the magnet.
#include "DelegateFixture.h"

#include "core/livework/LiveWorkMonitor.h"
#include "ui/cards/QuotaDetailPanelController.h"
#include "ui/hud/HUDPanel.h"
#include "ui/hud/MagnetController.h"
#include "ui/main/BranchesPaperweightPresentation.h"
#include "ui/main/BranchesWindowController.h"

namespace tallix::test {
namespace {

const QRect row(8, 60, 76, 84);

TEST_F(DelegateTest, TheCardBesideTheRailDrivesLiveWorkAndTheMagnet) {
    AppDelegate& d = launch();
    QuotaDetailPanelController* detail = d.quotaDetail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->liveWork(), d.liveWork()->summary());

    detail->showLiveWork(row);
    ASSERT_NE(detail->window(), nullptr) << "the card goes beside the HUD panel";
    EXPECT_TRUE(d.liveWork()->isDetailShown()) << "live work is read more often while a card shows";
    EXPECT_FALSE(d.magnet()->keepsRevealed());
    detail->handlePointer(detail->cardFrame().center());
    EXPECT_TRUE(d.magnet()->keepsRevealed()) << "a docked rail stays while the pointer is on its card";

    detail->hide(QuotaDetailPanelController::liveWorkID());
    EXPECT_FALSE(d.liveWork()->isDetailShown());
    EXPECT_FALSE(d.magnet()->keepsRevealed());
}

TEST_F(DelegateTest, TheCardsButtonOpensTheMainWindowForItsResource) {
    AppDelegate& d = launch();
    QuotaDetailPanelController* detail = d.quotaDetail();
    detail->showStorage(row, std::nullopt, std::nullopt);
    detail->closeAndOpenBranches();
    ASSERT_NE(d.branchesWindowController(), nullptr);
    BranchesPaperweightPresentation* model = d.branchesWindowController()->presentation();
    EXPECT_EQ(model->selectedSection(), OverviewSection::resources);
    ASSERT_TRUE(model->request());
    EXPECT_EQ(model->request()->front, PaperweightID::storage);

    QuotaSnapshot limit;
    limit.id = QStringLiteral("five_hour");
    limit.toolID = AIToolID::claude();
    detail->show(limit, row);
    detail->closeAndOpenBranches();
    EXPECT_EQ(model->selectedSection(), OverviewSection::branches);
}

} // namespace
} // namespace tallix::test
