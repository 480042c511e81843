#include "FakeBranches.h"

#include "core/branches/LaneText.h"
#include "support/HangGuard.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/CheckingGroupCard.h"
#include "ui/branches/FolderCard.h"
#include "ui/branches/GroupHeading.h"
#include "ui/branches/LaneEmpty.h"
#include "ui/branches/LeftoverCopyCard.h"
#include "ui/branches/NotCheckedCard.h"
#include "ui/branches/SafeGroupCard.h"
#include "ui/branches/WorkCard.h"
#include "ui/branches/WorkCardHeader.h"
#include "ui/branches/WorktreeLanes.h"
#include "ui/drawing/PlainButton.h"

#include "support/AccessibleActions.h"
#include "support/AwaitTask.h"
#include "support/SettledLayouts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;

namespace {

WorkItem safeFolder(const QString& name, qint64 bytes = 1000) {
    return ItemBuilder().branch(name).worktree("/r/" + name).merged().size(bytes);
}
WorkItem safeBranch(const QString& name) {
    return ItemBuilder().branch(name).merged();
}
WorkItem goneRecord(const QString& name) {
    return ItemBuilder().branch(name).worktree("/r/" + name).gone().merged();
}
WorkItem unsaved(const QString& name, qint64 changed = 2) {
    return ItemBuilder().branch(name).worktree("/r/" + name).localWork(changed);
}
WorkItem running(const QString& name) {
    return ItemBuilder().branch(name).worktree("/r/" + name).process("node", {3000}, 200 * 1024 * 1024);
}

BranchesSnapshot withRows(QList<WorkItem> items, QStringList notChecked = {}) {
    return snapshot({repository("/r/.git", "r")}, std::move(items), std::move(notChecked));
}

template <class T> T* find(QWidget* root, const QString& name) {
    return root->findChild<T*>(name);
}

QStringList texts(QWidget* root) {
    QStringList found;
    for (const PlainTextView* view : root->findChildren<PlainTextView*>())
        found.append(view->text());
    return found;
}

// The section in a scroll area of its own, shown.
struct ScrolledLanes {
    ScrolledLanes(BranchesViewModel* model, QSize size) : lanes(new WorktreeLanes(model)) {
        area.setWidgetResizable(true);
        area.setWidget(lanes);
        area.resize(size);
        area.show();
    }
    QScrollArea area;
    WorktreeLanes* lanes;
};

// Lets queued checks and layouts run.
void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(WorktreeLanes, ShowsTheSectionsEmptySentenceOrTheLanesOfTheFilter) {
    ScopedEnglish english;
    BranchesSnapshot gitMissing = withRows({safeFolder("a"), unsaved("b")});
    gitMissing.gitIsMissing = true;
    BranchesSnapshot scanning;
    scanning.activity = BranchesActivity::readingSessions();
    BranchesSnapshot readingFirst = withRows({});
    readingFirst.activity = BranchesActivity::checking(0, 1);
    BranchesSnapshot foundSafe = withRows({safeFolder("a")});
    foundSafe.activity = BranchesActivity::checking(0, 1);
    const QString noMatch = QStringLiteral("No branches or worktrees match this view.");
    struct Case {
        const char* name;
        BranchesSnapshot snapshot;
        WorkStatusFilter filter;
        std::optional<QString> empty;
        QList<WorkLane> lanes;
        QString query = {};
    };
    const QList<Case> cases{
        {"no git, whatever the filter",
         gitMissing,
         WorkStatusFilter::running,
         "Git isn't installed. Install the git package to see branches and worktrees here.",
         {}},
        {"nothing scanned yet",
         BranchesSnapshot{},
         WorkStatusFilter::all,
         "No repositories yet. Use Add Folder in Settings → Workspace, or work in a repository with an AI "
         "tool.",
         {}},
        // While a scan has found nothing yet, its activity line says what it does.
        {"a scan that found nothing yet", scanning, WorkStatusFilter::all, std::nullopt, {}},
        {"a repository's first read under way", readingFirst, WorkStatusFilter::all, std::nullopt, {}},
        {"a scan that ended with no rows", withRows({}), WorkStatusFilter::all, noMatch, {}},
        {"a search that hides what a scan under way found",
         foundSafe,
         WorkStatusFilter::all,
         noMatch,
         {},
         QStringLiteral("nothing like it")},
        {"a search that hides every row",
         withRows({safeFolder("a")}),
         WorkStatusFilter::all,
         noMatch,
         {},
         QStringLiteral("nothing like it")},
        {"only safe rows under all",
         withRows({safeFolder("a")}),
         WorkStatusFilter::all,
         std::nullopt,
         {WorkLane::safeToClear}},
        {"an empty lane chosen",
         withRows({safeFolder("a")}),
         WorkStatusFilter::running,
         std::nullopt,
         {WorkLane::running}},
        {"every lane",
         withRows({safeFolder("a"), unsaved("b"), running("c")}),
         WorkStatusFilter::all,
         std::nullopt,
         {WorkLane::running, WorkLane::needsLook, WorkLane::safeToClear}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewRig rig;
        rig.store.publish(c.snapshot);
        rig.page.setWorkStatus(c.filter);
        rig.page.setQuery(c.query);
        WorktreeLanes lanes(rig.model.get());
        ASSERT_EQ(lanes.emptyBox() != nullptr, c.empty.has_value());
        if (c.empty)
            EXPECT_EQ(lanes.emptyBox()->text(), *c.empty);
        for (WorkLane lane : {WorkLane::running, WorkLane::needsLook, WorkLane::safeToClear})
            EXPECT_EQ(lanes.isLaneShown(lane), c.lanes.contains(lane)) << int(lane);
        // The filter is there in every case.
        EXPECT_EQ(lanes.filterButtons().size(), 4);
    }
}

// A filter segment filters however it comes to be checked: a click, the keyboard, or a screen
// reader's toggle, which checked it and left the lanes unfiltered. Once per change; the lanes
// checking the page's own filter ask nothing.
TEST(WorktreeLanes, AFilterSegmentFiltersOnAScreenReadersToggleAsOnAClick) {
    ScopedEnglish english;
    ViewRig rig;
    QList<WorkStatusFilter> asked;
    rig.model->actions().setWorkStatus = [&](WorkStatusFilter filter) {
        asked.append(filter);
        rig.page.setWorkStatus(filter);
    };
    rig.store.publish(withRows({ItemBuilder().branch("n").worktree("/r/n").localWork(1), safeFolder("c")}));
    WorktreeLanes lanes(rig.model.get());
    QAbstractButton* needsLook = lanes.filterButtons().at(2);
    QAbstractButton* safe = lanes.filterButtons().at(3);
    ASSERT_EQ(needsLook->text(), "Needs a look (1)");
    ASSERT_EQ(safe->text(), "Safe to clear (1)");
    ASSERT_TRUE(lanes.isLaneShown(WorkLane::safeToClear));

    ASSERT_TRUE(accessibleAction(needsLook, QAccessibleActionInterface::toggleAction()));
    EXPECT_TRUE(needsLook->isChecked());
    EXPECT_EQ(rig.page.workStatus(), WorkStatusFilter::needsLook);
    EXPECT_FALSE(lanes.isLaneShown(WorkLane::safeToClear));

    safe->click();
    EXPECT_EQ(rig.page.workStatus(), WorkStatusFilter::safeToClear);
    EXPECT_FALSE(lanes.isLaneShown(WorkLane::needsLook));
    // Pressed again, it stays checked and changes nothing.
    safe->click();
    EXPECT_TRUE(safe->isChecked());
    // Set elsewhere, the lanes follow without asking.
    rig.page.setWorkStatus(WorkStatusFilter::all);
    EXPECT_TRUE(lanes.filterButtons().at(0)->isChecked());
    EXPECT_EQ(asked, (QList<WorkStatusFilter>{WorkStatusFilter::needsLook, WorkStatusFilter::safeToClear}));
}

TEST(WorktreeLanes, LanesCountRowsNotCardsAndSayWhyALaneIsEmpty) {
    ScopedEnglish english;
    ViewRig rig;
    // A plain row and a leftover copy of three rows: four rows, two cards.
    BranchesSnapshot shot;
    shot.repositories = {repository("/new/.git", "new", "p"), repository("/old/.git", "old", "p")};
    shot.items = {
        ItemBuilder().repository("/new/.git").branch("n").worktree("/new/n").localWork(1).usedAt(boardNow),
        ItemBuilder()
            .repository("/old/.git")
            .branch("o1")
            .worktree("/old/o1")
            .localWork(1)
            .usedAt(daysAgo(20)),
        ItemBuilder().repository("/old/.git").branch("o2").worktree("/old/o2").localWork(2),
        ItemBuilder().repository("/old/.git").branch("o3").pushed()};
    rig.store.publish(shot);
    WorktreeLanes lanes(rig.model.get());
    EXPECT_EQ(lanes.filterButtons().at(2)->text(), "Needs a look (4)");
    EXPECT_EQ(lanes.heading(WorkLane::needsLook)->countText(), "4");
    EXPECT_EQ(lanes.cards(WorkLane::needsLook)->keys().size(), 2);
    EXPECT_TRUE(lanes.cards(WorkLane::needsLook)->card<LeftoverCopyCard>("copy|/old/.git"));

    rig.page.setWorkStatus(WorkStatusFilter::running);
    ASSERT_TRUE(lanes.laneEmpty(WorkLane::running));
    EXPECT_EQ(lanes.laneEmpty(WorkLane::running)->text(), "No repository work is running in this view.");
    EXPECT_EQ(lanes.heading(WorkLane::running)->title(), "Running");
    EXPECT_EQ(lanes.heading(WorkLane::running)->countText(), "0");
}

// A row whose check, or whose folder's measurement, has not ended stands in no lane yet: the rows
// waiting count in Needs a look and fold into one card below its entries, under every filter that
// shows that lane (thousands may wait); open, each row's card says what it waits for. The line
// below counts those the search hides.
TEST(WorktreeLanes, RowsStillBeingCheckedFoldIntoOneCardWhoseCardsSayWhatTheyWait) {
    ScopedEnglish english;
    ViewRig rig;
    const WorkItem branch = ItemBuilder().branch("a").checking();
    const WorkItem folder = ItemBuilder().branch("b").worktree("/r/b").checking();
    const WorkItem measured = ItemBuilder().branch("m").worktree("/r/m").merged().ignoredUnread();
    rig.store.publish(withRows({branch, folder, measured, safeFolder("c")}));
    WorktreeLanes lanes(rig.model.get());
    const QString group = LaneText::checkingKey();
    const struct {
        const WorkItem& row;
        const char* reason;
        const char* meta;
    } waiting[] = {
        {branch, "Still checking its commits", "No folder"},
        {folder, "Still checking its commits and files", "Measuring…"},
        {measured, "Still checking which ignored files are in this folder.", "Measuring…"},
    };
    for (WorkStatusFilter filter : {WorkStatusFilter::all, WorkStatusFilter::needsLook}) {
        SCOPED_TRACE(int(filter));
        rig.page.setExpanded({});
        rig.page.setWorkStatus(filter);
        ASSERT_TRUE(lanes.isLaneShown(WorkLane::needsLook));
        EXPECT_EQ(lanes.isLaneShown(WorkLane::safeToClear), filter == WorkStatusFilter::all);
        EXPECT_EQ(lanes.filterButtons().at(2)->text(), "Needs a look (3)");
        EXPECT_EQ(lanes.heading(WorkLane::needsLook)->countText(), "3");
        EXPECT_FALSE(lanes.laneEmpty(WorkLane::needsLook));
        EXPECT_FALSE(lanes.stillCheckingLine());
        EXPECT_EQ(lanes.cards(WorkLane::needsLook)->keys(), QStringList{group});
        auto* checking = lanes.cards(WorkLane::needsLook)->card<CheckingGroupCard>(group);
        ASSERT_TRUE(checking);
        EXPECT_EQ(checking->summary(), (QStringList{"3 branches and worktrees still being checked",
                                                    "Each takes its lane once its check ends."}));
        // Folded, it holds no card of its rows.
        EXPECT_FALSE(checking->content());
        EXPECT_FALSE(lanes.card(branch.id));

        rig.page.setExpanded({group});
        ASSERT_TRUE(checking->content());
        EXPECT_EQ(checking->content()->keys(), (QStringList{branch.id, folder.id, measured.id}));
        for (const auto& w : waiting) {
            SCOPED_TRACE(w.reason);
            const auto* card = checking->content()->card<WorkCard>(w.row.id);
            ASSERT_TRUE(card);
            ASSERT_TRUE(card->header()->content().reason);
            EXPECT_EQ(card->header()->content().reason->text, w.reason);
            EXPECT_EQ(card->header()->content().meta, w.meta);
        }
    }

    // Found by its check to need a look, the row leaves the group for the lane.
    const WorkItem checked = ItemBuilder().branch("a").localWork(1);
    rig.store.publish(withRows({checked, folder, measured, safeFolder("c")}));
    EXPECT_EQ(lanes.cards(WorkLane::needsLook)->keys(), (QStringList{LookEntry::itemID(checked), group}));
    auto* checking = lanes.cards(WorkLane::needsLook)->card<CheckingGroupCard>(group);
    ASSERT_TRUE(checking && checking->content());
    EXPECT_EQ(checking->summary().first(), "2 branches and worktrees still being checked");
    EXPECT_EQ(checking->content()->keys(), (QStringList{folder.id, measured.id}));
    EXPECT_EQ(lanes.heading(WorkLane::needsLook)->countText(), "3");

    // A search that hides the rows still being checked: the line counts them.
    rig.page.setQuery(QStringLiteral("/r/c"));
    EXPECT_TRUE(lanes.cards(WorkLane::needsLook)->keys().isEmpty());
    ASSERT_TRUE(lanes.laneEmpty(WorkLane::needsLook));
    EXPECT_EQ(lanes.laneEmpty(WorkLane::needsLook)->text(),
              "Work that exists only on this computer, or isn't on main yet, shows here.");
    ASSERT_TRUE(lanes.stillCheckingLine());
    EXPECT_EQ(lanes.stillCheckingLine()->text(), "Still checking 2 more…");
    rig.page.setWorkStatus(WorkStatusFilter::all);
    EXPECT_FALSE(lanes.isLaneShown(WorkLane::needsLook));
    EXPECT_FALSE(lanes.stillCheckingLine());
}

// A lane of thousands costs what the view shows: its columns make cards only for what the scroll
// area shows (with their first few), for cards that are open wherever they stand, and for what
// comes into view as the page scrolls, dropping what it left; a group of thousands unfolded too.
TEST(WorktreeLanes, ThousandsOfRowsMakeCardsOnlyForWhatIsInViewOrOpen) {
    ScopedEnglish english;
    ViewRig rig;
    constexpr int each = 1000;
    QList<WorkItem> rows;
    for (int i = 0; i < each; ++i) {
        const QString n = QString::number(i).rightJustified(4, u'0');
        rows << unsaved("look-" + n) << safeFolder("safe-" + n) << safeBranch("branch-" + n)
             << ItemBuilder().branch("checking-" + n).checking();
    }
    rig.store.publish(withRows(rows));
    const WorkItem openLook = unsaved("look-0500");
    rig.page.setExpanded({openLook.id});

    ScrolledLanes scrolled(rig.model.get(), QSize(520, 600));
    QScrollArea& area = scrolled.area;
    WorktreeLanes* lanes = scrolled.lanes;
    ASSERT_TRUE(settleLayouts());
    // Each column's first cards, a view's height of cards around the view, and the open card.
    constexpr qsizetype bound = 200;
    const auto made = [&] { return lanes->findChildren<WorkCard*>().size(); };
    EXPECT_LT(made(), bound);
    EXPECT_EQ(lanes->cards(WorkLane::needsLook)->keys().size(), each + 1);
    EXPECT_EQ(lanes->heading(WorkLane::needsLook)->countText(), "2000");
    ASSERT_TRUE(lanes->card(openLook.id)) << "an open card is made out of view";
    EXPECT_FALSE(lanes->card(unsaved("look-0400").id)) << "a folded one is not";

    // The groups unfolded: thousands of rows each, cards only for what shows.
    rig.page.setExpanded({openLook.id, LaneText::checkingKey(), LaneText::key(ClearGroup::branches)});
    ASSERT_TRUE(settleLayouts());
    auto* branches = lanes->cards(WorkLane::safeToClear)->card<SafeGroupCard>("group|branches");
    auto* checking = lanes->cards(WorkLane::needsLook)->card<CheckingGroupCard>(LaneText::checkingKey());
    ASSERT_TRUE(branches && branches->content() && checking && checking->content());
    EXPECT_EQ(branches->content()->keys().size(), each);
    EXPECT_EQ(checking->content()->keys().size(), each);
    EXPECT_LT(made(), bound);

    // Scrolled to the page's foot: the last cards are there, and the middle ones left behind are not.
    QScrollBar* bar = area.verticalScrollBar();
    for (int settled = 0; settled < 3; ++settled) {
        bar->setValue(bar->maximum());
        ASSERT_TRUE(settleLayouts());
    }
    const QString last = branches->content()->keys().last();
    ASSERT_TRUE(branches->content()->card(last));
    const int lastAt = branches->content()->card(last)->mapTo(area.viewport(), QPoint(0, 0)).y();
    EXPECT_GE(lastAt, 0);
    EXPECT_LT(lastAt, area.viewport()->height());
    EXPECT_FALSE(branches->content()->card(branches->content()->keys().at(each / 2)));
    EXPECT_FALSE(lanes->cards(WorkLane::safeToClear)->card(safeFolder("safe-0500").id));
    EXPECT_TRUE(lanes->card(openLook.id));
    EXPECT_LT(made(), bound);
}

// Cards not seen yet stand in the room of one that was; one found taller or shorter as it comes in
// above the view (scrolling up from the middle of a lane reached through its scroll bar) moves
// nothing the view shows: a step of the scroll moves the cards by that step, no more.
TEST(WorktreeLanes, CardsComingInAboveTheViewMoveNothingItShows) {
    ScopedEnglish english;
    ViewRig rig;
    QList<WorkItem> rows;
    for (int i = 0; i < 1000; ++i) {
        const QString n = QString::number(i).rightJustified(4, u'0');
        WorkItem item = unsaved("look-" + n);
        // Every third title takes two lines.
        if (i % 3 == 0)
            item.sessions.title =
                QStringLiteral("A title long enough to take a second line of its card, whatever the font: ") +
                QString(QStringLiteral("more words ")).repeated(6) + n;
        rows << item;
    }
    rig.store.publish(withRows(rows));
    ScrolledLanes scrolled(rig.model.get(), QSize(520, 600));
    QScrollArea& area = scrolled.area;
    WorktreeLanes* lanes = scrolled.lanes;
    ASSERT_TRUE(settleLayouts());
    QScrollBar* bar = area.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    ASSERT_TRUE(settleLayouts());
    const CardColumn* column = lanes->cards(WorkLane::needsLook);
    constexpr int step = 60;
    for (int scroll = 0; scroll < 30; ++scroll) {
        SCOPED_TRACE(scroll);
        // The first card whose top is in view.
        QPointer<QWidget> read;
        int before = 0;
        for (QWidget* card : column->madeCards()) {
            const int at = card->mapTo(area.viewport(), QPoint(0, 0)).y();
            if (at >= 0 && (!read || at < before)) {
                read = card;
                before = at;
            }
        }
        ASSERT_TRUE(read);
        bar->setValue(bar->value() - step);
        ASSERT_TRUE(settleLayouts());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->mapTo(area.viewport(), QPoint(0, 0)).y() - before, step);
    }
}

// A lane heading says what its cards say: "At least" while a folder's size is not read (or read in
// part), and no amount while no folder of the lane is measured.
TEST(WorktreeLanes, LaneHeadingsSayTheAmountAsTheirCardsDo) {
    ScopedEnglish english;
    WorkItem partial = safeFolder("partial", 2'100'000);
    partial.size->isPartial = true;
    WorkItem unread = ItemBuilder().branch("unread").worktree("/r/unread").merged();
    unread.facts.sizeUnread = true;
    const WorkItem measuring = unsaved("measuring");
    WorkItem lookMeasuring = measuring;
    lookMeasuring.size.reset();
    WorkItem lookMeasured = unsaved("measured");
    lookMeasured.size = FolderSize{1'000'000, 0, {}, {}, 0, boardNow, false};
    const struct {
        const char* name;
        QList<WorkItem> rows;
        QString look;
        QString safe;
    } cases[] = {
        {"every size read whole",
         {safeFolder("a", 1'000'000), safeFolder("b", 2'000'000), lookMeasured},
         "1 MB",
         "3 MB"},
        {"a size read in part and one not read", {partial, unread}, "", "At least 2.1 MB"},
        {"one measured, one measuring", {lookMeasured, lookMeasuring, safeBranch("b")}, "At least 1 MB", ""},
        {"nothing measured yet, a row still checked",
         {lookMeasuring, ItemBuilder().branch("c").checking()},
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewRig rig;
        rig.store.publish(withRows(c.rows));
        rig.page.setWorkStatus(WorkStatusFilter::needsLook);
        WorktreeLanes lanes(rig.model.get());
        EXPECT_EQ(lanes.heading(WorkLane::needsLook)->bytesText(), c.look);
        rig.page.setWorkStatus(WorkStatusFilter::safeToClear);
        EXPECT_EQ(lanes.heading(WorkLane::safeToClear)->bytesText(), c.safe);
    }
}

TEST(WorktreeLanes, SafeLaneShowsFolderCardsThenTheBranchAndRecordGroups) {
    ScopedEnglish english;
    ViewRig rig;
    rig.store.publish(withRows({safeBranch("b1"), safeBranch("b2"), goneRecord("g"), safeFolder("small", 10),
                                safeFolder("big", 5000)}));
    WorktreeLanes lanes(rig.model.get());
    EXPECT_EQ(lanes.cards(WorkLane::safeToClear)->keys(),
              (QStringList{"/r/.git|worktree|/r/big", "/r/.git|worktree|/r/small", "group|branches",
                           "group|records"}));
    EXPECT_EQ(lanes.heading(WorkLane::safeToClear)->countText(), "5");
    ASSERT_TRUE(lanes.clearButton());
    EXPECT_TRUE(lanes.clearButton()->toolTip().contains("Review exactly the 5 shown here"));
    auto* branches = lanes.cards(WorkLane::safeToClear)->card<SafeGroupCard>("group|branches");
    ASSERT_TRUE(branches);
    EXPECT_EQ(branches->summary().first(), "2 merged branches with no folder");
    // The largest folder fills its bar; the other its share.
    auto* big = lanes.cards(WorkLane::safeToClear)->card<WorkCard>("/r/.git|worktree|/r/big");
    auto* small = lanes.cards(WorkLane::safeToClear)->card<WorkCard>("/r/.git|worktree|/r/small");
    EXPECT_EQ(big->inputs().tubeShare, 1.0);
    EXPECT_EQ(small->inputs().tubeShare, 10.0 / 5000.0);

    lanes.clearButton()->click();
    ASSERT_EQ(rig.reviews.size(), 1);
    EXPECT_EQ(rig.reviews[0].ids.size(), 5);
    EXPECT_FALSE(rig.reviews[0].only);

    rig.page.setExpanded({"group|records"});
    auto* records = lanes.cards(WorkLane::safeToClear)->card<SafeGroupCard>("group|records");
    ASSERT_TRUE(records->content());
    EXPECT_EQ(records->content()->keys(), QStringList{"/r/.git|worktree|/r/g"});
    records->reviewButton()->click();
    ASSERT_EQ(rig.reviews.size(), 2);
    EXPECT_EQ(rig.reviews[1].ids, QStringList{"/r/.git|worktree|/r/g"});
    EXPECT_EQ(rig.reviews[1].only, ClearGroup::records);
}

// What a screen reader sends to press a card's control does what a click does: the fold headers
// of work cards and of the cards that hold others (Qt's own buttons did, the cards' did not), and
// every button of the open ones.
TEST(WorktreeLanes, EveryControlOfTheCardsActsOnItsAccessibleAction) {
    ScopedEnglish english;
    ViewRig rig;
    BranchesSnapshot shot;
    shot.repositories = {repository("/new/.git", "new", "p", "web"),
                         repository("/old/.git", "old", "p", "web"), repository("/r/.git", "r")};
    shot.items = {
        ItemBuilder().repository("/new/.git").branch("n").worktree("/new/n").localWork(1).usedAt(boardNow),
        ItemBuilder().repository("/old/.git").branch("o").pushed().usedAt(daysAgo(9)),
        running("run"),
        safeFolder("f"),
        safeBranch("b"),
        goneRecord("g"),
        ItemBuilder().branch("wait").checking()};
    shot.notCheckedFolders = {"/home/me/elsewhere"};
    rig.store.publish(shot);
    QSet<QString> open{"copy|/old/.git", "folder|/home/me/elsewhere", LaneText::key(ClearGroup::branches),
                       LaneText::key(ClearGroup::records), LaneText::checkingKey()};
    for (const WorkItem& item : shot.items)
        open.insert(item.id);
    rig.page.setExpanded(open);
    ScrolledLanes scrolled(rig.model.get(), QSize(700, 4000));
    ASSERT_TRUE(settleLayouts());

    // Copy Commands is made anew as its click turns it to "Copied": its card says what it did.
    for (WorkCard* card : scrolled.lanes->findChildren<WorkCard*>())
        if (auto* copy = find<QPushButton>(card, "copyCommands")) {
            ASSERT_TRUE(accessibleAction(copy, QAccessibleActionInterface::pressAction()));
            EXPECT_TRUE(spinUntil([&] { return card->copied(); }));
        }
    // Folds last, the innermost first, as a fold takes the cards inside away.
    const auto depth = [](const QWidget* control) {
        int columns = 0;
        for (const QWidget* above = control; above; above = above->parentWidget())
            columns += qobject_cast<const CardColumn*>(above) != nullptr;
        return columns;
    };
    const auto folds = [](const QWidget* control) {
        return qobject_cast<const WorkCardHeader*>(control) ||
               (qobject_cast<const PlainButton*>(control) &&
                qobject_cast<const FolderCard*>(control->parentWidget()));
    };
    QList<QPointer<QAbstractButton>> controls;
    for (QAbstractButton* control : scrolled.lanes->findChildren<QAbstractButton*>())
        if (!folds(control) && !scrolled.lanes->filterButtons().contains(control))
            controls.append(control);
    for (int level = 3; level >= 1; --level)
        for (QAbstractButton* control : scrolled.lanes->findChildren<QAbstractButton*>())
            if (folds(control) && depth(control) == level)
                controls.append(control);
    int pressed = 0;
    int headersPressed = 0;
    for (const QPointer<QAbstractButton>& control : std::as_const(controls)) {
        if (!control || !control->isVisible() || !control->isEnabled())
            continue;
        SCOPED_TRACE(control->metaObject()->className() + (' ' + control->objectName().toStdString()));
        QSignalSpy clicked(control.data(), &QAbstractButton::clicked);
        ASSERT_TRUE(accessibleAction(control, QAccessibleActionInterface::pressAction()));
        EXPECT_TRUE(spinUntil([&] { return clicked.count() == 1; }));
        ++pressed;
        headersPressed += folds(control);
    }
    // Seven work cards, and the copy's, the folder's, the two groups' and the checking rows' cards.
    EXPECT_EQ(headersPressed, 12);
    EXPECT_TRUE(rig.page.expanded().isEmpty()) << "every fold pressed closed";
    // What the other buttons are for: Show in Files and Open in Terminal, Delete…, Check This
    // Folder, Clear… and the two groups' Review and Clear These….
    EXPECT_FALSE(rig.revealed.isEmpty());
    EXPECT_FALSE(rig.terminals.isEmpty());
    EXPECT_FALSE(rig.deleteRequests.isEmpty());
    EXPECT_EQ(rig.store.addedFolders, QStringList{"/home/me/elsewhere"});
    EXPECT_EQ(rig.reviews.size(), 3);
    EXPECT_GT(pressed, headersPressed);
}

TEST(WorktreeLanes, ClearingDisablesEveryWayIntoAnotherClearing) {
    ViewRig rig;
    const WorkItem folder = safeFolder("f");
    rig.store.publish(withRows({folder, safeBranch("b")}));
    rig.page.setExpanded({folder.id, "group|branches"});
    WorktreeLanes lanes(rig.model.get());
    auto* group = lanes.cards(WorkLane::safeToClear)->card<SafeGroupCard>("group|branches");
    auto* card = lanes.cards(WorkLane::safeToClear)->card<WorkCard>(folder.id);
    ASSERT_TRUE(group && card && group->reviewButton());
    auto* remove = find<QPushButton>(card, "delete");
    ASSERT_TRUE(remove);
    EXPECT_TRUE(lanes.clearButton()->isEnabled());
    EXPECT_TRUE(group->reviewButton()->isEnabled());
    EXPECT_TRUE(remove->isEnabled());

    rig.store.setDeleting(true);
    EXPECT_FALSE(lanes.clearButton()->isEnabled());
    EXPECT_FALSE(group->reviewButton()->isEnabled());
    EXPECT_FALSE(find<QPushButton>(card, "delete")->isEnabled());
    group->reviewButton()->click();
    lanes.clearButton()->click();
    EXPECT_TRUE(rig.reviews.isEmpty());

    // Folding still works while clearing.
    group->foldButton()->click();
    EXPECT_FALSE(rig.page.expanded().contains("group|branches"));

    rig.store.setDeleting(false);
    EXPECT_TRUE(lanes.clearButton()->isEnabled());
    EXPECT_TRUE(find<QPushButton>(card, "delete")->isEnabled());
}

TEST(WorktreeLanes, AFilterChangeKeepsTheFoldsAndAFoldedCopyKeepsItsRowsOwnKeys) {
    ViewRig rig;
    const WorkItem look = unsaved("u");
    rig.store.publish(withRows({look, safeFolder("s")}));
    WorktreeLanes lanes(rig.model.get());
    auto* card = qobject_cast<WorkCard*>(lanes.card(look.id));
    ASSERT_TRUE(card);
    card->header()->click();
    EXPECT_EQ(rig.page.expanded(), QSet<QString>{look.id});
    EXPECT_TRUE(card->isExpanded());

    for (WorkStatusFilter filter :
         {WorkStatusFilter::needsLook, WorkStatusFilter::safeToClear, WorkStatusFilter::all}) {
        rig.page.setWorkStatus(filter);
        EXPECT_EQ(rig.page.expanded(), QSet<QString>{look.id});
    }
    auto* again = qobject_cast<WorkCard*>(lanes.card(look.id));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isExpanded());
    EXPECT_TRUE(again->details());

    // Folding drops the details.
    again->header()->click();
    EXPECT_FALSE(again->isExpanded());
    EXPECT_FALSE(again->details());
}

TEST(WorktreeLanes, NotCheckedFolderIsAddedByCheckThisFolder) {
    ViewRig rig;
    rig.store.publish(withRows({}, {"/home/me/Documents/work"}));
    rig.page.setExpanded({"folder|/home/me/Documents/work"});
    WorktreeLanes lanes(rig.model.get());
    auto* card = lanes.cards(WorkLane::needsLook)->card<NotCheckedCard>("folder|/home/me/Documents/work");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->summary().first(), "work");
    EXPECT_TRUE(texts(card).contains(NotCheckedCard::explanation));
    auto* check = find<QPushButton>(card, "checkFolder");
    ASSERT_TRUE(check);
    auto* unsaved = card->findChild<PlainTextView*>(QStringLiteral("folderNotSaved"));
    ASSERT_TRUE(unsaved);
    check->click();
    EXPECT_EQ(rig.store.addedFolders, QStringList{"/home/me/Documents/work"});
    EXPECT_TRUE(unsaved->isHidden());

    // A folder that could not be saved says so on its card until the scan reads it.
    rig.store.folderSaveFailure = QStringLiteral("No space left on device");
    check->click();
    EXPECT_FALSE(unsaved->isHidden());
    EXPECT_EQ(unsaved->text(), NotCheckedCard::saveFailureText(QStringLiteral("No space left on device")));
    EXPECT_EQ(unsaved->text(), "Tallix couldn't save this folder: No space left on device.");
}

TEST(WorktreeLanes, AnOpenLookCardAsksForEvidenceOnlyOnceScrolledIntoView) {
    ScopedEnglish english;
    ViewRig rig;
    QList<WorkItem> rows;
    for (int i = 0; i < 40; ++i)
        rows.append(unsaved(QStringLiteral("row-%1").arg(i, 2, 10, QLatin1Char('0')), 40 - i));
    rig.store.publish(withRows(rows));
    const WorkItem last = rows.last();
    rig.page.setExpanded({last.id});

    ScrolledLanes scrolled(rig.model.get(), QSize(520, 400));
    QScrollArea& area = scrolled.area;
    WorktreeLanes* lanes = scrolled.lanes;
    settle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area, tallix::test::hangGuardMs));
    settle();
    // The card is open and its loading row exists, below the viewport.
    auto* open = qobject_cast<WorkCard*>(lanes->card(last.id));
    ASSERT_TRUE(open && open->findChild<QWidget*>("evidenceLoading"));
    EXPECT_TRUE(rig.store.evidenceLoads.isEmpty());

    QScrollBar* bar = area.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    settle();
    bar->setValue(bar->maximum() - 5);
    settle();
    EXPECT_EQ(rig.store.evidenceLoads, QStringList{last.id});

    rig.store.giveEvidence(last, WorkEvidence{{"Add the thing", "Fix the other"}, 3, {"src/a.cpp"}, 0});
    settle();
    auto* card = qobject_cast<WorkCard*>(lanes->card(last.id));
    ASSERT_TRUE(card);
    const QStringList shown = texts(card);
    EXPECT_TRUE(shown.contains("and 3 more"));
    EXPECT_TRUE(shown.contains("Commits not on main yet"));
    EXPECT_TRUE(shown.contains("Files not committed"));
    EXPECT_FALSE(card->findChild<QWidget*>("evidenceLoading"));
    EXPECT_EQ(rig.store.evidenceLoads.size(), 1);
}

TEST(WorktreeLanes, CopiedStaysOnTheSameCardThroughTwentySnapshots) {
    ViewRig rig;
    WorkItem row = safeFolder("keep");
    rig.store.publish(withRows({row, safeFolder("other")}));
    rig.page.setExpanded({row.id});
    WorktreeLanes lanes(rig.model.get());
    auto* card = qobject_cast<WorkCard*>(lanes.card(row.id));
    ASSERT_TRUE(card);
    auto* copy = find<QPushButton>(card, "copyCommands");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->text(), "Copy Commands");
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), *row.commandsToRun());
    EXPECT_EQ(find<QPushButton>(card, "copyCommands")->text(), "Copied");

    for (int i = 0; i < 20; ++i) {
        // Sizes move and rows come and go, as a rescan's do.
        row.size->totalBytes += 1000;
        QList<WorkItem> items{row};
        for (int j = 0; j <= i % 3; ++j)
            items.append(safeFolder(QStringLiteral("other-%1").arg(j), 100 * (i + j)));
        rig.store.publish(withRows(items));
    }
    EXPECT_EQ(lanes.card(row.id), card);
    EXPECT_EQ(card->item(), row);
    EXPECT_EQ(find<QPushButton>(card, "copyCommands")->text(), "Copied");
}

TEST(WorktreeLanes, OneChangedRowRedrawsOnlyItsCard) {
    ViewRig rig;
    QList<WorkItem> rows;
    for (int i = 0; i < 30; ++i)
        rows.append(safeFolder(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')), 1000));
    rig.store.publish(withRows(rows));
    WorktreeLanes lanes(rig.model.get());
    QHash<QString, WorkCard*> before;
    QHash<QString, WorkCardHeader::Content> contents;
    for (const WorkItem& row : rows) {
        before.insert(row.id, qobject_cast<WorkCard*>(lanes.card(row.id)));
        contents.insert(row.id, before.value(row.id)->header()->content());
    }
    rows[7].sessions.tools = {"Codex"};
    rig.store.publish(withRows(rows));
    for (const WorkItem& row : rows) {
        auto* card = qobject_cast<WorkCard*>(lanes.card(row.id));
        EXPECT_EQ(card, before.value(row.id));
        if (row.id == rows[7].id)
            EXPECT_EQ(card->header()->content().tools, QStringList{"Codex"});
        else
            EXPECT_EQ(card->header()->content(), contents.value(row.id));
    }
}
