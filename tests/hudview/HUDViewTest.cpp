#include "RailDrawnText.h"
#include "RailFixture.h"
#include "core/async/Detached.h"
#include "core/livework/LiveWorkMonitor.h"
#include "core/weather/CruiseWeatherSetting.h"
#include "ui/atmosphere/UsageAtmosphereBackground.h"
#include "ui/hud/MagnetGeometry.h"
#include "ui/hudview/HUDGlassSurface.h"
#include "ui/hudview/HUDMetrics.h"
#include "ui/hudview/RailBorderOverlay.h"
#include "ui/hudview/RailFooter.h"
#include "ui/hudview/RailIconButton.h"
#include "ui/hudview/RailMessageView.h"
#include "ui/hudview/RailStatusView.h"
#include "ui/hudview/RailText.h"
#include "ui/hudview/RailTile.h"
#include "ui/hudview/ScaledRailHost.h"
#include "ui/rail/QuotaRowView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <optional>

#include "support/AwaitTask.h"

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

const AIToolID cursor(QStringLiteral("cursor"));

class HUDViewTest : public RailFixture {
  protected:
    // A reading the store takes now.
    void publish(QList<QuotaSnapshot> snapshots) {
        answer(std::move(snapshots));
        runDetached(store->requestRefresh(), "test reading");
        settle();
    }
    void publishFailure() {
        provider->next = ScriptedUsageProvider::Failure{};
        runDetached(store->requestRefresh(), "test reading");
        settle();
    }
    void hover(QWidget* widget, bool entered) {
        if (entered) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(widget, &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(widget, &leave);
        }
    }
    void paintPending() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
};

// MARK: - States

TEST_F(HUDViewTest, EachStateWithoutLimitsShowsItsMessage) {
    settings->setOpacity(0.3);
    HUDView& v = makeView();
    v.show();
    // Before the first reading.
    EXPECT_EQ(v.stateKind(), UsageState::Kind::connecting);
    ASSERT_NE(v.statusView(), nullptr);
    EXPECT_EQ(v.statusView()->title(), "Connecting");
    EXPECT_EQ(v.footer()->status(), FooterStatus::connecting);
    EXPECT_EQ(v.footer()->statusText(), "Connecting to Codex");
    EXPECT_DOUBLE_EQ(v.footer()->fade(), 1);
    EXPECT_TRUE(v.footer()->isInteractive());

    struct Expected {
        std::function<void()> produce;
        UsageState::Kind kind;
        QString title, detail, symbol, action;
    };
    const QList<Expected> cases{
        {[this] { provider->next = ScriptedUsageProvider::Failure{}; }, UsageState::Kind::unavailable,
         "Offline", UsageState::signInMessage(), "wifi.slash", "Open Codex"},
        {[this] { provider->next = AccountUsageResult::signedOut(); }, UsageState::Kind::signedOut,
         "Signed Out", "Sign in to Codex, Claude Code, Cursor, or Grok Build",
         "person.crop.circle.badge.xmark", "Open Codex"},
        {[this] { answer({}); }, UsageState::Kind::empty, "No Data", "No usage data was found.",
         "circle.dotted", "Retry"},
    };
    store->start();
    for (const Expected& c : cases) {
        c.produce();
        runDetached(store->requestRefresh(), "test reading");
        settle();
        ASSERT_EQ(v.stateKind(), c.kind) << c.title.toStdString();
        ASSERT_NE(v.messageView(), nullptr) << c.title.toStdString();
        const RailMessageView::Content& content = v.messageView()->content();
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.detail, c.detail);
        EXPECT_EQ(content.symbol, c.symbol);
        EXPECT_EQ(content.actionTitle, c.action);
        EXPECT_EQ(v.messageView()->actionButton()->help(), c.action);
        EXPECT_EQ(v.messageView()->accessibleDescription(), c.detail);
        // The small rail, fully opaque whatever the setting.
        EXPECT_EQ(v.desiredSize(), QSizeF(84, 120));
        EXPECT_DOUBLE_EQ(v.railOpacity(), 1);
        EXPECT_DOUBLE_EQ(v.glass()->visibility(), 1);
    }

    // Actions: "Open Codex" opens Codex; "Retry" asks the store for a reading.
    const int before = provider->refreshCount;
    v.messageView()->actionButton()->click();
    settle();
    EXPECT_EQ(provider->refreshCount, before + 1);
    provider->next = AccountUsageResult::signedOut();
    runDetached(store->requestRefresh(), "test reading");
    settle();
    v.messageView()->actionButton()->click();
    EXPECT_EQ(openedCodex, 1);
}

TEST_F(HUDViewTest, RowsFollowTheSettingsOrderAndLeaveHiddenLimitsOut) {
    answer({limit("weekly", AIToolID::chatGPT(), 80), limit("session", AIToolID::chatGPT(), 60),
            limit("opus", AIToolID::claude(), 1), limit("pro", cursor, 50)});
    HUDView& v = makeView();
    v.show();
    start();
    // Registration learned the order; the user now prefers Claude, then Codex's session limit.
    settings->setToolOrder({AIToolID::claude(), AIToolID::chatGPT(), cursor});
    settings->setBucketOrder({"opus", "session", "weekly", "pro"});
    settings->setHiddenBucketIDs({}); // registration showed one limit per tool
    EXPECT_EQ(v.rowOrder(), QStringList({"opus", "session", "weekly", "pro"}));
    EXPECT_TRUE(v.hasCriticalQuota());

    // A hidden limit at 1 % changes neither rows, criticality, severity nor height.
    const int resizesBefore = int(resizes.size());
    settings->setHiddenBucketIDs({"opus"});
    EXPECT_EQ(v.rowOrder(), QStringList({"session", "weekly", "pro"}));
    EXPECT_EQ(v.rowView("opus"), nullptr);
    EXPECT_FALSE(v.hasCriticalQuota());
    EXPECT_EQ(v.currentLimitSeverity(), QuotaSeverity::healthy);
    EXPECT_EQ(v.desiredSize(), QSizeF(84, 337));
    ASSERT_EQ(resizes.size(), resizesBefore + 1);
    EXPECT_EQ(resizes.last(), QSizeF(84, 337));

    settings->setHiddenToolIDs({cursor});
    EXPECT_EQ(v.rowOrder(), QStringList({"session", "weekly"}));
}

TEST_F(HUDViewTest, EveryLimitHiddenShowsTheNoticeAtTheFloorHeight) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    settings->setHiddenToolIDs({AIToolID::chatGPT()});
    HUDView& v = makeView();
    v.show();
    start();
    EXPECT_TRUE(v.showsAllHidden());
    EXPECT_FALSE(v.rowsArea()->isVisibleTo(v.rail()));
    EXPECT_EQ(v.desiredSize(), QSizeF(84, 120));

    HUDViewInputs withTiles = inputs();
    withTiles.liveWork = liveWork.get();
    HUDView& tiled = makeView(withTiles);
    tiled.show();
    EXPECT_TRUE(tiled.showsAllHidden());
    EXPECT_EQ(tiled.desiredSize(), QSizeF(84, 185));
}

TEST_F(HUDViewTest, EveryLimitHiddenDrawsTheNoticeWholeInsideTheRail) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    settings->setHiddenToolIDs({AIToolID::chatGPT()});
    start();
    struct Case {
        double scale;
        bool tiles;
        double dpi;
    };
    QList<Case> cases;
    for (const double dpi : {96, 144}) {
        for (const double scale : {1.0, 1.8}) {
            for (const bool tiles : {false, true})
                cases.append({scale, tiles, dpi});
        }
    }
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << (c.tiles ? " with tiles" : " without tiles")
                                        << " at " << c.dpi << " dpi");
        const DesktopDpi desktop(c.dpi);
        settings->setScale(c.scale);
        HUDView& v = showView(c.tiles);
        const auto expectNoticeWholeInsideTheRail = [&] {
            ASSERT_TRUE(v.showsAllHidden());
            EXPECT_EQ(v.desiredSize(), QSizeF(84, c.tiles ? 185 : 120));

            // The text as the label lays it out, wrapped or not, within the label's rectangle.
            const QWidget* label = v.allHiddenLabel();
            const QRectF room(label->rect());
            const QRectF drawn =
                QFontMetricsF(label->font(), label)
                    .boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, "All usage hidden");
            EXPECT_TRUE(room.contains(drawn)) << railRectText(drawn) << " in " << railRectText(room);

            // The room comes from the rail's own: nothing leaves it, and the tiles keep their size.
            const QRect rail = v.rail()->rect();
            const auto inRail = [&](const QWidget* w) {
                return QRect(w->mapTo(v.rail(), QPoint()), w->size());
            };

            // As drawn: whole, within the label, no smaller than 0.8 of the rail's caption and
            // no larger than it; the caption is 10 of the rail's units on every desktop.
            const int caption = railCaptionPixels(label);
            EXPECT_EQ(caption, RailText::captionSize);
            const QRectF labelInRail = QRectF(inRail(label)).adjusted(-0.01, -0.01, 0.01, 0.01);
            QStringList lines;
            for (const DrawnText& line : drawnTexts(v.rail())) {
                if (!labelInRail.contains(line.box.center()))
                    continue;
                lines.append(line.text);
                EXPECT_GE(line.pixelSize, 0.8 * caption) << testing::PrintToString(line);
                EXPECT_LE(line.pixelSize, caption) << testing::PrintToString(line);
                EXPECT_TRUE(labelInRail.contains(line.box)) << testing::PrintToString(line);
            }
            EXPECT_EQ(lines.join(QLatin1Char(' ')), "All usage hidden");
            EXPECT_TRUE(rail.contains(inRail(label))) << railRectText(inRail(label));
            EXPECT_TRUE(rail.contains(inRail(v.footer()))) << railRectText(inRail(v.footer()));
            if (c.tiles) {
                EXPECT_EQ(v.liveWorkTile()->size(), RailTile::tileSize);
                EXPECT_EQ(v.storageTile()->size(), RailTile::tileSize);
            }
        };
        expectNoticeWholeInsideTheRail();

        // Hidden again while the rail shows the limit: the notice takes the row's place.
        settings->setHiddenToolIDs({});
        ASSERT_EQ(v.rowOrder(), QStringList({"a"}));
        settings->setHiddenToolIDs({AIToolID::chatGPT()});
        expectNoticeWholeInsideTheRail();
    }
}

TEST_F(HUDViewTest, StaleRowsAreDimmedAndTheFooterSaysTheRefreshFailed) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    HUDView& v = makeView();
    v.show();
    start();
    EXPECT_EQ(v.rowsArea()->graphicsEffect(), nullptr);
    publishFailure();
    ASSERT_EQ(v.stateKind(), UsageState::Kind::stale);
    EXPECT_EQ(v.rowOrder(), QStringList({"a"}));
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(v.rowsArea()->graphicsEffect());
    ASSERT_NE(dim, nullptr);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.62);
    EXPECT_EQ(v.footer()->status(), FooterStatus::stale);
    EXPECT_EQ(v.footer()->statusText(), "Showing the last usage; the latest refresh failed");

    publish({limit("a", AIToolID::chatGPT(), 40)});
    EXPECT_EQ(v.rowsArea()->graphicsEffect(), nullptr);
    EXPECT_EQ(v.footer()->status(), FooterStatus::current);
    EXPECT_EQ(v.footer()->statusText(), "Usage is current");
}

TEST_F(HUDViewTest, ANewReadingRedrawsOnlyTheRowsThatChanged) {
    answer({limit("a", AIToolID::chatGPT(), 70), limit("b", AIToolID::claude(), 50), limit("c", cursor, 30)});
    HUDView& v = makeView();
    start();
    render();
    QuotaRowView* a = v.rowView("a");
    QuotaRowView* b = v.rowView("b");
    QuotaRowView* c = v.rowView("c");
    ASSERT_TRUE(a && b && c);
    paintPending();
    const QuotaRowView::Fields aBefore = a->fields();
    const QuotaRowView::Fields cBefore = c->fields();
    QSignalSpy bDrawn(v.host()->scene(), &QGraphicsScene::changed);

    publish(
        {limit("a", AIToolID::chatGPT(), 70), limit("b", AIToolID::claude(), 45), limit("c", cursor, 30)});
    paintPending();
    // The same rows, only b with its new reading.
    EXPECT_EQ(v.rowView("a"), a);
    EXPECT_EQ(v.rowView("b"), b);
    EXPECT_EQ(v.rowView("c"), c);
    EXPECT_DOUBLE_EQ(b->fields().snapshot.remainingPercent, 45);
    EXPECT_EQ(a->fields().snapshot, aBefore.snapshot);
    EXPECT_EQ(c->fields().snapshot, cBefore.snapshot);
    EXPECT_GE(bDrawn.size(), 1);

    // Nothing new: nothing drawn.
    bDrawn.clear();
    publish(
        {limit("a", AIToolID::chatGPT(), 70), limit("b", AIToolID::claude(), 45), limit("c", cursor, 30)});
    paintPending();
    EXPECT_EQ(bDrawn.size(), 0);

    // Read again a tick later: only the time of the reading is new, and no row shows it.
    QList<QuotaSnapshot> reread{limit("a", AIToolID::chatGPT(), 70), limit("b", AIToolID::claude(), 45),
                                limit("c", cursor, 30)};
    for (QuotaSnapshot& s : reread)
        s.updatedAt = s.updatedAt.addSecs(5);
    publish(reread);
    paintPending();
    EXPECT_EQ(bDrawn.size(), 0);
}

TEST_F(HUDViewTest, OpacityFollowsTheSettingHoverAndCriticalLimits) {
    settings->setOpacity(0.5);
    answer({limit("a", AIToolID::chatGPT(), 8)});
    appearance.setReduceMotion(true);
    HUDView& v = makeView();
    v.show();
    start();
    EXPECT_DOUBLE_EQ(v.railOpacity(), 0.92);
    settings->setOpacity(0.95);
    EXPECT_DOUBLE_EQ(v.railOpacity(), 0.95);
    v.setPanelHovered(true);
    EXPECT_DOUBLE_EQ(v.railOpacity(), 1);
    v.setPanelHovered(false);
    publish({limit("a", AIToolID::chatGPT(), 50)});
    settings->setOpacity(0.5);
    EXPECT_DOUBLE_EQ(v.railOpacity(), 0.5);
}

// MARK: - Hover and surface

TEST_F(HUDViewTest, HoverBringsFooterDividerBorderGlassAndCriticalGlow) {
    appearance.setReduceMotion(true); // the 0.18 s fade lands at once
    answer({limit("a", AIToolID::chatGPT(), 8)});
    HUDView& v = makeView();
    v.show();
    start();
    EXPECT_DOUBLE_EQ(v.footer()->fade(), 0);
    EXPECT_FALSE(v.footer()->isInteractive());
    EXPECT_DOUBLE_EQ(v.dividerOpacity(), 0);
    EXPECT_DOUBLE_EQ(v.overlay()->borderOpacity(), 0);
    EXPECT_DOUBLE_EQ(v.overlay()->glowOpacity(), 0);
    EXPECT_DOUBLE_EQ(v.glass()->visibility(), 0);
    EXPECT_EQ(v.glass()->severity(), QuotaSeverity::critical);

    v.setPanelHovered(true);
    EXPECT_DOUBLE_EQ(v.footer()->fade(), 1);
    EXPECT_TRUE(v.footer()->isInteractive());
    EXPECT_DOUBLE_EQ(v.dividerOpacity(), 0.45);
    EXPECT_DOUBLE_EQ(v.overlay()->borderOpacity(), 1);
    EXPECT_DOUBLE_EQ(v.overlay()->glowOpacity(), 1);
    EXPECT_DOUBLE_EQ(v.glass()->visibility(), 1);

    // Without a critical limit there is no glow.
    publish({limit("a", AIToolID::chatGPT(), 30)});
    EXPECT_DOUBLE_EQ(v.overlay()->glowOpacity(), 0);
    EXPECT_EQ(v.glass()->severity(), QuotaSeverity::caution);

    // Reduce Transparency removes the glass; the weather stays.
    appearance.setReduceTransparency(true);
    EXPECT_FALSE(v.glass()->isVisibleTo(v.rail()));
    EXPECT_TRUE(v.background()->isVisibleTo(v.rail()));
}

TEST_F(HUDViewTest, HoverFadesInOverTheAnimation) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    HUDView& v = makeView();
    v.show();
    start();
    v.setPanelHovered(true);
    EXPECT_LT(v.hoverProgress(), 1);
    EXPECT_TRUE(spinUntil([&] { return v.hoverProgress() == 1; }));
    EXPECT_DOUBLE_EQ(v.footer()->fade(), 1);
}

TEST_F(HUDViewTest, PreviewedHoverStartsHovered) {
    HUDViewInputs in = inputs();
    in.previewsHover = true;
    HUDView& v = makeView(in);
    EXPECT_FALSE(v.isPanelHovered());
    v.show();
    EXPECT_TRUE(v.isPanelHovered());
    EXPECT_DOUBLE_EQ(v.hoverProgress(), 1);
}

TEST_F(HUDViewTest, UpdateDotAndRefreshingLookOfTheButtons) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    provider->latency = 2s;
    HUDView& v = makeView();
    v.show();
    start();
    clock->advance(2s);
    auto buttons = v.footer()->findChildren<RailIconButton*>();
    ASSERT_EQ(buttons.size(), 2);
    RailIconButton* refresh = buttons[0]->symbol() == "arrow.clockwise" ? buttons[0] : buttons[1];
    RailIconButton* gear = refresh == buttons[0] ? buttons[1] : buttons[0];
    EXPECT_FALSE(gear->showsDot());
    EXPECT_EQ(gear->help(), "Open settings");
    EXPECT_EQ(gear->accessibleValue(), "");
    v.setCanInstallUpdate(true);
    EXPECT_TRUE(gear->showsDot());
    EXPECT_EQ(gear->accessibleValue(), "New version available");

    EXPECT_EQ(refresh->help(), "Refresh usage and session status");
    v.refreshAll();
    EXPECT_TRUE(refresh->isBusy());
    EXPECT_FALSE(refresh->isEnabled());
    EXPECT_EQ(refresh->help(), QString::fromUtf8("Refreshing\u2026"));
    EXPECT_EQ(refresh->accessibleValue(), "Refreshing");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(refresh)->text(QAccessible::Value), "Refreshing");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(refresh)->text(QAccessible::Name),
              "Refresh usage and session status");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(gear)->text(QAccessible::Value), "New version available");
    clock->advance(2s);
    settle();
    EXPECT_FALSE(refresh->isBusy());
    EXPECT_TRUE(refresh->isEnabled());

    gear->click();
    EXPECT_EQ(openedSettings, 1);
}

// MARK: - Refresh

TEST_F(HUDViewTest, ASecondManualRefreshIsDroppedWhileTheFirstRuns) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    start();
    HUDView& v = makeView();
    v.show();
    provider->latency = 3s;
    codexAgents->latency = 5s;
    const int usageBefore = provider->refreshCount;
    const int agentsBefore = codexAgents->refreshCount;
    QSignalSpy changes(&v, &HUDView::isRefreshingChanged);

    v.refreshAll();
    v.refreshAll();
    EXPECT_TRUE(v.isRefreshing());
    EXPECT_EQ(v.accessibleValue(), "Refreshing");
    clock->advance(3s); // usage done, agents still running
    EXPECT_TRUE(v.isRefreshing());
    v.performAccessibilityAction("Refresh usage and session status"); // still dropped
    clock->advance(2s);
    settle();
    EXPECT_FALSE(v.isRefreshing());
    EXPECT_EQ(v.accessibleValue(), "");
    EXPECT_EQ(provider->refreshCount, usageBefore + 1);
    EXPECT_EQ(codexAgents->refreshCount, agentsBefore + 1);
    EXPECT_EQ(claudeAgents->refreshCount, agentsBefore + 1);
    ASSERT_EQ(changes.size(), 2);

    // Once it ended, the next one runs.
    v.refreshAll();
    EXPECT_TRUE(v.isRefreshing());
    clock->advance(5s);
    settle();
    EXPECT_EQ(provider->refreshCount, usageBefore + 2);
}

TEST_F(HUDViewTest, PointerArrivingRefreshesOnlyWhenTheLastSuccessIsFiveSecondsOld) {
    HUDView& v = makeView();
    v.show();
    // No successful refresh yet: one request.
    v.setPanelHovered(true);
    settle();
    EXPECT_EQ(provider->refreshCount, 1);
    EXPECT_FALSE(v.isRefreshing());
    v.setPanelHovered(false);

    answer({limit("a", AIToolID::chatGPT(), 50)});
    publish({limit("a", AIToolID::chatGPT(), 50)});
    const int afterSuccess = provider->refreshCount;
    clock->advance(3s);
    v.setPanelHovered(true);
    settle();
    EXPECT_EQ(provider->refreshCount, afterSuccess) << "3 s after a success: none";
    v.setPanelHovered(false);
    clock->advance(3s);
    v.setPanelHovered(true);
    settle();
    EXPECT_EQ(provider->refreshCount, afterSuccess + 1) << "6 s after: one";
    // Agents are not refreshed by the hover, and nothing shows as refreshing.
    EXPECT_EQ(codexAgents->refreshCount, 0);
    EXPECT_FALSE(v.isRefreshing());

    // Entering while a refresh runs, the last success old enough: one more pass queued.
    v.setPanelHovered(false);
    provider->latency = 4s;
    clock->advance(10s);
    const int before = provider->refreshCount;
    runDetached(store->requestRefresh(), "running refresh");
    settle();
    EXPECT_EQ(provider->refreshCount, before + 1);
    v.setPanelHovered(true);
    settle();
    EXPECT_EQ(provider->refreshCount, before + 1);
    clock->advance(4s);
    settle();
    EXPECT_EQ(provider->refreshCount, before + 2);
    clock->advance(4s);
    settle();
    EXPECT_EQ(provider->refreshCount, before + 2);
}

// MARK: - Rows, tiles and the detail cards

struct DetailCalls {
    QStringList shown; // snapshot ids, "Tallix.liveWork", "Tallix.storage"
    QList<QRect> frames;
    QStringList hides;
    QList<QStringList> updates;
    QList<std::pair<bool, bool>> storageReadings; // disk, breakdown present
};

RailDetailRouting routeTo(DetailCalls& calls) {
    RailDetailRouting routing;
    routing.show = [&calls](const QuotaSnapshot& s, const QRect& frame) {
        calls.shown.append(s.id);
        calls.frames.append(frame);
    };
    routing.showLiveWork = [&calls](const QRect& frame) {
        calls.shown.append(HUDView::liveWorkID());
        calls.frames.append(frame);
    };
    routing.showStorage = [&calls](const QRect& frame, const std::optional<DiskSpace>& disk,
                                   const std::optional<StorageBreakdown>& breakdown) {
        calls.shown.append(HUDView::storageID());
        calls.frames.append(frame);
        calls.storageReadings.append({disk.has_value(), breakdown.has_value()});
    };
    routing.scheduleHide = [&calls](const QString& id) { calls.hides.append(id); };
    routing.update = [&calls](const QList<QuotaSnapshot>& rows) {
        QStringList ids;
        for (const QuotaSnapshot& r : rows)
            ids.append(r.id);
        calls.updates.append(ids);
    };
    return routing;
}

TEST_F(HUDViewTest, RowAndTileHoversReachTheDetailPanelWithTheirIds) {
    appearance.setReduceMotion(true);
    answer({limit("a", AIToolID::chatGPT(), 50), limit("b", AIToolID::claude(), 40)});
    DetailCalls calls;
    HUDViewInputs in = inputs();
    in.quotaDetail = routeTo(calls);
    in.liveWork = liveWork.get();
    settings->setScale(2);
    HUDView& v = makeView(in);
    start();
    render();

    QuotaRowView* a = v.rowView("a");
    QuotaRowView* b = v.rowView("b");
    hover(a, true);
    EXPECT_EQ(v.detailHoveredSnapshotIDs(), QSet<QString>({"a"}));
    ASSERT_EQ(calls.shown, QStringList({"a"}));
    // The row's frame in the panel, at the user's scale.
    const QRect inHost = v.host()->mapFromRail(a->rowFrame());
    EXPECT_EQ(calls.frames.last(), QRect(v.host()->mapTo(&v, inHost.topLeft()), inHost.size()));
    EXPECT_EQ(calls.frames.last().size(), QuotaRowView::rowSize * 2);
    // The border shows while a card is open even when the panel reports no hover.
    EXPECT_FALSE(v.isPanelHovered());
    EXPECT_DOUBLE_EQ(v.overlay()->borderOpacity(), 1);

    hover(b, true);
    hover(a, false);
    EXPECT_EQ(v.detailHoveredSnapshotIDs(), QSet<QString>({"b"}));
    EXPECT_EQ(calls.hides, QStringList({"a"}));
    hover(b, false);
    EXPECT_TRUE(v.detailHoveredSnapshotIDs().isEmpty());
    EXPECT_DOUBLE_EQ(v.overlay()->borderOpacity(), 0);

    hover(v.liveWorkTile(), true);
    hover(v.liveWorkTile(), false);
    hover(v.storageTile(), true);
    EXPECT_EQ(v.detailHoveredSnapshotIDs(), QSet<QString>({"Tallix.storage"}));
    hover(v.storageTile(), false);
    EXPECT_EQ(calls.shown, QStringList({"a", "b", "Tallix.liveWork", "Tallix.storage"}));
    EXPECT_EQ(calls.hides, QStringList({"a", "b", "Tallix.liveWork", "Tallix.storage"}));
    // No disk reading and no stored breakdown yet: the card shows with both absent.
    EXPECT_EQ(calls.storageReadings, (QList<std::pair<bool, bool>>{{false, false}}));

    // A change of rows is handed on; a hidden limit changes the rows, not the registration.
    calls.updates.clear();
    const QStringList orderBefore = settings->bucketOrder();
    settings->setHiddenBucketIDs({"a"});
    ASSERT_FALSE(calls.updates.isEmpty());
    EXPECT_EQ(calls.updates.last(), QStringList({"b"}));
    EXPECT_EQ(settings->bucketOrder(), orderBefore);
    view.reset(); // before the calls it reports to
}

TEST_F(HUDViewTest, WithoutADetailPanelHoversStillMarkTheRail) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    HUDView& v = makeView();
    start();
    render();
    hover(v.rowView("a"), true);
    EXPECT_EQ(v.detailHoveredSnapshotIDs(), QSet<QString>({"a"}));
    hover(v.rowView("a"), false);
    EXPECT_TRUE(v.detailHoveredSnapshotIDs().isEmpty());
}

TEST_F(HUDViewTest, TilesOpenTheirPaperweightOrElseTheBranches) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    QList<PaperweightID> opened;
    HUDViewInputs in = inputs();
    in.liveWork = liveWork.get();
    HUDView& plain = makeView(in);
    start();
    render();
    QTest::mouseClick(plain.liveWorkTile(), Qt::LeftButton);
    QTest::mouseClick(plain.storageTile(), Qt::LeftButton);
    EXPECT_EQ(openedBranches, 2);

    in.openResourcePaperweight = [&opened](PaperweightID id) { opened.append(id); };
    HUDView& withPaperweights = makeView(in);
    render();
    QTest::mouseClick(withPaperweights.liveWorkTile(), Qt::LeftButton);
    QTest::mouseClick(withPaperweights.storageTile(), Qt::LeftButton);
    EXPECT_EQ(opened, QList<PaperweightID>({PaperweightID::memory, PaperweightID::storage}));
    EXPECT_EQ(openedBranches, 2);

    // A screen reader's press opens what a click opens.
    opened.clear();
    for (RailTile* tile : {withPaperweights.liveWorkTile(), withPaperweights.storageTile()}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(tile);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        EXPECT_TRUE(
            accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(opened, QList<PaperweightID>({PaperweightID::memory, PaperweightID::storage}));
    view.reset();
}

TEST_F(HUDViewTest, OpeningARowsAgentTaskAcknowledgesItAndOpensCodexOrTheTool) {
    CodexAgentTask codexTask;
    codexTask.id = "thread-1";
    codexTask.phase = CodexAgentPhase::complete;
    codexTask.updatedAt = railStart;
    codexAgents->tasks = {codexTask};
    CodexAgentTask claudeTask = codexTask;
    claudeTask.id = "session-9";
    claudeTask.phase = CodexAgentPhase::thinking;
    claudeAgents->tasks = {claudeTask};
    answer({limit("a", AIToolID::chatGPT(), 50), limit("b", AIToolID::claude(), 50)});
    HUDView& v = makeView();
    start();
    runDetached(agents->refresh(), "agents");
    settle();
    ASSERT_EQ(v.rowView("a")->fields().agentTaskID, std::optional<QString>("thread-1"));
    ASSERT_EQ(v.rowView("a")->fields().agentPhase, CodexAgentPhase::complete);

    v.rowView("a")->performPrimaryAction();
    EXPECT_EQ(openedTasks, QStringList({"thread-1"}));
    // Acknowledged: the light goes out.
    EXPECT_EQ(agents->phase(AIToolID::chatGPT()), CodexAgentPhase::idle);
    EXPECT_EQ(v.rowView("a")->fields().agentPhase, CodexAgentPhase::idle);

    v.rowView("b")->performPrimaryAction();
    EXPECT_EQ(openedTools, QStringList({"claude"}));
    EXPECT_EQ(openedTasks, QStringList({"thread-1"}));
}

// MARK: - Size and registration

TEST_F(HUDViewTest, ThePanelFollowsRowsScaleAndScreenHeight) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    HUDView& v = makeView();
    EXPECT_TRUE(resizes.isEmpty()) << "nothing before the view appears";
    v.show();
    ASSERT_EQ(resizes.size(), 1);
    EXPECT_EQ(resizes.last(), QSizeF(84, 120)); // connecting
    start();
    EXPECT_EQ(resizes.last(), QSizeF(84, 149));
    settings->setScale(2);
    EXPECT_EQ(resizes.last(), QSizeF(168, 298));
    EXPECT_EQ(v.host()->size(), QSize(168, 298));
    publish({limit("a", AIToolID::chatGPT(), 50), limit("b", AIToolID::claude(), 50)});
    EXPECT_EQ(resizes.last(), QSizeF(168, 486));
    screen->updateHeight(300);
    EXPECT_EQ(resizes.last(), QSizeF(168, 268)); // the cap (300 − 32) / 2 = 134 points
    // An unchanged size is not asked for again.
    const auto count = resizes.size();
    publish({limit("a", AIToolID::chatGPT(), 40), limit("b", AIToolID::claude(), 50)});
    EXPECT_EQ(resizes.size(), count);
}

TEST_F(HUDViewTest, NewLimitIdsJoinTheSavedOrder) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    HUDView& v = makeView();
    v.show();
    start();
    EXPECT_EQ(settings->bucketOrder(), QStringList({"a"}));
    QSignalSpy orders(settings.get(), &HUDSettings::bucketOrderChanged);
    publish({limit("a", AIToolID::chatGPT(), 40)});
    EXPECT_EQ(orders.size(), 0);
    publish({limit("a", AIToolID::chatGPT(), 40), limit("z", AIToolID::claude(), 40)});
    EXPECT_TRUE(settings->bucketOrder().contains("z"));
    EXPECT_EQ(v.rowOrder(), QStringList({"a", "z"}));
}

// MARK: - Context menu and accessibility

TEST_F(HUDViewTest, ContextMenuPicksTheWeatherAndShakesTheSea) {
    HUDView& v = makeView();
    v.show();
    std::unique_ptr<QMenu> menu(v.makeContextMenu());
    const QList<QAction*> top = menu->actions();
    ASSERT_EQ(top.size(), 3);
    ASSERT_NE(top[0]->menu(), nullptr);
    EXPECT_EQ(top[0]->text(), "Sailing weather");
    EXPECT_TRUE(top[1]->isSeparator());
    EXPECT_EQ(top[2]->text(), "Shake the sea");
    QStringList titles;
    for (QAction* option : top[0]->menu()->actions())
        titles.append(option->text());
    EXPECT_EQ(titles, QStringList({"Automatic", "Sunny", "Cloudy", "Rain", "Thunder", "Storm", "Typhoon",
                                   "Snow", "Night"}));
    EXPECT_TRUE(top[0]->menu()->actions()[0]->isChecked());

    top[0]->menu()->actions()[5]->trigger();
    EXPECT_EQ(defaults->value("tallyrig.cruise.weather.v1").toString(), "storm");
    EXPECT_EQ(v.background()->configuration().weather, CruiseWeather::storm);

    EXPECT_FALSE(v.background()->configuration().command.has_value());
    top[2]->trigger();
    ASSERT_TRUE(v.background()->configuration().command.has_value());
    EXPECT_EQ(v.background()->configuration().command->id, 1);
    EXPECT_EQ(v.background()->configuration().command->kind, PaperweightSceneCommand::Kind::shake);
    EXPECT_EQ(v.sailingShakeID(), 1);

    appearance.setReduceMotion(true);
    std::unique_ptr<QMenu> calm(v.makeContextMenu());
    EXPECT_FALSE(calm->actions()[2]->isEnabled());
    EXPECT_TRUE(calm->actions()[0]->menu()->actions()[5]->isChecked());
    EXPECT_TRUE(calm->actions()[0]->isEnabled());
}

TEST_F(HUDViewTest, ASecondaryClickAnywhereOnTheRailOpensTheMenu) {
    answer({limit("a", AIToolID::chatGPT(), 50)});
    HUDView& v = makeView();
    start();
    render();
    // On a row: the row does not take it, so it reaches the rail.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(600, 450));
    QCoreApplication::sendEvent(v.rowView("a"), &click);
    QMenu* opened = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
            opened = menu;
    }
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->actions().value(0)->text(), "Sailing weather");
    opened->close();
}

TEST_F(HUDViewTest, StoredChoicesThatNameNothingFallBack) {
    defaults->setValue("tallyrig.cruise.weather.v1", "hail");
    defaults->setValue("tallyrig.branches.storageShip.v1", "spaceship");
    HUDView& v = makeView();
    EXPECT_EQ(v.background()->configuration().weather, CruiseWeather::automatic);
    // The background sails its default ship for a name it does not know.
    EXPECT_EQ(v.background()->configuration().ship, "spaceship");
    defaults->remove("tallyrig.branches.storageShip.v1");
    HUDView& fresh = makeView();
    EXPECT_EQ(fresh.background()->configuration().ship, "galleon");
}

TEST_F(HUDViewTest, AWeatherChosenInTheMainWindowShowsAtOnce) {
    HUDView& v = makeView();
    EXPECT_EQ(v.background()->configuration().weather, CruiseWeather::automatic);
    // The main window's picker writes the one value of these defaults.
    CruiseWeatherSetting::of(defaults)->setWeather(CruiseWeather::snow);
    EXPECT_EQ(v.background()->configuration().weather, CruiseWeather::snow);
}

TEST_F(HUDViewTest, ThePanelIsOneAccessibleElementWithThreeActions) {
    HUDView& v = makeView();
    v.show();
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(&v);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(QAccessible::Name), "Tallix");
    EXPECT_EQ(panel->text(QAccessible::Value), "");
    QAccessibleActionInterface* actions = panel->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList({"Refresh usage and session status", "Open Settings",
                                                   "Open Branches and Worktrees"}));
    actions->doAction("Open Settings");
    actions->doAction("Open Branches and Worktrees");
    EXPECT_EQ(openedSettings, 1);
    EXPECT_EQ(openedBranches, 1);
    ASSERT_EQ(panel->childCount(), 1);
    EXPECT_EQ(panel->child(0)->object(), v.rail());
}

TEST_F(HUDViewTest, NothingAnimatesWhenNothingIsCriticalOrActive) {
    answer({limit("a", AIToolID::chatGPT(), 70), limit("b", AIToolID::claude(), 50)});
    HUDView& v = makeView();
    start();
    render();
    for (const QString& id : {"a", "b"})
        EXPECT_FALSE(v.rowView(id)->isAnimating()) << id.toStdString();
    EXPECT_FALSE(v.background()->isAnimating());
    // Hidden: the countdowns stop too.
    v.hide();
    EXPECT_FALSE(v.rowView("a")->isCountdownRunning());
}

} // namespace

TEST_F(HUDViewTest, ADockedPanelSlidOutOfSightRunsNoClocks) {
    answer({limit("a", AIToolID::chatGPT(), 5)});
    HUDView& v = makeView();
    start();
    v.move(100, 100);
    render();
    QuotaRowView* row = v.rowView("a");
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->isAnimating());
    // The sea moves only in a window really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.window(), tallix::test::hangGuardMs));
    paintPending();
    EXPECT_TRUE(v.background()->isAnimating()) << "the sea behind the rail moves";
    const QRect display = QGuiApplication::primaryScreen()->geometry();
    // Only the docked sliver is left on the display, as the magnet leaves it.
    v.move(display.right() + 1 - MagnetGeometry::sliverWidth, 100);
    paintPending();
    EXPECT_TRUE(v.isOutOfSight());
    EXPECT_FALSE(row->isAnimating());
    EXPECT_FALSE(row->isCountdownRunning());
    EXPECT_FALSE(v.background()->isAnimating()) << "the sliver shows a still sea";
    // The surface stays: it is what the sliver shows.
    EXPECT_TRUE(v.background()->isVisible());
    EXPECT_TRUE(v.glass()->isVisible());
    // Sliding back in: the pulse runs again as soon as more than the sliver shows.
    v.move(display.right() + 1 - 20, 100);
    paintPending();
    EXPECT_FALSE(v.isOutOfSight());
    EXPECT_TRUE(row->isAnimating());
    EXPECT_TRUE(row->isCountdownRunning());
    EXPECT_TRUE(v.background()->isAnimating());
}

namespace {

// Counts the paints each widget receives.
class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++counts[watched];
        return false;
    }
    int total() const {
        int sum = 0;
        for (int n : counts)
            sum += n;
        return sum;
    }
    QHash<QObject*, int> counts;
};

} // namespace

TEST_F(HUDViewTest, AWeatherTickRepaintsTheWeatherNotTheRail) {
    answer({limit("a", AIToolID::chatGPT(), 70), limit("b", AIToolID::claude(), 50)});
    HUDView& v = makeView();
    start();
    render();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.window(), tallix::test::hangGuardMs));
    paintPending();
    ASSERT_TRUE(v.background()->isAnimating());

    PaintCounter rail;
    PaintCounter weather;
    const QList<QWidget*> railWidgets = v.rail()->findChildren<QWidget*>();
    for (QWidget* w : railWidgets)
        if (w != v.background())
            w->installEventFilter(&rail);
    v.rail()->installEventFilter(&rail);
    v.host()->viewport()->installEventFilter(&weather);
    QSignalSpy invalidated(v.background(), &UsageAtmosphereView::frameInvalidated);

    for (int i = 0; i < 6; ++i) {
        v.background()->tick();
        paintPending();
    }
    ASSERT_GE(invalidated.size(), 6) << "the weather moved";
    EXPECT_GE(weather.total(), 1) << "the moving weather is drawn";
    for (auto it = rail.counts.cbegin(); it != rail.counts.cend(); ++it)
        ADD_FAILURE() << it.key()->metaObject()->className() << " painted " << it.value() << " times";

    // A change in the rail still reaches the screen.
    v.glass()->update();
    paintPending();
    EXPECT_GE(rail.counts.value(v.glass()), 1);
}

TEST_F(HUDViewTest, TheRailsWidgetsPaintWithTheHostsSmoothHints) {
    answer({limit("a", AIToolID::chatGPT(), 70)});
    HUDView& v = makeView();
    start();
    // A widget of the rail telling the hints its painter starts with.
    class HintProbe : public QWidget {
      public:
        using QWidget::QWidget;
        std::optional<QPainter::RenderHints> seen;

      protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            seen = painter.renderHints();
        }
    };
    for (const double scale : {1.0, 1.25}) {
        settings->setScale(scale);
        paintPending();
        auto* probe = new HintProbe(v.rail());
        probe->setGeometry(10, 10, 20, 20);
        probe->show();
        render();
        paintPending();
        ASSERT_TRUE(probe->seen) << "scale " << scale;
        EXPECT_TRUE(*probe->seen & QPainter::SmoothPixmapTransform) << "scale " << scale;
        EXPECT_TRUE(*probe->seen & QPainter::Antialiasing) << "scale " << scale;
        delete probe;
    }
}

TEST_F(HUDViewTest, TheRailLooksTheSameOverTheWeatherDrawnBeneathIt) {
    answer({limit("a", AIToolID::chatGPT(), 70), limit("b", AIToolID::claude(), 30)});
    HUDView& v = makeView();
    start();
    render();

    // The rail's opacity: the setting's (translucent over the weather), then full.
    for (const double opacity : {0.5, 1.0}) {
        settings->setOpacity(opacity);
        paintPending();
        ASSERT_DOUBLE_EQ(v.host()->railOpacity(), opacity);
        // Held still in a fixed weather after the setting's update, so both pictures show one
        // moment whatever the clock does between them.
        UsageAtmosphereBackground::Configuration still = v.background()->configuration();
        still.weather = CruiseWeather::cloudy;
        still.frozen = true;
        v.background()->setConfiguration(still);
        paintPending();
        const QImage beneath = render();

        // The same rail with the weather painted as one of its widgets.
        v.host()->setBackdrop(nullptr, nullptr);
        v.background()->setDrawnElsewhere(nullptr);
        paintPending();
        const QImage inside = render();
        v.background()->setDrawnElsewhere([&v] { v.host()->updateBackdrop(); });
        v.host()->setBackdrop(v.background(), [&v](QPainter& p) { v.background()->paintScene(p); });
        paintPending();

        ASSERT_EQ(beneath.size(), inside.size());
        int worst = 0;
        for (int y = 0; y < beneath.height(); ++y)
            for (int x = 0; x < beneath.width(); ++x) {
                const QRgb a = beneath.pixel(x, y);
                const QRgb b = inside.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 2) << "opacity " << opacity;
    }
}
