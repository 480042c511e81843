// The cleanup sheet over a real store whose scanner the test drives: it follows a clearing
// live (Stop, Hide on Escape, Return doing nothing), read by a screen reader as it moves, shows the result
// with git's lines and a log that could not be written, and Return is Done; Show in Files says where nothing
// opened the folder; Restore Cleared Items runs the store's restore and the sheet follows it to its result.
#include "core/branchesstore/BranchesStore.h"
#include "platform/FolderActions.h"
#include "ui/cleanup/CleanupProgressView.h"
#include "ui/drawing/PlainTextAccessible.h"
#include "ui/drawing/PlainTextView.h"

#include "branches/BoardFixtures.h"
#include "branchesstore/FakeScanner.h"
#include "support/AccessibleTexts.h"
#include "support/HangGuard.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;
using namespace std::chrono_literals;

class ProgressSheetTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(boardNow);
    std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>(clock);
    std::unique_ptr<BranchesStore> store;
    int closes = 0;

    void SetUp() override {
        BranchesStore::Dependencies d;
        d.defaults = std::make_shared<QSettings>(dir.filePath("defaults.ini"), QSettings::IniFormat);
        d.scanner = scanner;
        d.diskPath = dir.path();
        d.clock = clock;
        d.readDiskSpace = [](const QString&) { return std::optional(DiskSpace{1000, 500}); };
        store = std::make_unique<BranchesStore>(std::move(d));
    }
    void TearDown() override {
        for (int i = 0; i < 10 && store->isDeleting(); ++i)
            clock->advance(1s);
        store.reset();
        spinUntil([] { return false; }, 20);
    }
    std::unique_ptr<CleanupProgressView> sheet() {
        auto view = std::make_unique<CleanupProgressView>(store.get(), [this] { ++closes; });
        view->show();
        return view;
    }
    static WorkItem row(const QString& name) {
        WorkItem item =
            ItemBuilder().branch(name).worktree("/w/" + name).merged().usedAt(daysAgo(9)).size(1500000);
        item.tip = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
        return item;
    }
    void runUntilIdle() {
        for (int i = 0; i < 20 && store->isDeleting(); ++i)
            clock->advance(1s);
        ASSERT_FALSE(store->isDeleting());
    }
};

TEST_F(ProgressSheetTest, FollowsAClearingAndEscapeHidesItWhileItRuns) {
    auto view = sheet();
    EXPECT_EQ(view->windowModality(), Qt::WindowModal);
    EXPECT_EQ(view->bodyLabel(), "No cleanup is running");
    EXPECT_EQ(view->lastButton()->text(), "Done");

    store->startDelete({row("a"), row("b"), row("c")});
    EXPECT_EQ(view->title(), "Cleanup");
    EXPECT_EQ(view->bodyLabel(), "Clearing reviewed items");
    EXPECT_EQ(view->lastButton()->text(), "Hide");
    EXPECT_FALSE(view->lastButton()->isDefault());
    ASSERT_FALSE(view->firstButton()->isHidden());
    EXPECT_EQ(view->firstButton()->text(), "Stop After Current Item");
    EXPECT_EQ(view->bar()->accessibleName(), "Cleanup progress");

    // Return stops nothing; Escape hides; the run goes on.
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_FALSE(store->cleanupProgress()->isStopping);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(store->isDeleting());

    view->firstButton()->click();
    EXPECT_TRUE(store->cleanupProgress()->isStopping);
    EXPECT_EQ(view->bodyLabel(), "Stopping after the current item");
    EXPECT_EQ(view->firstButton()->text(), "Stopping\u2026");
    EXPECT_FALSE(view->firstButton()->isEnabled());

    runUntilIdle();
    EXPECT_EQ(view->bodyLabel(), "Operation complete");
    EXPECT_EQ(view->resultText(), "Deleted a.\nStopped. 2 left as they were.");
    EXPECT_EQ(view->firstButton()->text(), "Restore Cleared Items");
    EXPECT_TRUE(view->lastButton()->isDefault()) << "Return is Done";
    // Escape now does nothing: only Done drops the result, and Hide is gone.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(store->resultMessage());
}

// The texts an assistive tool reads under node, as it walks the tree: the static texts shown.
QStringList sheetTexts(QAccessibleInterface* node) {
    QStringList texts;
    if (node->state().invisible)
        return texts;
    if (node->role() == QAccessible::StaticText)
        texts.append(node->text(QAccessible::Name));
    for (int i = 0; i < node->childCount(); ++i)
        texts.append(sheetTexts(node->child(i)));
    return texts;
}

// The texts whose change a listening tool was told of, in order.
QStringList& toldSheetTexts() {
    static QStringList texts;
    return texts;
}

void tellSheetText(QAccessibleEvent* event) {
    if (event->type() == QAccessible::NameChanged)
        if (const auto* text = qobject_cast<const PlainTextView*>(event->object()))
            toldSheetTexts().append(text->text());
}

// A screen reader reads the sheet by its title and the words it shows while a clearing runs (what
// runs, how far it got, the row in hand), and a listening tool is told of each change.
TEST_F(ProgressSheetTest, AScreenReaderReadsTheRunAndIsToldAsItMoves) {
    auto view = sheet();
    toldSheetTexts().clear();
    store->startDelete({row("a"), row("b"), row("c")});
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Dialog);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Cleanup");
    QStringList read = sheetTexts(accessible);
    EXPECT_TRUE(read.contains("Clearing reviewed items")) << read.join(" | ").toStdString();
    EXPECT_TRUE(read.contains("0 of 3 items processed")) << read.join(" | ").toStdString();
    EXPECT_TRUE(read.contains("a")) << "the row in hand: " << read.join(" | ").toStdString();
    EXPECT_EQ(accessibleTextsWithMarkup(view.get()), QStringList());

    PlainTextAccessible::watchInTests(&tellSheetText);
    clock->advance(1s);
    PlainTextAccessible::watchInTests(nullptr);
    read = sheetTexts(accessible);
    EXPECT_TRUE(read.contains("1 of 3 items processed")) << read.join(" | ").toStdString();
    EXPECT_TRUE(read.contains("b")) << read.join(" | ").toStdString();
    EXPECT_EQ(toldSheetTexts(), (QStringList{"1 of 3 items processed", "b"}));
}

TEST_F(ProgressSheetTest, AResultSaysWhatWentWrongAndThatTheRecordWasNotKept) {
    scanner->logProblem = BranchesScanner::cannotSaveRecord;
    scanner->outcomes.insert(
        row("b").id,
        DeletionOutcome::failed(QStringLiteral("b"),
                                QStringLiteral("Git couldn't delete the branch: <b>x</b>"), std::nullopt));
    auto view = sheet();
    store->startDelete({row("a"), row("b")});
    runUntilIdle();
    EXPECT_EQ(view->bodyLabel(), "Needs attention");
    EXPECT_EQ(view->resultText(),
              QStringLiteral("Deleted a.\nb: Git couldn't delete the branch: <b>x</b>\n") +
                  BranchesScanner::cannotSaveRecord);
    EXPECT_EQ(view->resultTextLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(view->resultTextLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// Tab through the result stops only where a screen reader has something to say: the buttons, and
// the result's text, whose scroll area (the keyboard scrolls a long result there) reads as that
// text. It read as nothing.
TEST_F(ProgressSheetTest, TabThroughTheResultStopsOnlyOnNamedControls) {
    scanner->leftBehind = {{QStringLiteral("/w/a"), QStringLiteral("/w/.tallix-removing-A"), 30}};
    for (const char* name : {"b", "c", "d", "e", "f", "g", "h"})
        scanner->outcomes.insert(row(name).id,
                                 DeletionOutcome::failed(QString::fromLatin1(name),
                                                         QStringLiteral("Git took too long."), std::nullopt));
    auto view = sheet();
    store->startDelete({row("a"), row("b"), row("c"), row("d"), row("e"), row("f"), row("g"), row("h")});
    runUntilIdle();
    ASSERT_TRUE(spinUntil([&] { return view->bodyLabel() == "Needs attention"; }));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), hangGuardMs));
    view->lastButton()->setFocus(Qt::TabFocusReason);
    QStringList stops;
    bool resultRead = false;
    for (int step = 0; step < 20; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        ASSERT_TRUE(view->isAncestorOf(focus)) << focus->metaObject()->className();
        const QString name = QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name);
        stops.append(QString::fromLatin1(focus->metaObject()->className()) + u'=' + name);
        EXPECT_FALSE(name.trimmed().isEmpty()) << stops.join(" | ").toStdString();
        resultRead = resultRead || name == view->resultText();
        if (focus == view->lastButton())
            break;
    }
    EXPECT_EQ(QApplication::focusWidget(), view->lastButton()) << stops.join(" | ").toStdString();
    EXPECT_TRUE(resultRead) << stops.join(" | ").toStdString();
}

TEST_F(ProgressSheetTest, AFolderThatCouldNotBeDeletedWholeIsShownInFiles) {
    scanner->leftBehind = {{QStringLiteral("/w/a"), QStringLiteral("/w/.tallix-removing-A"), 30}};
    auto view = sheet();
    QStringList revealed;
    view->setReveal([&](const QString& path, std::function<void()>) { revealed.append(path); });
    store->startDelete({row("a")});
    runUntilIdle();
    ASSERT_TRUE(spinUntil([&] { return view->bodyLabel() == "Needs attention"; }));
    EXPECT_EQ(view->resultText(),
              "Deleted a.\nSome files of a couldn't be deleted. They are in /w/.tallix-removing-A.");
    EXPECT_EQ(view->shown().freedLine(), "Freed about 30 bytes");
    ASSERT_FALSE(view->showLeftoverButton()->isHidden());
    EXPECT_EQ(view->showLeftoverButton()->text(), "Show in Files");
    view->showLeftoverButton()->click();
    EXPECT_EQ(revealed, QStringList{"/w/.tallix-removing-A"});
}

// Without a file manager the folder itself is opened (its dot-name hides it in its holder);
// where nothing opens it, the sheet says so, whole, with the path to copy.
TEST_F(ProgressSheetTest, ShowInFilesWithNothingToOpenTheFolderSaysSoInTheSheet) {
    const QString folder = QStringLiteral("/w/.tallix-removing-<b>A");
    scanner->leftBehind = {{QStringLiteral("/w/a"), folder, 30}};
    auto view = sheet();
    QList<QUrl> opened;
    bool opens = true;
    view->setReveal([&](const QString& path, std::function<void()> couldNotOpen) {
        FolderActions::revealLeftAside(path, std::move(couldNotOpen), QDBusConnection(QStringLiteral("none")),
                                       [&](const QUrl& url, DesktopLauncher::Opened done) {
                                           opened.append(url);
                                           done(opens);
                                       });
    });
    store->startDelete({row("a")});
    runUntilIdle();
    ASSERT_TRUE(spinUntil([&] { return !view->showLeftoverButton()->isHidden(); }));
    const QLabel* note = view->leftoverNote();

    view->showLeftoverButton()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    EXPECT_FALSE(note->isVisible()) << "the folder opened";

    opens = false;
    view->showLeftoverButton()->click();
    ASSERT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Tallix couldn't open a file manager. The folder is /w/.tallix-removing-<b>A.");
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_TRUE(note->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCoreApplication::sendPostedEvents(); // the layouts' turn
    EXPECT_EQ(note->visibleRegion(), QRegion(note->rect())) << "the sheet makes room for it";
}

TEST_F(ProgressSheetTest, RestoreClearedItemsRunsTheStoresRestoreAndTheSheetFollowsIt) {
    auto view = sheet();
    store->startDelete({row("a")});
    runUntilIdle();
    ASSERT_EQ(store->resultMessage()->undoable.size(), 1);

    view->firstButton()->click();
    ASSERT_TRUE(store->isDeleting()) << "the store runs the restore";
    EXPECT_EQ(view->title(), "Restoring Items");
    EXPECT_EQ(view->bodyLabel(), "Restoring items");
    EXPECT_TRUE(view->firstButton()->isHidden()) << "a restore cannot be stopped";
    EXPECT_EQ(view->lastButton()->text(), "Hide");
    runUntilIdle();
    EXPECT_EQ(scanner->restored, QStringList{"a"});
    EXPECT_EQ(view->title(), "Cleanup");
    EXPECT_EQ(view->resultText(), "Restored. Caches and ignored files don't come back.");
    EXPECT_TRUE(view->firstButton()->isHidden()) << "nothing left to restore";
    EXPECT_EQ(closes, 0) << "the sheet stays open";
}

} // namespace
} // namespace tallix
