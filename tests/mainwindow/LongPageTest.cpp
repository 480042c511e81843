// The page at thousands of rows: every row of an unfolded group is placed and drawn, the card
// being read stays where it is while rescans take rows away above it, and the keyboard reaches
// every card in both directions with the view following it.
#include "PageFixture.h"

#include "core/branches/LaneText.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/SafeGroupCard.h"
#include "ui/branches/WorkCard.h"
#include "ui/branches/WorktreeLanes.h"

#include "support/DrawnLines.h"
#include "support/HangGuard.h"

#include <QListWidget>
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
    const QPoint middle = review->mapTo(viewport, review->rect().center());
    ASSERT_EQ(viewport->childAt(middle), review);
    QTest::mouseClick(viewport->childAt(middle), Qt::LeftButton);
    settle();
    ASSERT_TRUE(page().clearReview());
    EXPECT_EQ(page().clearReview()->items.size(), count);
}

} // namespace
} // namespace tallix
