// The main window's content on the offscreen platform over a store the test drives: the
// sidebar with and without a settings pane, the progress sheet, focus scrolling, paperweight
// requests, the project menu, the rescan button and progress line, and the reviews.
#include "PageFixture.h"

#include "core/appearance/AppearanceSource.h"
#include "core/async/Detached.h"
#include "core/branches/BranchesStorageSummary.h"
#include "core/cleanup/ClearReviewReading.h"
#include "core/paperweights/PaperweightData.h"
#include "support/HangGuard.h"
#include "ui/branches/BranchesViewModel.h"
#include "ui/branches/CacheRows.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/Checkbox.h"
#include "ui/branches/GroupHeading.h"
#include "ui/branches/SelectedLayerRows.h"
#include "ui/branches/WorkCard.h"
#include "ui/branches/WorktreeLanes.h"
#include "ui/cleanup/CleanupProgressView.h"
#include "ui/cleanup/ClearReviewSheet.h"
#include "ui/cleanup/DeleteReviewView.h"
#include "ui/drawing/PlainButton.h"
#include "ui/settings/SidebarUpdateReminderView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <array>
#include <atomic>

namespace tallix {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Merged branch rows, safe to clear whenever the test runs.
WorkItem safeRow(const QString& name, const QString& repository = QStringLiteral("/r/.git")) {
    return ItemBuilder().repository(repository).branch(name).merged().usedAt(daysAgo(30));
}

int scrollTop(const BranchesRootView& page, OverviewSection section) {
    return page.block(section)->mapTo(page.scrollArea()->viewport(), QPoint(0, 0)).y();
}

QRect itemRect(QListWidget* list, int row) {
    return list->visualItemRect(list->item(row));
}

TEST_F(PageFixture, SettingsWithAPaneGoThroughTheSettingsCommand) {
    settingsPane = std::make_unique<QWidget>();
    MainRootView& view = show();
    EXPECT_EQ(view.navigationTitle(), "Overview");
    EXPECT_EQ(view.updateReminder(), nullptr) << "no update controller, no reminder";
    EXPECT_EQ(view.settingsList()->height(), MainRootView::settingsRowHeight);

    view.choose(OverviewSection::settings);
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(presentation.selectedSection(), OverviewSection::overview)
        << "the command comes back as a request";

    // The request the settings command makes.
    presentation.navigate(MainPageDestination::settings);
    EXPECT_TRUE(view.showsSettings());
    EXPECT_TRUE(settingsPane->isVisible());
    EXPECT_FALSE(page().isVisible());
    EXPECT_EQ(view.titleLabel()->text(), "Settings");
    EXPECT_FALSE(page().toolbar()->isVisible());
    EXPECT_TRUE(view.settingsList()->item(0)->isSelected());

    // Any other item brings the page back and scrolls to its section.
    view.choose(OverviewSection::resources);
    EXPECT_FALSE(view.showsSettings());
    EXPECT_TRUE(page().isVisible());
    EXPECT_EQ(view.titleLabel()->text(), "Overview");
    EXPECT_TRUE(view.sectionList()->item(1)->isSelected());
    EXPECT_FALSE(view.settingsList()->item(0)->isSelected());
}

TEST_F(PageFixture, FocusLeavingTheSettingsForTheSidebarChoosesNothing) {
    // A settings page link: pressing it replaces the page, and the focus it held moves on
    // along the chain, into the sidebar.
    settingsPane = std::make_unique<QWidget>();
    auto* link = new QPushButton(QStringLiteral("AI Tools"), settingsPane.get());
    MainRootView& view = show();
    presentation.navigate(MainPageDestination::settings);
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get(), tallix::test::hangGuardMs));
    link->setFocus();
    ASSERT_TRUE(link->hasFocus());
    link->hide();
    settle();
    EXPECT_TRUE(view.showsSettings()) << "focus reached " << QApplication::focusWidget();
    EXPECT_EQ(presentation.selectedSection(), OverviewSection::settings);
    EXPECT_EQ(view.sectionList()->currentItem(), nullptr) << "no row looks chosen but Settings";

    // Arrows in the sidebar still move the choice.
    view.sectionList()->setFocus();
    QTest::keyClick(view.sectionList(), Qt::Key_Down);
    EXPECT_NE(presentation.selectedSection(), OverviewSection::settings);
}

TEST_F(PageFixture, SettingsWithoutAPaneOnlyScroll) {
    MainRootView& view = show();
    view.choose(OverviewSection::settings);
    EXPECT_EQ(settingsOpened, 0);
    EXPECT_EQ(presentation.selectedSection(), OverviewSection::settings);
    ASSERT_TRUE(presentation.focusRequest());
    EXPECT_EQ(presentation.focusRequest()->section, OverviewSection::settings);
    EXPECT_FALSE(view.showsSettings());
    EXPECT_TRUE(page().isVisible());
    EXPECT_EQ(view.navigationTitle(), "Overview");
    settle();
    EXPECT_EQ(presentation.resourcePage()->lastOverviewFocusID, presentation.focusRequest()->id);
}

TEST_F(PageFixture, PressingTheSelectedRowScrollsAgainAndTheReminderSitsAtTheFoot) {
    withUpdateController();
    MainRootView& view = show();
    ASSERT_NE(view.updateReminder(), nullptr);
    EXPECT_EQ(view.updateReminder()->height(), SidebarUpdateReminderView::rowHeight);

    QSignalSpy focuses(&presentation, &BranchesPaperweightPresentation::focusRequestChanged);
    QTest::mouseClick(view.sectionList()->viewport(), Qt::LeftButton, {},
                      itemRect(view.sectionList(), 1).center());
    ASSERT_EQ(focuses.size(), 1);
    EXPECT_EQ(presentation.selectedSection(), OverviewSection::resources);
    const QUuid first = presentation.focusRequest()->id;
    QTest::mouseClick(view.sectionList()->viewport(), Qt::LeftButton, {},
                      itemRect(view.sectionList(), 1).center());
    EXPECT_EQ(focuses.size(), 2);
    EXPECT_NE(presentation.focusRequest()->id, first);

    // The reminder opens the settings.
    view.updateReminder()->click();
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(PageFixture, AClearingStartedOutsideAReviewOpensTheProgressSheetAtOnce) {
    store = makeStore(snapshot({}, {safeRow("a"), safeRow("b")}));
    MainRootView& view = show();
    EXPECT_FALSE(presentation.showsCleanupProgress());
    store->startDelete({safeRow("a")});
    EXPECT_TRUE(presentation.showsCleanupProgress());
    ASSERT_NE(view.progressSheet(), nullptr);
    EXPECT_TRUE(view.progressSheet()->isVisible());
    EXPECT_EQ(view.progressSheet()->windowModality(), Qt::WindowModal);

    // The run's words replace its progress; the sheet stays until it is closed.
    clock->advance(2s);
    ASSERT_TRUE(spinUntil([&] { return !store->isDeleting(); }));
    EXPECT_EQ(view.progressSheet()->resultText(), "Deleted a.");
    QTest::keyClick(view.progressSheet(), Qt::Key_Escape);
    EXPECT_TRUE(view.progressSheet()->isVisible()) << "no dismissal but its close action";
    view.progressSheet()->lastButton()->click();
    EXPECT_FALSE(presentation.showsCleanupProgress());
    EXPECT_EQ(view.progressSheet(), nullptr);
}

TEST_F(PageFixture, AClearingStartedFromAReviewWaitsForTheReviewToGo) {
    store = makeStore(snapshot({}, {safeRow("a")}));
    MainRootView& view = show();
    presentation.isReviewingCleanup = true;
    store->startDelete({safeRow("a")});
    EXPECT_FALSE(presentation.showsCleanupProgress());
    EXPECT_EQ(view.progressSheet(), nullptr);
    page().reviewDismissed();
    EXPECT_FALSE(presentation.isReviewingCleanup);
    EXPECT_TRUE(presentation.showsCleanupProgress());
    EXPECT_NE(view.progressSheet(), nullptr);
}

TEST_F(PageFixture, OpeningOnAStandingResultShowsTheSheetOnAppear) {
    store = makeStore(snapshot({}, {safeRow("a")}));
    store->startDelete({safeRow("a")});
    clock->advance(2s);
    ASSERT_TRUE(spinUntil([&] { return store->resultMessage().has_value(); }));
    MainRootView& view = show();
    EXPECT_TRUE(presentation.showsCleanupProgress());
    ASSERT_NE(view.progressSheet(), nullptr);
    EXPECT_TRUE(view.progressSheet()->isVisible());
}

TEST_F(PageFixture, FocusScrollsTheSectionToTheTopOnceAndSkipsAReplacedRequest) {
    store = makeStore(snapshot({}, {safeRow("a"), safeRow("b"), safeRow("c")}));
    show();
    QScrollBar* bar = page().scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    presentation.navigate(MainPageDestination::worktrees);
    EXPECT_EQ(bar->value(), 0) << "the scroll waits a turn";
    settle();
    EXPECT_EQ(scrollTop(page(), OverviewSection::branches), 0);
    EXPECT_EQ(presentation.resourcePage()->lastOverviewFocusID, presentation.focusRequest()->id);

    // The same request delivered again scrolls nowhere.
    bar->setValue(0);
    emit presentation.focusRequestChanged();
    settle();
    EXPECT_EQ(bar->value(), 0);

    // Two requests in one turn: only the newer one scrolls.
    QList<int> values;
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [&](int value) { values.append(value); });
    presentation.focus(OverviewSection::branches);
    presentation.focus(OverviewSection::resources);
    settle();
    EXPECT_EQ(scrollTop(page(), OverviewSection::resources), 0);
    EXPECT_EQ(values.size(), 1);
    EXPECT_EQ(presentation.selectedSection(), OverviewSection::resources);
}

TEST_F(PageFixture, APaperweightRequestIsAppliedOnce) {
    presentation.show(PaperweightID::memory);
    MainRootView& view = show();
    BranchesPageState* state = presentation.resourcePage();
    EXPECT_EQ(state->front(), PaperweightID::memory);
    // No live-work monitor: no memory layers, so the free layer.
    EXPECT_EQ(state->selectedLayerID(), "mfree");
    EXPECT_EQ(page().largeFigure(), "Unavailable");
    EXPECT_EQ(page().weatherStatus().text, "Memory pressure unavailable");
    EXPECT_EQ(page().weatherStatus().weather, CruiseWeather::cloudy);
    EXPECT_TRUE(page().layerPanel()->isVisible());

    // The page is rebuilt with the same model: the request is not applied again.
    state->setFront(PaperweightID::storage);
    state->setSelectedLayerID(QStringLiteral("wt"));
    root.reset();
    show();
    emit presentation.requestChanged();
    EXPECT_EQ(state->front(), PaperweightID::storage);
    EXPECT_EQ(state->selectedLayerID(), "wt");
    EXPECT_FALSE(page().layerPanel()->isVisible()) << "storage with the worktrees layer shows no panel";
    EXPECT_EQ(page().largeFigure(), "250 MB free");

    // A newer request for what is in front keeps the layer.
    presentation.show(PaperweightID::storage);
    EXPECT_EQ(state->selectedLayerID(), "wt");
    (void)view;
}

// With the worktrees layer of storage in front, the lanes of the section below are that layer's rows:
// the page holds them once. A second copy in the hidden layer panel followed every change with
// columns, keys and cards of its own, and stood in the accessible tree for nobody to see. The
// other layers still show their rows in the panel.
TEST_F(PageFixture, TheWorktreesLayerMakesNoSecondCopyOfTheLanes) {
    QList<WorkItem> rows;
    for (int i = 0; i < 40; ++i)
        rows.append(safeRow(QStringLiteral("b%1").arg(i)));
    for (int i = 0; i < 40; ++i)
        rows.append(ItemBuilder().branch(QStringLiteral("p%1").arg(i)).pushed());
    BranchesPageState* state = presentation.resourcePage();
    state->setFront(PaperweightID::storage);
    state->setSelectedLayerID(QStringLiteral("wt"));
    show();
    publish(snapshot({}, rows));
    settle();
    ASSERT_EQ(state->selectedLayerID(), "wt");
    ASSERT_FALSE(page().layerPanel()->isVisible());
    const auto lanes = [&] { return root->findChildren<WorktreeLanes*>(); };
    EXPECT_EQ(lanes(), QList<WorktreeLanes*>{page().branchesSection()});
    for (const WorkCard* card : root->findChildren<WorkCard*>())
        EXPECT_TRUE(page().branchesSection()->isAncestorOf(card)) << card->item().id.toStdString();
    QList<QWidget*> filters;
    for (QWidget* widget : root->findChildren<QWidget*>())
        if (widget->accessibleName() == QStringLiteral("Branch and worktree status"))
            filters.append(widget);
    EXPECT_EQ(filters.size(), 1);

    state->setSelectedLayerID(QStringLiteral("cache"));
    settle();
    EXPECT_TRUE(page().layerPanel()->isVisible());
    EXPECT_EQ(page().layerRows()->shownRows(), SelectedLayerRows::Rows::cache);
    state->setSelectedLayerID(QStringLiteral("wt"));
    settle();
    EXPECT_FALSE(page().layerPanel()->isVisible());
    EXPECT_EQ(lanes().size(), 1);
}

TEST_F(PageFixture, AProjectThatLeavesTheBoardFallsBackToAllProjects) {
    const BranchesSnapshot two = snapshot(
        {repository("/a/.git", "a", "key/shop", "Shop"), repository("/b/.git", "b", "key/tools", "Tools")},
        {safeRow("x", "/a/.git"), safeRow("y", "/b/.git")});
    store = makeStore(two);
    show();
    QComboBox* picker = page().projectPicker();
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->accessibleName(), "Project");
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), "All Projects");
    EXPECT_EQ(picker->itemText(2), "Tools");

    presentation.resourcePage()->setProjectID(QStringLiteral("key/tools"));
    EXPECT_EQ(picker->currentText(), "Tools");
    EXPECT_EQ(page().branchesSection()->heading(WorkLane::safeToClear)->countText(), "1")
        << "the project narrows the rows";
    EXPECT_EQ(page().derived().fullBoard.safeToClear.size(), 2) << "not the paperweights' board";

    publish(snapshot({repository("/a/.git", "a", "key/shop", "Shop")}, {safeRow("x", "/a/.git")}));
    EXPECT_FALSE(presentation.resourcePage()->projectID());
    EXPECT_FALSE(picker->isVisible()) << "one project, no menu";

    // A project that never was on the board is not kept either.
    presentation.resourcePage()->setProjectID(QStringLiteral("key/none"));
    EXPECT_FALSE(presentation.resourcePage()->projectID());
}

// A scan's publications that come within one turn of the event loop are taken in at once: the
// page builds its board and lays out its lanes once, with the last of them.
TEST_F(PageFixture, PublicationsWithinOneTurnAreTakenInOnce) {
    show();
    store->startScan(false);
    const std::shared_ptr<FakeScanner::Scan> scan = scanner->scans.last();
    int boards = 0;
    QObject::connect(page().branchesSection()->model(), &BranchesViewModel::boardChanged, root.get(),
                     [&] { ++boards; });
    QList<WorkItem> rows;
    for (const char* name : {"a", "b", "c"}) {
        rows.append(safeRow(QString::fromLatin1(name)));
        scan->send(snapshot({}, rows));
    }
    settle();
    EXPECT_EQ(boards, 1);
    EXPECT_EQ(page().branchesSection()->heading(WorkLane::safeToClear)->countText(), "3");
}

// A relink or a scan's publication that changes one row of thousands places that row alone,
// and the page shows it where it now belongs.
TEST_F(PageFixture, ARowChangedAmongThousandsIsPlacedAlone) {
    QList<WorkItem> rows;
    for (int i = 0; i < 20000; ++i)
        rows.append(safeRow(QStringLiteral("b%1").arg(i, 5, 10, QLatin1Char('0'))));
    show();
    publish(snapshot({}, rows));
    settle();
    ASSERT_EQ(page().derived().fullBoard.safeToClear.size(), 20000);
    store->setVisible(true);

    WorkProcess process;
    process.id = 42;
    process.folder = QStringLiteral("/r");
    scanner->relinked = {BranchesScanner::RowLinks{rows[7000].id, {}, {process}, false}};
    quint64 placed = BranchesBoard::rowsPlaced();
    clock->advance(BranchesStore::relinkInterval);
    QCoreApplication::processEvents();
    EXPECT_EQ(BranchesBoard::rowsPlaced() - placed, 1u);
    EXPECT_EQ(ids(page().derived().fullBoard.running), QStringList{rows[7000].id});
    EXPECT_EQ(page().derived().fullBoard.safeToClear.size(), 19999);

    rows[12000] = ItemBuilder().branch(QStringLiteral("b12000")).pushed();
    placed = BranchesBoard::rowsPlaced();
    scanner->scans.last()->send(snapshot({}, rows));
    QCoreApplication::processEvents();
    // The publication's row 7000 is the scan's, without the relink's process.
    EXPECT_EQ(BranchesBoard::rowsPlaced() - placed, 2u);
    EXPECT_EQ(page().derived().fullBoard.needsLook.size(), 1);
    EXPECT_EQ(page().derived().fullBoard,
              BranchesBoard::make(store->snapshot(), {}, {}, page().derived().now));
}

// A scan's publication that changes rows the page doesn't show, among 20,000 rows the scanner
// shares with what it publishes: the store compares those rows alone, the page copies none of
// them, and no card is made or drawn again; the page is what a page made anew shows.
TEST_F(PageFixture, RowsChangedOffScreenCostNoCard) {
    QList<WorkItem> made;
    for (int i = 0; i < 20000; ++i) {
        const QString name = QStringLiteral("b%1").arg(i, 5, 10, QLatin1Char('0'));
        made.append(
            i % 10
                ? safeRow(name)
                : WorkItem(
                      ItemBuilder().worktree(QStringLiteral("/r/") + name).merged().size(1000000 - i, 10)));
    }
    // As the scanner holds them, in id order.
    std::sort(made.begin(), made.end(),
              [](const WorkItem& a, const WorkItem& b) { return BranchesScanner::itemOrder(a.id, b.id); });
    BranchesSnapshot shown = snapshot({}, made);
    show();
    publish(shown);
    settle();
    ASSERT_EQ(page().derived().fullBoard.safeFolders.size(), 2000);
    // At most: the rows the storage summary reads, the keys the columns look at and the rows the
    // lanes' amounts are taken from. Besides, the lists are made again only in the chunks the row
    // leaves and comes to (the section's lanes and the summary's folders), and the default picks
    // read no folder, none being recent.
    struct Cost {
        quint64 summaryRows;
        quint64 keys;
        quint64 summed;
    };
    const quint64 chunks = 6 * 2 * WorkRows::chunkRows;
    const auto changeOne = [&](const WorkItem& row, const std::function<void(WorkItem&)>& change, Cost cost) {
        const qsizetype index = std::find_if(shown.items.begin(), shown.items.end(),
                                             [&](const WorkItem& at) { return at.id == row.id; }) -
                                shown.items.begin();
        ASSERT_LT(index, shown.items.size());
        change(shown.items.edit(index));
        const quint64 compared = BranchesStore::rowsCompared();
        const quint64 copied = SharedWorkItem::rowsCopied();
        const quint64 cards = CardColumn::cardsMade();
        const quint64 redrawn = WorkCard::cardsRedrawn();
        const quint64 considered = BranchesStorageSummary::rowsConsidered();
        const quint64 keys = CardColumn::keysReconciled();
        const quint64 summed = BranchesBoard::rowsSummed();
        const quint64 relaid = WorkRows::rowsRelaid();
        const quint64 picked = BranchesBoard::rowsPicked();
        scanner->scans.last()->send(shown);
        QCoreApplication::processEvents();
        settle();
        EXPECT_EQ(BranchesStore::rowsCompared() - compared, 1u);
        EXPECT_EQ(SharedWorkItem::rowsCopied() - copied, 0u);
        EXPECT_EQ(CardColumn::cardsMade() - cards, 0u);
        EXPECT_EQ(WorkCard::cardsRedrawn() - redrawn, 0u);
        EXPECT_LE(BranchesStorageSummary::rowsConsidered() - considered, cost.summaryRows);
        EXPECT_LE(CardColumn::keysReconciled() - keys, cost.keys);
        EXPECT_LE(BranchesBoard::rowsSummed() - summed, cost.summed);
        EXPECT_LE(WorkRows::rowsRelaid() - relaid, chunks);
        EXPECT_EQ(BranchesBoard::rowsPicked() - picked, 0u);
        EXPECT_EQ(page().derived().fullBoard,
                  BranchesBoard::make(store->snapshot(), {}, {}, page().derived().now));
        EXPECT_EQ(page().derived().storageSummary,
                  BranchesStorageSummary(page().derived().fullBoard, store->toolStorage()));
    };
    {
        SCOPED_TRACE("a branch of the folded group of merged branches gets a commit's subject");
        changeOne(safeRow(QStringLiteral("b12345")),
                  [](WorkItem& row) { row.subject = QStringLiteral("Polish"); }, {1, 0, 0});
    }
    {
        // The summary reads the row and searches the 2,000 folders for its places; the safe lane's
        // column moves its key, in the section and in the worktrees layer's rows.
        SCOPED_TRACE("a folder far below the view is measured again, and stays far below it");
        changeOne(ItemBuilder().worktree(QStringLiteral("/r/b17000")),
                  [](WorkItem& row) { row.size->totalBytes = 1000000 - 16000; }, {27, 4, 2});
    }
    {
        SCOPED_TRACE("a folder far below the view is measured again, and moves far below it");
        changeOne(ItemBuilder().worktree(QStringLiteral("/r/b16000")),
                  [](WorkItem& row) { row.size->totalBytes = 1000000 - 19500; }, {27, 4, 2});
    }
    {
        // The build cache's rows take the page's summary; their column is laid from its folders.
        SCOPED_TRACE("with the build cache's rows shown, a folder is measured again");
        presentation.resourcePage()->setSelectedLayerID(QStringLiteral("cache"));
        settle();
        ASSERT_NE(root->findChild<CacheRows*>(), nullptr);
        changeOne(ItemBuilder().worktree(QStringLiteral("/r/b15000")),
                  [](WorkItem& row) { row.size->totalBytes = 1000000 - 15005; }, {27, 2004, 2});
    }
}

TEST_F(PageFixture, TheSearchTextNarrowsOnlyTheBranchesSectionAndNamesShowLiterally) {
    store = makeStore(snapshot({}, {safeRow("<b>login</b>"), safeRow("payments")}));
    show();
    page().searchField()->setText(QStringLiteral("login"));
    EXPECT_EQ(presentation.resourcePage()->query(), "login");
    EXPECT_EQ(page().branchesSection()->heading(WorkLane::safeToClear)->countText(), "1");
    presentation.resourcePage()->setExpanded({QStringLiteral("group|branches")});
    auto* card = qobject_cast<WorkCard*>(page().branchesSection()->card(safeRow("<b>login</b>").id));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->header()->text(WorkCardHeader::Line::title), "<b>login</b>");
    for (const QLabel* label : root->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    EXPECT_EQ(page().derived().fullBoard.safeToClear.size(), 2);
    EXPECT_EQ(page().searchField()->placeholderText(), "Find a branch or worktree");
}

TEST_F(PageFixture, RescanAndProgressTextsFollowTheActivity) {
    show();
    const struct {
        BranchesActivity activity;
        QString rescan;
        bool enabled;
        std::optional<QString> progress;
    } cases[] = {
        {BranchesActivity::readingSessions(), "Scanning\u2026", false, "Reading sessions\u2026"},
        {BranchesActivity::waitingForGit(), "Scanning\u2026", false, "Waiting for Git to answer\u2026"},
        {BranchesActivity::waitingForGit({QStringLiteral("shop")}), "Scanning\u2026", false,
         "Waiting for Git to answer in shop\u2026"},
        {BranchesActivity::checking(2, 5), "Scanning\u2026", false, "Checking 2 of 5\u2026"},
        {BranchesActivity::measuring(1, 3), "Scanning\u2026", false, "Measuring 1 of 3\u2026"},
        {BranchesActivity::clearing(0, 2), "Scanning\u2026", false, QString()},
        {BranchesActivity::idle(), "Rescan", true, std::nullopt},
    };
    for (const auto& c : cases) {
        BranchesSnapshot s;
        s.activity = c.activity;
        publish(s);
        SCOPED_TRACE(c.rescan.toStdString() + " " + c.progress.value_or("none").toStdString());
        EXPECT_EQ(page().rescanButton()->text(), c.rescan);
        EXPECT_EQ(page().rescanButton()->isEnabled(), c.enabled);
        EXPECT_EQ(page().progressLine()->isVisible(), c.progress.has_value());
        if (c.progress)
            EXPECT_EQ(page().progressLabel()->text(), *c.progress);
    }

    // Rescan measures everything again.
    const qsizetype scans = scanner->scans.size();
    page().rescanButton()->click();
    ASSERT_EQ(scanner->scans.size(), scans + 1);
    EXPECT_TRUE(scanner->scans.last()->force);
    EXPECT_EQ(scanner->toolStorageForces, QList<bool>{true});

    // A restore, which leaves the activity idle, still holds the button.
    runDetached(store->undo({FakeScanner::recordOf(safeRow("a"))}), "restoring");
    ASSERT_TRUE(store->isDeleting());
    EXPECT_EQ(page().rescanButton()->text(), "Rescan");
    EXPECT_FALSE(page().rescanButton()->isEnabled());
}

TEST_F(PageFixture, ConfirmingAClearReviewCollapsesThePageAndClears) {
    store = makeStore(snapshot({}, {safeRow("a"), safeRow("b")}));
    MainRootView& view = show();
    presentation.resourcePage()->setExpanded({QStringLiteral("card"), QStringLiteral("group")});
    page().setPreview(true);

    page().branchesSection()->clearButton()->click();
    EXPECT_TRUE(presentation.isReviewingCleanup);
    EXPECT_FALSE(page().preview());
    ASSERT_TRUE(page().clearReview());
    ClearReviewSheet* sheet = reviewSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->chosen().size(), 2);

    sheet->clearButton()->click();
    EXPECT_FALSE(page().clearReview());
    EXPECT_TRUE(presentation.resourcePage()->expanded().isEmpty());
    EXPECT_TRUE(store->isDeleting());
    EXPECT_FALSE(presentation.showsCleanupProgress()) << "not while the review is open";
    settle();
    EXPECT_FALSE(presentation.isReviewingCleanup);
    EXPECT_TRUE(presentation.showsCleanupProgress()) << "the review's dismissal opens it";
    EXPECT_NE(view.progressSheet(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return !scanner->clearings.isEmpty(); }));
    EXPECT_EQ(scanner->clearings.first().size(), 2);
}

TEST_F(PageFixture, ACancelledReviewOpensNoSheetAndClearsTheOldResult) {
    store = makeStore(snapshot({}, {safeRow("a"), safeRow("b")}));
    store->startDelete({safeRow("a")});
    clock->advance(2s);
    ASSERT_TRUE(spinUntil([&] { return store->resultMessage().has_value(); }));
    MainRootView& view = show();
    // Closed without Done, which would drop the result.
    presentation.setShowsCleanupProgress(false);
    EXPECT_EQ(view.progressSheet(), nullptr);

    // A delete review leaves the result standing: cancelling it shows the result again.
    page().requestDelete(safeRow("b"));
    settle();
    ASSERT_NE(page().deleteReviewSheet(), nullptr);
    EXPECT_EQ(page().deleteReviewSheet()->chosen(), QSet<QString>{safeRow("b").id});
    page().deleteReviewSheet()->cancelButton()->click();
    settle();
    EXPECT_EQ(page().deleteReviewSheet(), nullptr);
    EXPECT_TRUE(presentation.showsCleanupProgress());
    view.progressSheet()->lastButton()->click();

    // A clear review removes it: cancelling opens nothing.
    page().startReview({safeRow("b")}, boardNow, std::nullopt);
    EXPECT_FALSE(store->resultMessage());
    ASSERT_NE(reviewSheet(), nullptr);
    page().clearReviewSheet()->cancelButton()->click();
    settle();
    EXPECT_EQ(page().clearReviewSheet(), nullptr);
    EXPECT_FALSE(presentation.isReviewingCleanup);
    EXPECT_FALSE(presentation.showsCleanupProgress());
}

// The review reads its rows (each one's group and tick, each group's listing order) on the pool:
// the main thread opens it and unfolds every group reading none of them, and the sheet ticks what
// the lane's review ticks (all but the folders used in the last 3 days) and lists each group
// largest first, then by id.
TEST_F(PageFixture, AClearReviewReadsItsRowsOffTheMainThread) {
    QList<WorkItem> rows;
    for (int i = 0; i < 40; ++i)
        rows.append(safeRow(QStringLiteral("b%1").arg(39 - i)));
    const WorkItem small =
        ItemBuilder().branch("small").worktree("/w/small").merged().usedAt(daysAgo(6)).size(100);
    const WorkItem big =
        ItemBuilder().branch("big").worktree("/w/big").merged().usedAt(daysAgo(5)).size(9000);
    const WorkItem recent = ItemBuilder().branch("recent").worktree("/w/recent").merged().usedAt(daysAgo(1));
    const WorkItem record =
        ItemBuilder().branch("record").worktree("/w/gone").gone().merged().usedAt(daysAgo(9));
    rows << small << big << recent << record;
    store = makeStore(snapshot({}, rows));
    show();

    const quint64 readBefore = ClearReviewReading::rowsReadOnMainThread();
    // As the lane's Clear… starts it, at the board's time.
    page().startReview(rows, boardNow, std::nullopt);
    ClearReviewSheet* sheet = reviewSheet();
    ASSERT_NE(sheet, nullptr);
    for (const ClearGroup group : allClearGroups)
        if (PlainButton* fold = sheet->foldButton(group))
            fold->click();
    settle();
    EXPECT_EQ(ClearReviewReading::rowsReadOnMainThread() - readBefore, 0u);

    QStringList branchIDs;
    for (const WorkItem& row : rows.mid(0, 40))
        branchIDs.append(row.id);
    branchIDs.sort();
    EXPECT_EQ(sheet->listed(ClearGroup::branches), branchIDs);
    EXPECT_EQ(sheet->listed(ClearGroup::quiet), (QStringList{big.id, small.id}));
    EXPECT_EQ(sheet->listed(ClearGroup::recent), QStringList{recent.id});
    EXPECT_EQ(sheet->listed(ClearGroup::records), QStringList{record.id});
    QStringList chosen;
    for (const WorkItem& row : sheet->chosen())
        chosen.append(row.id);
    QStringList expected;
    for (const WorkItem& row : rows)
        if (row.id != recent.id)
            expected.append(row.id);
    chosen.sort();
    expected.sort();
    EXPECT_EQ(chosen, expected);
    EXPECT_EQ(sheet->groupCheckbox(ClearGroup::recent)->state(), false);
    EXPECT_EQ(sheet->groupCheckbox(ClearGroup::branches)->state(), true);
    ASSERT_NE(sheet->itemCheckbox(recent.id), nullptr);
    EXPECT_EQ(sheet->itemCheckbox(recent.id)->state(), false);
    ASSERT_NE(sheet->itemCheckbox(big.id), nullptr);
    EXPECT_EQ(sheet->itemCheckbox(big.id)->state(), true);
    EXPECT_EQ(sheet->clearButton()->text(), "Clear 43 Items");
}

// Readings held where each starts, on the pool, each until the test lets it go, by the order they
// came in.
std::atomic<int> readingsHeld{0};
std::array<QSemaphore, 3> readingGates;

void holdReading() {
    readingGates[size_t(readingsHeld.fetch_add(1))].acquire();
}

// The rows are read while the page goes on: the sheet shows at once, saying it lists them; a review
// replaced meanwhile lists the newer one's rows alone, its reading back before the older one's, and
// a page gone meanwhile opens nothing.
TEST_F(PageFixture, AClearReviewReplacedWhileItsRowsAreReadOpensOnlyTheNewerOne) {
    store = makeStore(snapshot({}, {safeRow("a"), safeRow("b")}));
    show();
    readingsHeld = 0;
    for (QSemaphore& gate : readingGates)
        gate.tryAcquire(gate.available());
    // A thread for each reading held: held, they would otherwise wait for each other.
    QThreadPool* pool = ClearReviewReading::pool();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(threads + int(readingGates.size()));
    detail::readingWatch = holdReading;
    const auto unwatched = qScopeGuard([pool, threads] {
        detail::readingWatch = nullptr;
        // None is left at its gate, whatever the test reached.
        for (QSemaphore& gate : readingGates)
            gate.release();
        pool->setMaxThreadCount(threads);
    });
    const auto heldNow = [](int readings) {
        return spinUntil([readings] { return readingsHeld == readings; });
    };
    const auto drained = [pool] {
        // The readings let go have come back to the page.
        pool->waitForDone();
        settle();
    };
    // The sheet shown while its rows are read, before they are.
    const auto waiting = [&](const QString& headline) -> ClearReviewSheet* {
        ClearReviewSheet* shown = page().clearReviewSheet();
        if (!shown)
            return nullptr;
        EXPECT_TRUE(shown->isVisible());
        EXPECT_TRUE(shown->isWaiting()) << "the rows wait to be read";
        EXPECT_EQ(shown->request().id, page().clearReview()->id);
        EXPECT_EQ(shown->headline(), headline);
        EXPECT_EQ(shown->diskLine(), "");
        EXPECT_EQ(shown->clearButton()->text(), "Clear");
        EXPECT_FALSE(shown->clearButton()->isEnabled());
        EXPECT_EQ(shown->groupCheckbox(ClearGroup::branches), nullptr);
        EXPECT_TRUE(shown->chosen().isEmpty());
        return shown;
    };

    page().branchesSection()->clearButton()->click();
    ASSERT_TRUE(heldNow(1));
    ASSERT_NE(waiting(QStringLiteral("Listing 2 items\u2026")), nullptr) << "shown at once";
    page().startReview({safeRow("b")}, boardNow, ClearGroup::branches);
    ASSERT_TRUE(heldNow(2));
    ClearReviewSheet* sheet = waiting(QStringLiteral("Listing 1 item\u2026"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(presentation.isReviewingCleanup) << "the newer review goes on";
    readingGates[1].release();
    ASSERT_EQ(reviewSheet(), sheet);
    readingGates[0].release();
    drained();
    EXPECT_EQ(page().clearReviewSheet(), sheet);
    ASSERT_TRUE(page().clearReview());
    EXPECT_EQ(sheet->request().id, page().clearReview()->id);
    EXPECT_EQ(page().window()->findChildren<ClearReviewSheet*>(), QList<ClearReviewSheet*>{sheet});
    EXPECT_EQ(sheet->chosen(), QList<WorkItem>{safeRow("b")});

    sheet->cancelButton()->click();
    settle();
    ASSERT_EQ(page().clearReviewSheet(), nullptr);
    page().branchesSection()->clearButton()->click();
    ASSERT_TRUE(heldNow(3));
    root.reset();
    readingGates[2].release();
    drained();
}

// A review opened again shows in the last review's sheet, its window kept, and holds nothing of the
// last one: the groups, ticks, folds, scroll and rows are the new review's, and Clear hands its
// rows back.
TEST_F(PageFixture, AClearReviewOpenedAgainKeepsItsSheetAndNothingOfTheLastOne) {
    QList<WorkItem> rows;
    for (int i = 0; i < 40; ++i)
        rows.append(safeRow(QStringLiteral("b%1").arg(i)));
    const WorkItem folder =
        ItemBuilder().branch("big").worktree("/w/big").merged().usedAt(daysAgo(5)).size(9000);
    rows << folder;
    store = makeStore(snapshot({}, rows));
    show();

    page().startReview(rows, boardNow, std::nullopt);
    ClearReviewSheet* first = reviewSheet();
    ASSERT_NE(first, nullptr);
    const QPointer<ClearReviewSheet> kept(first);
    const WId window = first->winId();
    first->foldButton(ClearGroup::branches)->click();
    settle();
    first->groupCheckbox(ClearGroup::quiet)->click();
    auto* scroll = first->findChild<QScrollArea*>();
    scroll->verticalScrollBar()->setValue(200);
    ASSERT_EQ(scroll->verticalScrollBar()->value(), 200);
    first->cancelButton()->click();
    settle();
    ASSERT_EQ(page().clearReviewSheet(), nullptr);

    page().startReview({folder}, boardNow, std::nullopt);
    ClearReviewSheet* again = reviewSheet();
    ASSERT_TRUE(kept) << "the last review's sheet is kept";
    ASSERT_EQ(again, kept.data());
    EXPECT_EQ(again->winId(), window);
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(again->groupCheckbox(ClearGroup::branches), nullptr);
    EXPECT_TRUE(again->opened().isEmpty());
    EXPECT_EQ(again->listed(ClearGroup::quiet), QStringList{folder.id});
    EXPECT_EQ(again->groupCheckbox(ClearGroup::quiet)->state(), true);
    EXPECT_EQ(again->chosen(), QList<WorkItem>{folder});
    EXPECT_EQ(again->chosenBytes(), 9000);
    EXPECT_EQ(again->clearButton()->text(), "Clear 1 Item");
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    again->clearButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !scanner->clearings.isEmpty(); }));
    EXPECT_EQ(scanner->clearings.first(), QList<WorkItem>{folder});
}

// Every thread of the shared pool held by work that waits, as a scan's can hold them for seconds;
// the holders go on once a review's reading has started, and only then.
QSemaphore poolHolders;
QSemaphore poolGate;
std::atomic<int> poolThreads{0};
std::atomic<bool> readBesideHeldPool{false};
// Holders whose wait ended at its bound, not at a reading.
std::atomic<int> holdersUnreleased{0};

void readingLetsThePoolGo() {
    if (!readBesideHeldPool.exchange(true))
        poolGate.release(poolThreads);
}

// A review is read on threads of its own: it is listed while every thread of the shared pool is
// held, and the holders wait for it.
TEST_F(PageFixture, AClearReviewIsReadWhileTheSharedPoolIsHeld) {
    store = makeStore(snapshot({}, {safeRow("a"), safeRow("b")}));
    show();
    QThreadPool* shared = QThreadPool::globalInstance();
    poolThreads = shared->maxThreadCount();
    readBesideHeldPool = false;
    holdersUnreleased = 0;
    poolGate.tryAcquire(poolGate.available());
    poolHolders.tryAcquire(poolHolders.available());
    const auto unwatched = qScopeGuard([shared] {
        detail::readingWatch = nullptr;
        poolGate.release(poolThreads);
        shared->waitForDone();
    });
    for (int i = 0; i < poolThreads; ++i)
        shared->start([] {
            poolHolders.release();
            // The bound only keeps a broken build from holding the pool for good.
            if (!poolGate.tryAcquire(1, hangGuardMs))
                ++holdersUnreleased;
        });
    ASSERT_TRUE(poolHolders.tryAcquire(poolThreads, hangGuardMs));
    detail::readingWatch = readingLetsThePoolGo;

    page().branchesSection()->clearButton()->click();
    ClearReviewSheet* sheet = reviewSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(readBesideHeldPool);
    EXPECT_EQ(sheet->clearButton()->text(), "Clear 2 Items");
    shared->waitForDone();
    EXPECT_EQ(holdersUnreleased, 0) << "the reading waited for the shared pool";
}

TEST_F(PageFixture, OceanButtonsFollowThePauseAndReduceMotion) {
    AppearanceSource appearance;
    AppearanceSource::setShared(&appearance);
    show();
    QPushButton* shake = page().shakeButton();
    QPushButton* pause = page().pauseButton();
    EXPECT_EQ(pause->text(), "Pause");
    EXPECT_TRUE(shake->isEnabled());
    shake->click();
    shake->click();
    ASSERT_TRUE(page().sceneCommand());
    EXPECT_EQ(page().sceneCommand()->id, 2);
    EXPECT_EQ(page().sceneCommand()->kind, PaperweightSceneCommand::Kind::shake);

    pause->click();
    EXPECT_TRUE(presentation.resourcePage()->cruisePaused());
    EXPECT_EQ(pause->text(), "Resume");
    EXPECT_FALSE(shake->isEnabled());

    appearance.setReduceMotion(true);
    EXPECT_FALSE(pause->isEnabled());
    EXPECT_EQ(pause->toolTip(), "Animation is paused by Reduce Motion");
    root.reset();
    AppearanceSource::setShared(nullptr);
}

} // namespace
} // namespace tallix

namespace tallix {
namespace {

using namespace test;

TEST_F(PageFixture, TheBreakdownIsRecordedWhenItsAmountsChangeNotOnFirstShowing) {
    ToolStorageEntry tool;
    tool.bytes = 3000;
    BranchesStore::Dependencies d;
    d.defaults = defaults;
    d.scanner = scanner;
    d.diskPath = dir.path();
    d.clock = clock;
    d.initialDiskSpace = disk;
    d.initialToolStorage = {tool};
    d.initialSnapshot = snapshot({}, {safeRow("a")});
    store = std::make_unique<BranchesStore>(std::move(d));
    show();
    ASSERT_TRUE(page().derived().breakdown);
    EXPECT_FALSE(StorageBreakdown::load(*defaults)) << "nothing on first showing";

    // Unchanged amounts write nothing; while tool storage is measured there is no breakdown.
    publish(snapshot({}, {safeRow("a"), safeRow("b")}));
    EXPECT_FALSE(StorageBreakdown::load(*defaults));
    tool.bytes = 7000;
    scanner->measured = {tool};
    store->loadToolStorage(true);
    EXPECT_FALSE(page().derived().breakdown);
    clock->advance(std::chrono::seconds(10));
    ASSERT_TRUE(spinUntil([&] { return StorageBreakdown::load(*defaults).has_value(); }));
    EXPECT_EQ(StorageBreakdown::load(*defaults)->toolBytes, 7000);

    // A previewed clean-up changes the paperweight, not the breakdown.
    page().setPreview(true);
    ASSERT_TRUE(page().derived().breakdown);
    EXPECT_EQ(page().derived().breakdown->toolBytes, 7000);
    EXPECT_EQ(page().derived().todaysStorage,
              PaperweightData::storage(store->diskSpace(), page().derived().fullBoard, store->toolStorage(),
                                       false, 0, 0));
}

TEST_F(PageFixture, WithoutADiskReadingStorageIsMeasuring) {
    disk.reset();
    store = makeStore({});
    show();
    EXPECT_EQ(page().largeFigure(), "Measuring\u2026");
    EXPECT_FALSE(page().derived().breakdown);
    EXPECT_EQ(page().weatherStatus().text, "Storage status unavailable");
}

struct SelectionCase {
    const char* name;
    QString selected;
    QStringList layers;
    QString expected;
};

void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

class EnsureSelectionTest : public PageFixture, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(EnsureSelectionTest, KeepsTheSelectionOnAShownLayer) {
    const SelectionCase& c = GetParam();
    show();
    PaperweightConfiguration configuration;
    configuration.id = PaperweightID::memory;
    for (const QString& id : c.layers)
        configuration.layers.append(PaperweightLayer{id, id, 1, 0, 0, false, {}});
    presentation.resourcePage()->setSelectedLayerID(c.selected);
    page().ensureSelection(configuration);
    EXPECT_EQ(presentation.resourcePage()->selectedLayerID(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, EnsureSelectionTest,
    ::testing::Values(SelectionCase{"FreeLayerStays", "mfree", {"dev"}, "mfree"},
                      SelectionCase{"ShownLayerStays", "tool-claude", {"dev", "tool-claude"}, "tool-claude"},
                      SelectionCase{"GoneLayerMovesToTheFirst", "tool-codex", {"dev", "tool-claude"}, "dev"},
                      SelectionCase{"EmptyTextMovesToTheFirst", "", {"tool-claude"}, "tool-claude"},
                      SelectionCase{"NoLayersMovesToTheFreeLayer", "dev", {}, "mfree"}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tallix
