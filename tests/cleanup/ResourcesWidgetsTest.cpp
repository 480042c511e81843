// The resources section's widgets: the tank's waves tick only while its window is active,
// shown and moving; the recovery block, the cleanup panel, the weather picker shared with
// the HUD, the ocean layer row and the overview.
#include "core/async/VirtualClock.h"
#include "core/branches/BranchesPresentation.h"
#include "core/weather/CruiseWeatherSetting.h"
#include "platform/FolderActions.h"
#include "ui/branches/CardColumn.h"
#include "ui/cleanup/BorderedButton.h"
#include "ui/cleanup/DiskTankView.h"
#include "ui/cleanup/OceanLayerRow.h"
#include "ui/cleanup/ResourcesOverview.h"
#include "ui/cleanup/StorageActionsView.h"
#include "ui/cleanup/StorageRecoveryView.h"
#include "ui/cleanup/WeatherControls.h"
#include "ui/drawing/PlainTextView.h"

#include "branches/BoardFixtures.h"
#include "support/AccessibleActions.h"
#include "support/AwaitTask.h"
#include "support/DrawnLines.h"
#include "support/SettledLayouts.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;

TEST(DiskTankView, TheWavesTickOnlyWhileTheWindowIsActiveShownAndMoving) {
    AppearanceSource appearance;
    QWidget window;
    auto* tank = new DiskTankView(DiskTank{DiskSpace{1000, 250}, 0, true}, &appearance, &window);
    EXPECT_EQ(tank->size(), QSize(78, 98));
    EXPECT_FALSE(tank->isTicking()) << "not shown";
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(spinUntil([&] { return window.isActiveWindow(); }));
    ASSERT_TRUE(spinUntil([&] { return tank->isTicking(); }));
    EXPECT_NE(tank->phase(), 0.6);

    // A change while moving eases; the shown level is between the two until it ends.
    tank->setTank(DiskTank{DiskSpace{1000, 250}, 500, true});
    EXPECT_GT(tank->shownLevel(), 0.25);
    ASSERT_TRUE(spinUntil([&] { return tank->shownLevel() == 0.25; }));

    QApplication::setActiveWindow(nullptr);
    ASSERT_TRUE(spinUntil([&] { return !tank->isTicking(); })) << "deactivated";
    EXPECT_EQ(tank->phase(), 0.6);
    // Changes jump while still.
    tank->setTank(DiskTank{DiskSpace{1000, 250}, 100, true});
    EXPECT_DOUBLE_EQ(tank->shownLevel(), 0.65);

    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(spinUntil([&] { return tank->isTicking(); }));
    window.hide();
    EXPECT_FALSE(tank->isTicking()) << "hidden";
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(spinUntil([&] { return tank->isTicking(); }));
    appearance.setReduceMotion(true);
    EXPECT_FALSE(tank->isTicking()) << "Reduce Motion";
    EXPECT_EQ(tank->accessibleName(), "Disk");
    EXPECT_EQ(tank->accessibleDescription(), "75% used, 250 bytes free, 65% after clearing");
}

DeletionRecord record(const QString& name, qint64 secondsAgo) {
    DeletionRecord r;
    r.id = QUuid::createUuid();
    r.displayName = name;
    r.repositoryName = QStringLiteral("app");
    r.branch = name;
    r.branchWasDeleted = true;
    r.tip = QStringLiteral("abc");
    r.deletedAt = boardNow.addSecs(-secondsAgo);
    return r;
}

TEST(StorageRecoveryView, ListsTheRestorableAndRestoresOneThenShowsTheSheet) {
    QStringList calls;
    StorageRecoveryView::Actions actions;
    actions.showProgress = [&] { calls.append("show"); };
    actions.restore = [&](const DeletionRecord& r) { calls.append("restore " + r.displayName); };
    StorageRecoveryView view(actions);
    view.display(CleanupState(), {}, boardNow);
    EXPECT_EQ(view.label(), "Recently Deleted");
    EXPECT_TRUE(view.topButton()->isHidden());
    view.setUnfolded(true);
    EXPECT_EQ(view.emptyText(), "No items available to restore.");

    const QList<DeletionRecord> deletions{record("young", 13 * 86400 + 23 * 3600), record("old", 14 * 86400)};
    CleanupState running;
    running.progress = BranchesStore::CleanupProgress{};
    running.isDeleting = true;
    view.display(running, deletions, boardNow);
    EXPECT_EQ(view.label(), "Recently Deleted (1)");
    ASSERT_EQ(view.restoreButtons().size(), 1);
    EXPECT_EQ(view.restoreButtons().first()->accessibleName(), "Restore young");
    EXPECT_FALSE(view.restoreButtons().first()->isEnabled()) << "while a run is under way";
    EXPECT_EQ(view.topButton()->text(), "Show Cleanup Progress\u2026");
    view.topButton()->click();

    CleanupState waiting;
    waiting.result = BranchesStore::ResultMessage{};
    view.display(waiting, deletions, boardNow);
    EXPECT_EQ(view.topButton()->text(), "View Cleanup Result\u2026");
    view.restoreButtons().first()->click();
    EXPECT_EQ(calls, (QStringList{"show", "restore young", "show"}));
}

// The log lists a clearing's batches newest first and each batch's rows in reverse: the list
// shows the rows of the clearing by name, as a person reads numbers, and an older clearing after.
TEST(StorageRecoveryView, ListsAClearingsRowsByName) {
    StorageRecoveryView view({});
    view.setUnfolded(true);
    view.display(CleanupState(),
                 {record("agent/task-2194", 60), record("agent/task-2164", 60), record("agent/task-214", 64),
                  record("agent/task-2134", 64), record("agent/task-3", 64), record("older/task-1", 3600)},
                 boardNow);
    QStringList names;
    for (const DeletionRecord& listed : view.listed())
        names.append(listed.displayName);
    EXPECT_EQ(names, (QStringList{"agent/task-3", "agent/task-214", "agent/task-2134", "agent/task-2164",
                                  "agent/task-2194", "older/task-1"}));
    QStringList buttons;
    for (const QPushButton* button : view.restoreButtons())
        buttons.append(button->accessibleName());
    EXPECT_EQ(buttons.first(), "Restore agent/task-3") << "the rows made follow the list";
}

// Two clearings seconds apart are two blocks, the newer first, each by name; and a screen reader
// reads the rows in that order, though the older clearing's rows were made first: it read
// "10, 1000, 2134, 21340, 3, 7, 9, 22, 99, 214" for a list shown "3, 7, 9, 22, …".
TEST(StorageRecoveryView, ReadsEachClearingApartInTheOrderShown) {
    StorageRecoveryView view({});
    view.setUnfolded(true);
    const auto run = [](const QStringList& names, qint64 secondsAgo) {
        const QUuid clearing = QUuid::createUuid();
        QList<DeletionRecord> records;
        for (const QString& name : names) {
            records.append(record(name, secondsAgo));
            records.last().clearing = clearing;
        }
        return records;
    };
    const QList<DeletionRecord> older = run({"21340", "2134", "1000", "10"}, 40);
    view.display(CleanupState(), older, boardNow);
    ASSERT_TRUE(settleLayouts());
    view.display(CleanupState(), run({"214", "99", "22", "9", "7", "3"}, 20) + older, boardNow);
    ASSERT_TRUE(settleLayouts());
    QStringList names;
    for (const DeletionRecord& listed : view.listed())
        names.append(listed.displayName);
    const QStringList shown{"3", "7", "9", "22", "99", "214", "10", "1000", "2134", "21340"};
    EXPECT_EQ(names, shown);

    // Each row's name, as the tool walks the list's children.
    QStringList read;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.recordRows());
    ASSERT_TRUE(list);
    for (int i = 0; i < list->childCount(); ++i) {
        const auto* row = qobject_cast<QWidget*>(list->child(i)->object());
        ASSERT_TRUE(row);
        const auto* restore = row->findChild<QPushButton*>();
        ASSERT_TRUE(restore);
        read.append(QAccessible::queryAccessibleInterface(const_cast<QPushButton*>(restore))
                        ->text(QAccessible::Name)
                        .remove(QStringLiteral("Restore ")));
    }
    EXPECT_EQ(read, shown);
}

// A screen reader reads the fold button by its label, the count in it, whether it is unfolded,
// and presses it; the rows' own words are read too.
TEST(StorageRecoveryView, AScreenReaderReadsTheFoldButtonWithItsCount) {
    StorageRecoveryView view({}, nullptr, std::make_shared<VirtualClock>(boardNow));
    view.show();
    view.display(CleanupState(), {}, boardNow);
    QAccessibleInterface* fold = QAccessible::queryAccessibleInterface(view.foldButton());
    ASSERT_TRUE(fold);
    EXPECT_EQ(fold->role(), QAccessible::Button);
    EXPECT_EQ(fold->text(QAccessible::Name), "Recently Deleted");
    EXPECT_EQ(fold->text(QAccessible::Value), "Folded");

    view.display(CleanupState(), {record("fix-login", 120), record("agent/task-214", 120)}, boardNow);
    fold = QAccessible::queryAccessibleInterface(view.foldButton());
    EXPECT_EQ(fold->text(QAccessible::Name), "Recently Deleted (2)");
    ASSERT_TRUE(accessibleAction(view.foldButton(), QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(view.isUnfolded());
    EXPECT_EQ(fold->text(QAccessible::Value), "Unfolded");
    ASSERT_TRUE(settleLayouts());

    QStringList read;
    for (QWidget* row : view.recordRows()->madeCards())
        for (PlainTextView* text : row->findChildren<PlainTextView*>())
            if (!text->isHidden())
                read.append(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name));
    EXPECT_EQ(read, (QStringList{"agent/task-214", "app \u00b7 2 minutes ago", "fix-login",
                                 "app \u00b7 2 minutes ago"}));
}

TEST(StorageRecoveryView, SaysUnderARecordThatItsRestoreIsNotFinished) {
    StorageRecoveryView view({});
    view.setUnfolded(true);
    DeletionRecord half = record("half", 60);
    half.restoring = true;
    half.unfinishedBecause = QStringLiteral("The branch is back. Something is at /r/wt again, so its folder "
                                            "wasn't restored.");
    view.display(CleanupState(), {half, record("whole", 60)}, boardNow);
    ASSERT_EQ(view.restoreButtons().size(), 2);
    QStringList notes;
    for (const PlainTextView* text : view.findChildren<PlainTextView*>())
        if (text->text().startsWith(QStringLiteral("Its restore")))
            notes.append(text->text());
    EXPECT_EQ(notes,
              QStringList{"Its restore isn't finished. The branch is back. Something is at /r/wt again, "
                          "so its folder wasn't restored."});
}

TEST(StorageRecoveryView, NamesUnderARecordTheWorktreesOwnFilesItCouldNotKeep) {
    StorageRecoveryView view({});
    view.setUnfolded(true);
    DeletionRecord partly = record("partly", 60);
    partly.worktreePath = QStringLiteral("/r/wt");
    partly.worktreeFilesNotKept = {QStringLiteral("config.worktree")};
    view.display(CleanupState(), {partly, record("whole", 60)}, boardNow);
    QStringList notes;
    for (const PlainTextView* text : view.findChildren<PlainTextView*>())
        if (text->text().contains(QStringLiteral("config.worktree")))
            notes.append(text->text());
    EXPECT_EQ(notes,
              QStringList{"Tallix couldn't keep its config.worktree, so Restore doesn't bring it back."});
}

// Its times are taken when the list comes into view, not only when the store publishes; while
// seen they follow the clock at the pace of the unit they count in, and nothing runs while
// nobody sees them.
TEST(StorageRecoveryView, ItsTimesAreCurrentWheneverTheListIsSeen) {
    using namespace std::chrono_literals;
    const auto clock = std::make_shared<VirtualClock>(boardNow);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new StorageRecoveryView({}, nullptr, clock);
    layout->addWidget(view);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, tallix::test::hangGuardMs));
    // Published as the clearing ended.
    view->display(CleanupState(), {record("feature", 0)}, clock->now());
    // Brought up to date in place: the row stays the one made.
    const QList<QWidget*> rows = view->recordRows()->madeCards();
    ASSERT_EQ(rows.size(), 1);

    const struct {
        const char* name;
        std::function<void()> step;
        QString caption;
        bool timer;
    } steps[] = {
        {"folded while 76 s pass", [&] { clock->advance(76s); }, "app · 0 seconds ago", false},
        {"unfolded", [&] { view->setUnfolded(true); }, "app · 1 minute ago", true},
        {"43 s later", [&] { clock->advance(43s); }, "app · 1 minute ago", true},
        {"at two minutes", [&] { clock->advance(1s); }, "app · 2 minutes ago", true},
        {"folded", [&] { view->setUnfolded(false); }, "app · 2 minutes ago", false},
        {"folded for an hour", [&] { clock->advance(1h); }, "app · 2 minutes ago", false},
        {"unfolded again", [&] { view->setUnfolded(true); }, "app · 1 hour ago", true},
        {"the window hidden", [&] { window.hide(); }, "app · 1 hour ago", false},
        {"hidden for a day", [&] { clock->advance(24h); }, "app · 1 hour ago", false},
        {"the window shown again", [&] { window.show(); }, "app · 1 day ago", true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.step();
        // The probe tells a turn later.
        EXPECT_TRUE(spinUntil([&] { return (clock->pendingCount() > 0) == s.timer; }))
            << clock->pendingCount() << " timers";
        QCoreApplication::processEvents();
        EXPECT_EQ(view->captions(), QStringList{s.caption});
        EXPECT_EQ(view->recordRows()->madeCards(), rows);
        EXPECT_EQ(clock->pendingCount() > 0, s.timer);
    }
}

TEST(StorageRecoveryView, SaysWhenTheDeletionLogCouldNotBeReadAndWhereItIsKept) {
    StorageRecoveryView view({});
    view.setUnfolded(true);
    CleanupState state;
    state.unreadableDeletionLog = QStringLiteral("/d/branch-deletions.json.unreadable-20260304T050607Z");
    view.display(state, {}, boardNow);
    EXPECT_EQ(view.unreadableLogText(),
              "Tallix couldn't read its record of cleared rows, so they can't be restored here. The file is "
              "kept at /d/branch-deletions.json.unreadable-20260304T050607Z.");
    EXPECT_EQ(view.emptyText(), "No items available to restore.");
    // One record of a log that read otherwise.
    state.unreadableDeletionRecords = 1;
    view.display(state, {}, boardNow);
    EXPECT_EQ(view.unreadableLogText(),
              "Tallix couldn't read one of its records of cleared rows, so that row can't be restored here. "
              "The record is kept at /d/branch-deletions.json.unreadable-20260304T050607Z.");
    view.display(CleanupState(), {}, boardNow);
    EXPECT_EQ(view.unreadableLogText(), QString());
}

TEST(StorageRecoveryView, ShowsEachFolderNotDeletedWholeWithShowInFiles) {
    QStringList revealed;
    StorageRecoveryView::Actions actions;
    actions.reveal = [&](const QString& path, const std::function<void()>&) { revealed.append(path); };
    StorageRecoveryView view(actions);
    view.display(CleanupState(), {}, boardNow);
    EXPECT_TRUE(view.leftovers().isEmpty());

    CleanupState state;
    state.stuckRemovals = {QStringLiteral("/w/.tallix-removing-A"),
                           QStringLiteral("/w/.tallix-removing-<b>B")};
    view.display(state, {}, boardNow);
    EXPECT_EQ(view.leftoverLines(),
              (QStringList{
                  "Some files of an earlier cleanup couldn't be deleted. They are in /w/.tallix-removing-A.",
                  "Some files of an earlier cleanup couldn't be deleted. They are in "
                  "/w/.tallix-removing-<b>B."}));
    ASSERT_EQ(view.showLeftoverButtons().size(), 2);
    EXPECT_EQ(view.showLeftoverButtons().last()->text(), "Show in Files");
    view.showLeftoverButtons().last()->click();
    EXPECT_EQ(revealed, QStringList{"/w/.tallix-removing-<b>B"});

    // The waiting result offers its own folder; the rest stay here.
    state.result = BranchesStore::ResultMessage{};
    state.result->leftovers = {QStringLiteral("/w/.tallix-removing-A")};
    view.display(state, {}, boardNow);
    EXPECT_EQ(view.leftovers(), QStringList{"/w/.tallix-removing-<b>B"});

    // Gone from the list, gone from the block.
    view.display(CleanupState(), {}, boardNow);
    EXPECT_TRUE(view.leftovers().isEmpty());
    EXPECT_TRUE(view.showLeftoverButtons().isEmpty());
}

// With no file manager on the bus the folder left aside is opened itself (its holder's view
// hides a dot-name); where nothing opens it, the row says so with the path to copy.
TEST(StorageRecoveryView, ShowInFilesWithNothingToOpenTheFolderSaysSoInTheRow) {
    const QString folder = QStringLiteral("/w/.tallix-removing-<b>B");
    QList<QUrl> opened;
    bool opens = true;
    StorageRecoveryView::Actions actions;
    actions.reveal = [&](const QString& path, std::function<void()> couldNotOpen) {
        FolderActions::revealLeftAside(path, std::move(couldNotOpen), QDBusConnection(QStringLiteral("none")),
                                       [&](const QUrl& url, DesktopLauncher::Opened done) {
                                           opened.append(url);
                                           done(opens);
                                       });
    };
    StorageRecoveryView view(actions);
    CleanupState state;
    state.stuckRemovals = {QStringLiteral("/w/.tallix-removing-A"), folder};
    view.display(state, {}, boardNow);
    view.show();
    ASSERT_EQ(view.showLeftoverButtons().size(), 2);
    ASSERT_EQ(view.leftoverNotes().size(), 2);

    view.showLeftoverButtons().last()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    EXPECT_FALSE(view.leftoverNotes().last()->isVisible()) << "the folder opened";

    opens = false;
    view.showLeftoverButtons().last()->click();
    const QLabel* note = view.leftoverNotes().last();
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Tallix couldn't open a file manager. The folder is /w/.tallix-removing-<b>B.");
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_TRUE(note->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(view.leftoverNotes().first()->isVisible()) << "only the row clicked";
}

TEST(StorageActionsView, ButtonsReachTheirActionsAndProblemsShowAsPlainText) {
    QStringList calls;
    StorageActionsView::Actions actions;
    actions.stop = [&] { calls.append("stop"); };
    actions.undo = [&](const QList<DeletionRecord>& records) {
        calls.append(QString::number(records.size()));
    };
    actions.review = [&] { calls.append("review"); };
    actions.done = [&] { calls.append("done"); };
    StorageActionsView view(actions);

    StorageActions panel;
    panel.now = boardNow;
    panel.safeToClear = WorkRows(QList<WorkItem>{ItemBuilder().branch("a").merged().usedAt(daysAgo(9))});
    panel.defaultPicks = ClearPicks(panel.safeToClear, boardNow);
    panel.store.result = BranchesStore::ResultMessage{};
    panel.store.result->deletedCount = 1;
    panel.store.result->isProblem = true;
    panel.store.result->text =
        QStringLiteral("Deleted <b>a</b>.\nb: Git couldn't delete the branch: <i>no</i>");
    panel.store.result->undoable = {record("a", 1)};
    view.display(panel);
    EXPECT_EQ(view.headline(), "Cleared 1 item");
    EXPECT_EQ(view.problems(), "b: Git couldn't delete the branch: <i>no</i>");
    // The tooltip would render git's words as markup.
    const auto* problems = view.findChild<QLabel*>(QStringLiteral("problems"));
    ASSERT_NE(problems, nullptr);
    EXPECT_EQ(QTextDocumentFragment::fromHtml(problems->toolTip()).toPlainText(),
              "b: Git couldn't delete the branch: <i>no</i>");
    ASSERT_EQ(view.buttons().size(), 3);
    for (QPushButton* button : view.buttons())
        button->click();
    EXPECT_EQ(calls, (QStringList{"1", "review", "done"}));

    panel.store = CleanupState();
    panel.store.progress = BranchesStore::CleanupProgress{};
    panel.store.progress->total = 2;
    view.display(panel);
    ASSERT_EQ(view.buttons().size(), 1);
    EXPECT_EQ(view.buttons().first()->text(), "Stop After Current Item");
    view.buttons().first()->click();
    EXPECT_EQ(calls.last(), "stop");
}

TEST(WeatherControls, PickingWritesTheSharedValueAndAChangeElsewhereShows) {
    QTemporaryDir dir;
    auto defaults = std::make_shared<QSettings>(dir.filePath("defaults.ini"), QSettings::IniFormat);
    CruiseWeatherSetting* setting = CruiseWeatherSetting::of(defaults);
    WeatherControls controls(setting);
    controls.setAutomaticStatus(QStringLiteral("Storage 40% free"));
    EXPECT_EQ(controls.caption(), "Storage 40% free");
    EXPECT_EQ(controls.picker()->count(), 9);
    EXPECT_EQ(controls.picker()->currentText(), "Automatic");
    EXPECT_EQ(
        controls.picker()->toolTip(),
        "Automatic weather follows this resource\u2019s condition. Choose a weather condition to keep it.");

    controls.picker()->activated(5);
    EXPECT_EQ(defaults->value("tallyrig.cruise.weather.v1").toString(), "storm");
    EXPECT_EQ(controls.caption(), "Manual weather \u00b7 Storm");

    // The HUD's menu writes the same value.
    setting->setWeather(CruiseWeather::automatic);
    EXPECT_EQ(controls.picker()->currentText(), "Automatic");
    EXPECT_EQ(controls.caption(), "Storage 40% free");
}

TEST(OceanLayerRow, OneButtonPerLayerThenTheFreeLayerSelectingItsID) {
    QStringList selected;
    OceanLayerRow row([&](const QString& id) { selected.append(id); });
    PaperweightConfiguration storage;
    storage.id = PaperweightID::storage;
    storage.capacityBytes = 1000;
    storage.freeBytes = 250;
    storage.layers = {PaperweightLayer{"other", "System and apps", 700, 0x5E9FE3, 0, false, {}},
                      PaperweightLayer{"wt", "Worktrees", 50, 0xE2729A, 0, true, {}}};
    row.display(storage, QStringLiteral("wt"));
    EXPECT_EQ(row.layerIDs(), (QStringList{"other", "wt", "free"}));
    EXPECT_TRUE(row.button("wt")->isSelected());
    EXPECT_FALSE(row.button("free")->isSelected());
    EXPECT_EQ(row.caption("wt"), "Worktrees Measuring\u2026");
    EXPECT_EQ(row.dot("free"), QColor(0x7C, 0xC2, 0xC6));
    EXPECT_EQ(row.dot("other"), QColor(0x44, 0x7F, 0x9C));
    row.button("free")->click();
    EXPECT_EQ(selected, QStringList{"free"});
}

// The storage paperweight of a 1000-byte disk, its worktrees measured or not.
PaperweightConfiguration oceanRowStorage(std::optional<qint64> worktreeBytes) {
    PaperweightConfiguration storage;
    storage.id = PaperweightID::storage;
    storage.capacityBytes = 1000;
    storage.freeBytes = 250;
    storage.layers = {
        PaperweightLayer{"other", "System and apps", 600, 0x5E9FE3, 0, false, {}},
        PaperweightLayer{"tool", "Tool storage", 100, 0xF4B14A, 0, false, {}},
        PaperweightLayer{"wt", "Worktrees", worktreeBytes.value_or(0), 0xE2729A, 0, !worktreeBytes, {}}};
    return storage;
}

// The row on a shown, active window of the given width, over a button and a stretch.
struct OceanRowWindow {
    explicit OceanRowWindow(int width) {
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(row);
        column->addWidget(below);
        column->addStretch(1);
        window.resize(width, 100);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window, tallix::test::hangGuardMs));
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The texts the row draws whole.
    QStringList drawnWhole() {
        QStringList texts;
        for (const DrawnLine& line : drawnLines(row))
            if (line.whole())
                texts.append(line.text);
        return texts;
    }

    QWidget window;
    OceanLayerRow* row = new OceanLayerRow({});
    QPushButton* below = new QPushButton(QStringLiteral("Below"));
};

// A layer that stays keeps its button, and the focus on it, while its amount changes.
TEST(OceanLayerRow, ALayerThatStaysKeepsItsButtonAndTheFocus) {
    OceanRowWindow shown(800);
    shown.row->display(oceanRowStorage(std::nullopt), QStringLiteral("wt"));
    shown.settle();
    BorderedButton* worktrees = shown.row->button(QStringLiteral("wt"));
    worktrees->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(worktrees->hasFocus());
    EXPECT_TRUE(shown.drawnWhole().contains(QStringLiteral("Measuring\u2026")));

    shown.row->display(oceanRowStorage(50), QStringLiteral("wt"));
    shown.settle();
    EXPECT_EQ(shown.row->button(QStringLiteral("wt")), worktrees);
    EXPECT_TRUE(worktrees->hasFocus());
    EXPECT_EQ(shown.drawnWhole(), (QStringList{"System and apps", "600 bytes", "Tool storage", "100 bytes",
                                               "Worktrees", "50 bytes", "Free space", "250 bytes"}));
}

// The row is as tall as its strip of buttons whatever lays the strip out again: the strip lies
// in the row's viewport, where no layout passes its height on.
TEST(OceanLayerRow, IsAsTallAsItsStripWheneverTheStripIsLaidOutAgain) {
    OceanRowWindow shown(800);
    shown.row->display(oceanRowStorage(50), QStringLiteral("wt"));
    shown.settle();
    const int height = shown.row->height();
    ASSERT_GT(height, 0);
    EXPECT_EQ(height, shown.row->widget()->height());

    shown.row->widget()->layout()->setContentsMargins(0, 10, 0, 10);
    shown.settle();
    EXPECT_EQ(shown.row->height(), height + 20);
    EXPECT_EQ(shown.row->widget()->height(), height + 20);
}

// In a row too narrow for its buttons, the one the keyboard reaches is brought into view, also
// when Shift+Tab lands on the last from below the row.
TEST(OceanLayerRow, AButtonThatTakesTheFocusIsBroughtIntoView) {
    OceanRowWindow shown(240);
    shown.row->display(oceanRowStorage(50), QStringLiteral("wt"));
    shown.settle();
    ASSERT_FALSE(shown.drawnWhole().contains(QStringLiteral("Free space")));

    shown.below->setFocus(Qt::TabFocusReason);
    QTest::keyClick(shown.below, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(shown.row->button(QStringLiteral("free"))->hasFocus());
    shown.settle();
    EXPECT_TRUE(shown.drawnWhole().contains(QStringLiteral("Free space")))
        << shown.drawnWhole().join(u',').toStdString();
    shown.row->button(QStringLiteral("other"))->setFocus(Qt::TabFocusReason);
    shown.settle();
    EXPECT_TRUE(shown.drawnWhole().contains(QStringLiteral("System and apps")));
    EXPECT_EQ(shown.row->horizontalScrollBar()->value(), 0);
}

TEST(ResourcesOverview, ButtonsChooseAPaperweightAndTheCleanupButtonFollowsTheStore) {
    QStringList calls;
    ResourcesOverview::Actions actions;
    actions.choose = [&](PaperweightID id) {
        calls.append(id == PaperweightID::memory ? "memory" : "storage");
    };
    actions.review = [&] { calls.append("review"); };
    actions.showProgress = [&] { calls.append("progress"); };
    ResourcesOverview overview(true, actions);
    ResourcesOverview::Shown shown;
    shown.storage.id = PaperweightID::storage;
    shown.storage.capacityBytes = 0;
    shown.memory.capacityBytes = 1000;
    overview.display(shown);
    EXPECT_EQ(overview.value(), "Measuring\u2026");
    EXPECT_EQ(overview.paperweightCaption(PaperweightID::storage), "Measuring\u2026");
    EXPECT_EQ(overview.summary(), "Nothing to clear right now");
    EXPECT_FALSE(overview.cleanupButton()->isEnabled()) << "nothing to clear";
    EXPECT_TRUE(overview.paperweightButton(PaperweightID::storage)->isSelected());

    const WorkItem item = ItemBuilder().branch("a").worktree("/w/a").merged().usedAt(daysAgo(9)).size(2000);
    shown.safeToClear = WorkRows(QList<WorkItem>{item});
    shown.picks = ClearPicks(shown.safeToClear, boardNow);
    overview.display(shown);
    EXPECT_EQ(overview.summary(), "About 2 KB can be freed from 1 item.");
    overview.cleanupButton()->click();
    shown.cleanup.progress = BranchesStore::CleanupProgress{};
    overview.display(shown);
    EXPECT_EQ(overview.cleanupButton()->text(), "Show Progress\u2026");
    overview.cleanupButton()->click();
    overview.paperweightButton(PaperweightID::memory)->click();
    EXPECT_EQ(calls, (QStringList{"review", "progress", "memory"}));

    shown.front = PaperweightID::memory;
    overview.display(shown);
    EXPECT_EQ(overview.value(), "Unavailable");
    EXPECT_EQ(overview.summary(), "");
    EXPECT_TRUE(overview.cleanupButton()->isHidden());
}

} // namespace
} // namespace tallix
