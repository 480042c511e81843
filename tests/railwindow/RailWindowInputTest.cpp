// The full rail in the real panel window, as the pointer reaches it: presses and releases
// go through the window's drag handling and the rail's graphics scene, as a user's would.
#include "../hudview/RailFixture.h"
#include "support/AwaitTask.h"
#include "ui/cards/QuotaDetailPanelController.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/hud/HUDPanel.h"
#include "ui/hudview/RailTile.h"
#include "ui/hudview/ScaledRailHost.h"
#include "ui/rail/QuotaRowView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>
#include <QToolTip>

namespace tallix::test {
namespace {

class RailWindowInputTest : public RailFixture {
  protected:
    // A rail with one limit and both tiles, in a panel on the display.
    HUDView& showRail(HUDViewInputs in) {
        in.liveWork = liveWork.get();
        in.openResourcePaperweight = [this](PaperweightID id) { opened.append(id); };
        if (!std::exchange(started, true)) {
            answer({limit(QStringLiteral("codex"), AIToolID::chatGPT(), 60)});
            start();
        }
        auto* rail = new HUDView(std::move(in));
        panel = std::make_unique<HUDPanel>(rail);
        panel->setGeometry(300, 200, 84, int(rail->desiredSize().height()));
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get(), tallix::test::hangGuardMs));
        return *rail;
    }

    // The centre of a rail widget, in the panel window's coordinates.
    QPoint centreInPanel(HUDView& rail, const QWidget* widget) {
        const QRect inRail(widget->mapTo(rail.rail(), QPoint(0, 0)), widget->size());
        const QRect inHost = rail.host()->mapFromRail(inRail);
        return rail.host()->mapTo(panel.get(), inHost.center());
    }

    static QMenu* shownContextMenu() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
                return menu;
        }
        return nullptr;
    }

    bool started = false;
    std::unique_ptr<HUDPanel> panel;
    QList<PaperweightID> opened;
};

TEST_F(RailWindowInputTest, AClickOnATileOpensItsPaperweight) {
    HUDView& rail = showRail(inputs());
    ASSERT_NE(rail.liveWorkTile(), nullptr);
    ASSERT_NE(rail.storageTile(), nullptr);
    const struct {
        RailTile* tile;
        PaperweightID paperweight;
    } cases[] = {{rail.liveWorkTile(), PaperweightID::memory}, {rail.storageTile(), PaperweightID::storage}};
    for (const auto& c : cases) {
        opened.clear();
        QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, {}, centreInPanel(rail, c.tile));
        EXPECT_EQ(opened, QList<PaperweightID>{c.paperweight});
    }
}

TEST_F(RailWindowInputTest, ADragStartedOnATileMovesTheRailAndOpensNothing) {
    HUDView& rail = showRail(inputs());
    ASSERT_NE(rail.storageTile(), nullptr);
    const QPoint start = centreInPanel(rail, rail.storageTile());
    const QPoint origin = panel->pos();
    int dragStates = 0;
    QObject::connect(panel.get(), &HUDPanel::dragStateChanged, panel.get(), [&](bool) { ++dragStates; });

    QTest::mousePress(panel->windowHandle(), Qt::LeftButton, {}, start);
    // The pointer stays over the same spot of the panel as the panel follows it.
    QTest::mouseMove(panel->windowHandle(), start + QPoint(30, 12));
    QTest::mouseRelease(panel->windowHandle(), Qt::LeftButton, {}, start);
    EXPECT_EQ(panel->pos(), origin + QPoint(30, 12));
    EXPECT_EQ(dragStates, 2);
    EXPECT_TRUE(opened.isEmpty());

    // The tile still takes the next click.
    QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, {}, centreInPanel(rail, rail.storageTile()));
    EXPECT_EQ(opened, QList<PaperweightID>{PaperweightID::storage});
}

// The context menu holds the pointer while it is open, so the rail hears no crossing: when it
// closes, the rail's hover follows where the pointer is then.
TEST_F(RailWindowInputTest, AfterTheContextMenuTheHoverFollowsThePointer) {
    const struct {
        const char* name;
        bool pointerOnRail;
    } cases[] = {{"pointer moved away", false}, {"pointer still on the rail", true}};
    for (const auto& c : cases) {
        QPoint pointer;
        HUDViewInputs in = inputs();
        in.pointerPosition = [&pointer] { return pointer; };
        HUDView& rail = showRail(std::move(in));
        rail.setPanelHovered(true);
        QTest::mouseClick(panel->windowHandle(), Qt::RightButton, {}, QPoint(42, 40));
        ASSERT_TRUE(spinUntil([] { return shownContextMenu() != nullptr; })) << c.name;
        QMenu* menu = shownContextMenu();
        const QPoint railOnScreen = rail.host()->mapToGlobal(QPoint(0, 0));
        pointer = c.pointerOnRail ? railOnScreen + QPoint(20, 20) : railOnScreen + QPoint(-200, 40);

        QAction* storm = nullptr;
        for (QAction* action : menu->actions().value(0)->menu()->actions()) {
            if (action->text() == QLatin1String("Storm"))
                storm = action;
        }
        ASSERT_NE(storm, nullptr);
        storm->trigger();
        menu->close();
        EXPECT_EQ(rail.sailingWeather(), CruiseWeather::storm) << c.name;
        EXPECT_EQ(rail.isPanelHovered(), c.pointerOnRail) << c.name;
        panel.reset();
    }
}

// The help text of a rail element shows beside the rail, never over the card the same hover
// opened (it used to sit under the pointer, over the end of the card's first sentence).
TEST_F(RailWindowInputTest, HelpTextsStayClearOfTheHoverCard) {
    QCursor::setPos(1500, 900);
    QuotaDetailPanelController detail([this] { return panel.get(); }, clock, &appearance);
    detail.toolPicture = [](const AIToolDescriptor&) { return std::nullopt; };
    // The rail calls into the card's controller: it goes first.
    const auto closeRail = qScopeGuard([this] { panel.reset(); });
    HUDViewInputs in = inputs();
    in.quotaDetail = RailDetailRouting{
        .show = [&detail](const QuotaSnapshot& snapshot,
                          const QRect& frame) { detail.show(snapshot, frame); },
        .showLiveWork = [&detail](const QRect& frame) { detail.showLiveWork(frame); },
        .showStorage = {},
        .scheduleHide = [&detail](const QString& id) { detail.scheduleHide(id); },
        .update = {},
        .placeHelp = [&detail](QSize help, const QRect& frame) { return detail.helpFrame(help, frame); },
    };
    HUDView& rail = showRail(std::move(in));
    ASSERT_TRUE(spinUntil([&] { return rail.rowView(QStringLiteral("codex")) != nullptr; }));

    const struct {
        const char* name;
        QWidget* element;
        QString cardID;
        QString helpStart;
    } cases[] = {
        {"memory tile", rail.liveWorkTile(), QuotaDetailPanelController::liveWorkID(), "AI tools are using "},
        {"quota row's button", rail.rowView(QStringLiteral("codex"))->toolButton(), QStringLiteral("codex"),
         "Open "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.element, nullptr);
        QCursor::setPos(panel->mapToGlobal(centreInPanel(rail, c.element)));
        ASSERT_TRUE(spinUntil([&] { return detail.shownSnapshotID() == c.cardID; }));
        ASSERT_TRUE(spinUntil([] { return PlainToolTip::shownWindow() != nullptr; }));
        const QWidget* help = PlainToolTip::shownWindow();
        EXPECT_TRUE(QToolTip::text().contains(c.helpStart)) << QToolTip::text().toStdString();
        const QRect card = detail.cardFrame();
        EXPECT_FALSE(help->geometry().intersects(card))
            << "help " << railRectText(help->geometry()) << " over the card " << railRectText(card);
        EXPECT_TRUE(panel->screen()->availableGeometry().contains(help->geometry()))
            << railRectText(help->geometry());
        QToolTip::hideText();
        QCursor::setPos(1500, 900);
        ASSERT_TRUE(spinUntil([] { return PlainToolTip::shownWindow() == nullptr; }));
    }
}

} // namespace
} // namespace tallix::test
