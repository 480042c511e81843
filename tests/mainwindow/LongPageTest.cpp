// The page at thousands of rows: every row of an unfolded group is placed and drawn, the card
// being read stays where it is while rescans take rows away above it or bring them back, the
// keyboard reaches every card in both directions with the view following it, and Recently
// Deleted lists tens of thousands of records to its last.
#include "PageFixture.h"

#include "core/branches/LaneText.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/SafeGroupCard.h"
#include "ui/branches/WorkCard.h"
#include "ui/branches/WorktreeLanes.h"
#include "ui/cleanup/StorageRecoveryView.h"

#include "support/DrawnLines.h"
#include "support/HangGuard.h"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace tallix {
namespace {

using namespace test;

QList<WorkItem> longPageBranches(int count, const QString& prefix = QStringLiteral("branch-")) {
    QList<WorkItem> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows << ItemBuilder()
                    .branch(prefix + QString::number(i).rightJustified(5, u'0'))
                    .merged()
                    .usedAt(daysAgo(30));
    return rows;
}

// Its rows take long to build under the sanitizers: a suite of its own, run beside the others.
class LongPageTest : public PageFixture {};

QRect inViewport(BranchesRootView& page, const QWidget* widget) {
    return QRect(widget->mapTo(page.scrollArea()->viewport(), QPoint(0, 0)), widget->size());
}

// An unfolded group lies whole in the page however many rows it holds: Qt's layouts place nothing
// past 524,287 pixels, which left a group's rows past about the 7,000th undrawn and its button out
// of every reach. At the page's foot the last row's card and the button are in view, drawn, under
// the pointer where they show, and the button reviews the whole group.
TEST_F(LongPageTest, AGroupOfFiftyThousandIsDrawnToItsLastRowAndItsButton) {
    constexpr int count = 50000;
    const QList<WorkItem> rows = longPageBranches(count);
    store = makeStore(snapshot({}, rows));
    presentation.resourcePage()->setExpanded({LaneText::key(ClearGroup::branches)});
    show();
    auto* group = page()
                      .branchesSection()
                      ->cards(WorkLane::safeToClear)
                      ->card<SafeGroupCard>(LaneText::key(ClearGroup::branches));
    ASSERT_TRUE(group && group->content() && group->reviewButton());
    CardColumn* content = group->content();
    ASSERT_EQ(content->keys().size(), count);

    QScrollBar* bar = page().scrollArea()->verticalScrollBar();
    for (int settled = 0; settled < 3; ++settled) {
        bar->setValue(bar->maximum());
        settle();
    }
    EXPECT_GE(content->height(), count * content->madeCards().first()->height()) << "as tall as its rows";
    QWidget* last = content->card(content->keys().last());
    ASSERT_TRUE(last);
    QPushButton* review = group->reviewButton();
    const QRect view = page().scrollArea()->viewport()->rect();
    for (QWidget* shown : {last, static_cast<QWidget*>(review)}) {
        EXPECT_TRUE(view.contains(inViewport(page(), shown)))
            << shown->metaObject()->className() << " at " << inViewport(page(), shown).y();
        EXPECT_TRUE(shown->isVisible());
    }
    QStringList drawn;
    for (const DrawnLine& line : drawnLines(page().scrollArea()->viewport()))
        if (line.whole())
            drawn.append(line.text);
    EXPECT_TRUE(drawn.contains(rows.last().workTitle())) << drawn.join(u'\n').toStdString();
    EXPECT_TRUE(drawn.contains("Review and Clear These…")) << drawn.join(u'\n').toStdString();

    QWidget* viewport = page().scrollArea()->viewport();
    // Where a screen reader finds it: on the screen, in the view.
    const QRect viewOnScreen(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    EXPECT_TRUE(viewOnScreen.contains(QAccessible::queryAccessibleInterface(review)->rect()));
    const QPoint middle = review->mapTo(viewport, review->rect().center());
    ASSERT_EQ(viewport->childAt(middle), review);
    QTest::mouseClick(viewport->childAt(middle), Qt::LeftButton);
    settle();
    ASSERT_TRUE(page().clearReview());
    const WorkRows& reviewed = page().clearReview()->items;
    EXPECT_EQ(reviewed.size(), count);
    // The very rows the store holds: opening the review copied none of them.
    QHash<QString, SharedWorkItem> held;
    for (qsizetype i = 0; i < store->snapshot().items.size(); ++i)
        held.insert(store->snapshot().items.at(i).id, store->snapshot().items.shared(i));
    for (const qsizetype i : {qsizetype(0), reviewed.size() / 2, reviewed.size() - 1})
        EXPECT_TRUE(reviewed.shared(i).isSameRow(held.value(reviewed.at(i).id))) << i;
}

// Recently Deleted after clearings of tens of thousands of rows: the records in view are made,
// not one row each (a row each took seconds and drew nothing past about 13,000, under the cap Qt
// puts on an aligned item); the last is drawn at the list's foot and restores, and the keyboard
// goes through the records both ways, into the list from either side.
TEST_F(LongPageTest, RecentlyDeletedOfTwentyThousandMakesWhatIsInViewAndReachesItsLast) {
    constexpr int count = 20000;
    BranchesSnapshot board = snapshot({}, {});
    // The page reads the wall clock.
    const QDateTime deletedAt = QDateTime::currentDateTimeUtc().addSecs(-7200);
    for (int i = 0; i < count; ++i) {
        DeletionRecord record = FakeScanner::recordOf(
            ItemBuilder()
                .branch(QStringLiteral("gone-") + QString::number(i).rightJustified(5, u'0'))
                .merged());
        record.repositoryName = QStringLiteral("app");
        record.tip = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
        record.deletedAt = deletedAt;
        board.deletions.append(record);
    }
    store = makeStore(board);
    MainRootView& view = show();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get(), hangGuardMs));
    StorageRecoveryView* recovery = page().recoveryView();
    ASSERT_TRUE(recovery);
    recovery->setUnfolded(true);
    settle();
    EXPECT_EQ(recovery->label(), "Recently Deleted (20000)");
    ASSERT_EQ(recovery->listed().size(), count);
    CardColumn* records = recovery->recordRows();
    ASSERT_EQ(records->keys().size(), count);
    // Those in view and as much again above and below, whatever the count: one row each made
    // 20,000 rows of about eight widgets.
    constexpr qsizetype madeBound = 100;
    constexpr qsizetype widgetBound = 1000;
    EXPECT_LT(records->madeCards().size(), madeBound);
    EXPECT_LT(recovery->findChildren<QWidget*>().size(), widgetBound);
    EXPECT_LT(view.findChildren<QWidget*>().size(), 3000);

    // At the list's foot by the scroll bar.
    QScrollBar* bar = page().scrollArea()->verticalScrollBar();
    for (int settled = 0; settled < 3; ++settled) {
        const int foot = records->mapTo(page().scrollArea()->widget(), QPoint(0, records->height())).y();
        bar->setValue(foot - page().scrollArea()->viewport()->height());
        settle();
    }
    EXPECT_GE(records->height(), count * records->madeCards().first()->height()) << "as tall as its rows";
    QWidget* last = records->card(records->keys().last());
    ASSERT_TRUE(last);
    const QRect shown = page().scrollArea()->viewport()->rect();
    EXPECT_TRUE(shown.contains(inViewport(page(), last))) << inViewport(page(), last).y();
    QStringList drawn;
    for (const DrawnLine& line : drawnLines(page().scrollArea()->viewport()))
        if (line.whole())
            drawn.append(line.text);
    EXPECT_TRUE(drawn.contains(recovery->listed().last().displayName)) << drawn.join(u'\n').toStdString();
    EXPECT_LT(records->madeCards().size(), madeBound);
    EXPECT_LT(recovery->findChildren<QWidget*>().size(), widgetBound);
    QPushButton* restoreLast = last->findChild<QPushButton*>();
    ASSERT_TRUE(restoreLast);
    EXPECT_EQ(restoreLast->accessibleName(), "Restore " + recovery->listed().last().displayName);
    EXPECT_TRUE(shown.contains(
        QRect(restoreLast->mapTo(page().scrollArea()->viewport(), QPoint(0, 0)), restoreLast->size())));

    // The keyboard goes through the records both ways: Tab from the fold to the first, and from
    // the last on to the page's next stop, whence Shift+Tab comes back to the last. The view follows.
    const auto step = [&](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        settle();
        return QApplication::focusWidget();
    };
    const auto expectRecord = [&](QWidget* focus, qsizetype row) {
        ASSERT_TRUE(focus);
        ASSERT_EQ(records->rowOf(focus->parentWidget()), row) << focus->metaObject()->className();
        EXPECT_EQ(focus->accessibleName(), "Restore " + recovery->listed().at(row).displayName);
        EXPECT_TRUE(shown.contains(inViewport(page(), focus))) << "row " << row;
    };
    bar->setValue(0);
    settle();
    recovery->foldButton()->setFocus(Qt::TabFocusReason);
    for (qsizetype row = 0; row < 3; ++row)
        ASSERT_NO_FATAL_FAILURE(expectRecord(step(Qt::Key_Tab), row));
    ASSERT_NO_FATAL_FAILURE(expectRecord(step(Qt::Key_Backtab), 1));
    records->reveal(count - 2)->findChild<QPushButton*>()->setFocus(Qt::TabFocusReason);
    ASSERT_NO_FATAL_FAILURE(expectRecord(step(Qt::Key_Tab), count - 1));
    QWidget* after = step(Qt::Key_Tab);
    ASSERT_TRUE(after);
    EXPECT_FALSE(recovery->isAncestorOf(after)) << after->metaObject()->className();
    bar->setValue(0);
    settle();
    for (qsizetype row = count - 1; row >= count - 3; --row)
        ASSERT_NO_FATAL_FAILURE(expectRecord(step(Qt::Key_Backtab), row));
    ASSERT_NO_FATAL_FAILURE(expectRecord(step(Qt::Key_Tab), count - 2));
    EXPECT_LT(records->madeCards().size(), madeBound);
    EXPECT_LT(recovery->findChildren<QWidget*>().size(), widgetBound);

    restoreLast = records->reveal(count - 1)->findChild<QPushButton*>();
    restoreLast->click();
    settle();
    EXPECT_TRUE(store->isDeleting()) << "its restore started";
}

// Merged folders of the Safe to clear lane, largest first: row i is the lane's i-th card.
QList<WorkItem> longPageFolders(int count) {
    QList<WorkItem> rows;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("folder-") + QString::number(i).rightJustified(4, u'0');
        rows << ItemBuilder()
                    .branch(name)
                    .worktree("/w/" + name)
                    .merged()
                    .usedAt(daysAgo(30))
                    .size((count - i) * qint64(1000));
    }
    return rows;
}

// The key of the card holding widget, or none.
QString cardKeyOf(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (const auto* card = qobject_cast<const WorkCard*>(widget))
            return card->item().id;
    return {};
}

// A rescan that takes rows away above the card being read moves nothing in view, nor one that
// brings them back: before, with 100 rows gone above it, the card at its place was one 100 rows
// further.
TEST_F(PageFixture, RowsGoneOrComeAboveTheCardReadLeaveItWhereItIs) {
    const QList<WorkItem> rows = longPageFolders(400);
    store = makeStore(snapshot({}, rows));
    show();
    QScrollBar* bar = page().scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    settle();
    CardColumn* lane = page().branchesSection()->cards(WorkLane::safeToClear);
    // The first card whose top is in view.
    QWidget* read = nullptr;
    for (QWidget* card : lane->madeCards())
        if (const int at = inViewport(page(), card).y();
            at >= 0 && (!read || at < inViewport(page(), read).y()))
            read = card;
    ASSERT_TRUE(read);
    const QString key = cardKeyOf(read);
    const int shownAt = inViewport(page(), read).y();
    ASSERT_GT(lane->keys().indexOf(key), 150);

    const QList<WorkItem> fewer = rows.mid(100);
    for (const QList<WorkItem>& now : {fewer, rows, fewer}) {
        publish(snapshot({}, now));
        settle();
        ASSERT_TRUE(lane->card(key)) << now.size();
        EXPECT_EQ(inViewport(page(), lane->card(key)).y(), shownAt) << now.size() << " rows";
    }
}

// Shift+Tab from the sidebar wraps to the page's last card; on back through every card, made as
// the keyboard reaches it (Shift+Tab jumped from the 187th to the 31st), and Tab forward again
// through all of them and round to the sidebar; the view follows the focus all the way.
TEST_F(PageFixture, TabAndShiftTabReachEveryCardInOrderAndTheViewFollows) {
    constexpr int count = 150;
    const QList<WorkItem> rows = longPageFolders(count);
    store = makeStore(snapshot({}, rows));
    MainRootView& view = show();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get(), hangGuardMs));
    CardColumn* lane = page().branchesSection()->cards(WorkLane::safeToClear);
    ASSERT_LT(lane->madeCards().size(), count / 2) << "most cards not made yet";
    QWidget* viewport = page().scrollArea()->viewport();
    const auto step = [&](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        settle();
        return QApplication::focusWidget();
    };
    const auto inView = [&](QWidget* widget) {
        return viewport->rect().contains(QRect(widget->mapTo(viewport, QPoint(0, 0)), widget->size()));
    };

    view.sectionList()->setFocus(Qt::TabFocusReason);
    for (int row = count - 1; row >= 0; --row) {
        QWidget* focus = step(Qt::Key_Backtab);
        ASSERT_TRUE(focus);
        ASSERT_EQ(cardKeyOf(focus), rows.at(row).id) << "row " << row;
        EXPECT_TRUE(inView(focus)) << "row " << row;
    }
    // Before the lane's first card, its heading's Clear….
    EXPECT_EQ(step(Qt::Key_Backtab), page().branchesSection()->clearButton());
    EXPECT_EQ(cardKeyOf(step(Qt::Key_Tab)), rows.first().id);
    for (int row = 1; row < count; ++row) {
        QWidget* focus = step(Qt::Key_Tab);
        ASSERT_TRUE(focus);
        ASSERT_EQ(cardKeyOf(focus), rows.at(row).id) << "row " << row;
        EXPECT_TRUE(inView(focus)) << "row " << row;
    }
    QWidget* after = step(Qt::Key_Tab);
    ASSERT_TRUE(after);
    EXPECT_TRUE(view.sidebar()->isAncestorOf(after)) << after->metaObject()->className();
    EXPECT_LT(lane->madeCards().size(), count / 2) << "cards left behind are dropped";
}

// End and Home, with Ctrl or not, go to the page's ends: the focus to its last card (first
// stop), the view to its foot (top).
TEST_F(PageFixture, EndAndHomeGoToThePagesEnds) {
    const QList<WorkItem> rows = longPageFolders(150);
    store = makeStore(snapshot({}, rows));
    show();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get(), hangGuardMs));
    QScrollBar* bar = page().scrollArea()->verticalScrollBar();
    CardColumn* lane = page().branchesSection()->cards(WorkLane::safeToClear);
    QWidget* first = qobject_cast<WorkCard*>(lane->card(rows.first().id))->header();
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        first->setFocus(Qt::TabFocusReason);
        page().scrollArea()->ensureWidgetVisible(first);
        settle();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, modifiers);
        settle();
        EXPECT_EQ(cardKeyOf(QApplication::focusWidget()), rows.last().id);
        EXPECT_EQ(bar->value(), bar->maximum());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, modifiers);
        settle();
        EXPECT_EQ(bar->value(), 0);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_TRUE(page().scrollArea()->widget()->isAncestorOf(QApplication::focusWidget()));
        EXPECT_EQ(QApplication::focusWidget()->mapTo(page().scrollArea()->widget(), QPoint(0, 0)).y(),
                  QApplication::focusWidget()->mapTo(page().scrollArea()->viewport(), QPoint(0, 0)).y())
            << "in view at the page's top";
    }
}

// A card holding the focus stays made while another window is active, however far the page
// scrolls meanwhile, and has the focus again when the window comes back.
TEST_F(PageFixture, ACardKeepsTheFocusWhileTheWindowIsInactive) {
    const QList<WorkItem> rows = longPageFolders(150);
    store = makeStore(snapshot({}, rows));
    show();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get(), hangGuardMs));
    CardColumn* lane = page().branchesSection()->cards(WorkLane::safeToClear);
    // Past the cards a column always makes.
    const QPointer<QWidget> header = qobject_cast<WorkCard*>(lane->reveal(100))->header();
    header->setFocus(Qt::TabFocusReason);
    page().scrollArea()->ensureWidgetVisible(header);
    settle();

    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, hangGuardMs));
    page().scrollArea()->verticalScrollBar()->setValue(0);
    settle();
    ASSERT_TRUE(header) << "the card was dropped under the focus";
    EXPECT_EQ(root->focusWidget(), header);

    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get(), hangGuardMs));
    EXPECT_EQ(QApplication::focusWidget(), header);
}

} // namespace
} // namespace tallix
