// The two reviews as widgets: Return confirms nothing, Escape cancels, the ticks of groups
// and rows, the Clear and Delete buttons, and what confirming hands back.
#include "core/appearance/AppearanceSource.h"
#include "ui/branches/Checkbox.h"
#include "ui/branches/ShowInFinderButton.h"
#include "ui/cleanup/ClearReviewSheet.h"
#include "ui/cleanup/DeleteReviewView.h"
#include "ui/cleanup/DiskTankView.h"
#include "ui/drawing/FolderOpenNote.h"
#include "ui/drawing/PlainButton.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/SeparatorLine.h"
#include "ui/drawing/SystemColors.h"

#include "branches/BoardFixtures.h"
#include "support/AccessibleActions.h"
#include "support/AccessibleTexts.h"
#include "support/AwaitTask.h"
#include "support/HangGuard.h"
#include "support/SettledLayouts.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;

struct Calls {
    QList<QList<WorkItem>> confirmed;
    int cancelled = 0;
};

class ReviewSheetsTest : public ::testing::Test {
  protected:
    WorkItem quietBig =
        ItemBuilder().branch("big").worktree("/w/big").merged().usedAt(daysAgo(9)).size(3000000);
    WorkItem quietSmall =
        ItemBuilder().branch("small").worktree("/w/small").merged().usedAt(daysAgo(9)).size(1000);
    WorkItem branch = ItemBuilder().branch("plain").merged().usedAt(daysAgo(9));
    WorkItem recent =
        ItemBuilder().branch("recent").worktree("/w/recent").merged().usedAt(daysAgo(1)).size(500);
    Calls calls;

    std::unique_ptr<ClearReviewSheet> clearSheet(ClearSelection ticks, std::optional<DiskSpace> disk) {
        ClearReviewRequest request{
            QUuid::createUuid(), {quietSmall, branch, recent, quietBig}, std::move(ticks), boardNow};
        auto sheet = std::make_unique<ClearReviewSheet>(
            ClearReviewReading(request), disk,
            [this](const QList<WorkItem>& items) { calls.confirmed.append(items); },
            [this] { ++calls.cancelled; });
        sheet->show();
        return sheet;
    }
};

TEST_F(ReviewSheetsTest, TheClearReviewTicksByGroupAndRowAndHandsBackOnlyItsOwnRows) {
    ClearSelection ticks(WorkRows(QList<WorkItem>{quietSmall, branch, recent, quietBig}), boardNow);
    // An id from outside the request is never handed back.
    ticks.chosen.insert(QStringLiteral("/elsewhere|branch|other"));
    auto sheet = clearSheet(ticks, DiskSpace{10000000, 4000000});
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->headline(), "Free about 3 MB");
    EXPECT_EQ(sheet->diskLine(), "4 MB free now, about 7 MB after.");
    EXPECT_EQ(sheet->clearButton()->text(), "Clear 3 Items");
    EXPECT_EQ(sheet->groupCheckbox(ClearGroup::quiet)->state(), true);
    EXPECT_EQ(sheet->groupCheckbox(ClearGroup::recent)->state(), false);
    EXPECT_EQ(sheet->groupCheckbox(ClearGroup::records), nullptr) << "a group without rows is left out";
    EXPECT_EQ(sheet->listed(ClearGroup::quiet), (QStringList{quietBig.id, quietSmall.id}));
    EXPECT_DOUBLE_EQ(sheet->tank()->tank().afterShare(), 0.2999);
    // Which ignored files go as they are and which are compared, as a user would say it.
    QStringList texts;
    for (const PlainTextView* text : sheet->findChildren<PlainTextView*>())
        texts.append(text->text());
    EXPECT_TRUE(texts.join(u'\n').contains(
        "Cache and build folders such as node_modules go whatever changed inside them; every other "
        "ignored file is compared with what you reviewed."))
        << texts.join(u'\n').toStdString();

    // Return confirms nothing, whatever has the focus.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    sheet->clearButton()->setFocus();
    QTest::keyClick(sheet->clearButton(), Qt::Key_Return);
    EXPECT_TRUE(calls.confirmed.isEmpty());
    EXPECT_FALSE(sheet->clearButton()->isDefault());
    EXPECT_FALSE(sheet->clearButton()->autoDefault());

    // A row flipped makes its group partly ticked; a click ticks the whole group, a second unticks it.
    EXPECT_EQ(sheet->itemCheckbox(quietSmall.id), nullptr) << "no rows until the group unfolds";
    sheet->foldButton(ClearGroup::quiet)->click();
    ASSERT_TRUE(sheet->itemCheckbox(quietSmall.id));
    EXPECT_EQ(sheet->itemCheckbox(quietSmall.id)->state(), true);
    sheet->itemCheckbox(quietSmall.id)->click();
    EXPECT_EQ(sheet->itemCheckbox(quietSmall.id)->state(), false);
    EXPECT_EQ(sheet->groupCheckbox(ClearGroup::quiet)->state(), std::nullopt);
    sheet->foldButton(ClearGroup::quiet)->click();
    sheet->groupCheckbox(ClearGroup::quiet)->click();
    EXPECT_EQ(sheet->groupCheckbox(ClearGroup::quiet)->state(), true);
    sheet->groupCheckbox(ClearGroup::quiet)->click();
    EXPECT_EQ(sheet->groupCheckbox(ClearGroup::quiet)->state(), false);
    EXPECT_EQ(sheet->headline(), "Tidy 1 item");
    EXPECT_EQ(sheet->clearButton()->text(), "Clear 1 Item");
    EXPECT_TRUE(sheet->opened().isEmpty()) << "ticking never unfolds";
    sheet->foldButton(ClearGroup::recent)->click();
    EXPECT_EQ(sheet->opened(), QSet<ClearGroup>{ClearGroup::recent});
    EXPECT_EQ(sheet->foldButton(ClearGroup::recent)->accessibleName(), "Hide the 1");

    sheet->clearButton()->click();
    ASSERT_EQ(calls.confirmed.size(), 1);
    EXPECT_EQ(calls.confirmed.first(), QList<WorkItem>{branch});
}

// A review of a large clearing (2,402 merged branches and 71 folders) opens with its groups
// folded and no row made; an unfolded group makes the rows in view, not one per row, and its
// last row is reached by scrolling and ticks as any other.
TEST_F(ReviewSheetsTest, AReviewOfThousandsMakesOnlyTheRowsInView) {
    QList<WorkItem> items;
    for (int i = 0; i < 2473; ++i) {
        const QString name = QStringLiteral("agent-%1").arg(i, 4, 10, QChar(u'0'));
        items
            << (i < 71
                    ? ItemBuilder().branch(name).worktree("/w/" + name).merged().usedAt(daysAgo(9)).size(1000)
                    : ItemBuilder().branch(name).merged().usedAt(daysAgo(9)));
    }
    const WorkRows rows(items);
    ClearReviewSheet sheet(
        ClearReviewReading({QUuid::createUuid(), items, ClearSelection(rows, boardNow), boardNow}),
        std::nullopt, {}, {});
    sheet.show();
    ASSERT_TRUE(settleLayouts());
    constexpr qsizetype bound = 1000;
    EXPECT_LT(sheet.findChildren<QWidget*>().size(), 100) << "no row before a group unfolds";

    sheet.foldButton(ClearGroup::branches)->click();
    ASSERT_TRUE(settleLayouts());
    EXPECT_LT(sheet.findChildren<QWidget*>().size(), bound);
    ASSERT_EQ(sheet.listed(ClearGroup::branches).size(), 2402);
    auto* scroll = sheet.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    for (int settled = 0; settled < 3; ++settled) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        ASSERT_TRUE(settleLayouts());
    }
    EXPECT_LT(sheet.findChildren<QWidget*>().size(), bound);
    const QString last = sheet.listed(ClearGroup::branches).last();
    Checkbox* tick = sheet.itemCheckbox(last);
    ASSERT_TRUE(tick);
    const int at = tick->mapTo(scroll->viewport(), QPoint(0, 0)).y();
    EXPECT_GE(at, 0);
    EXPECT_LT(at, scroll->viewport()->height());
    EXPECT_EQ(tick->state(), true);
    tick->click();
    EXPECT_EQ(tick->state(), false);
    EXPECT_EQ(sheet.groupCheckbox(ClearGroup::branches)->state(), std::nullopt);
    EXPECT_EQ(sheet.clearButton()->text(), "Clear 2472 Items");
}

// What a screen reader sends to press a control does what a click does, for every control of the
// sheet; a tick box also takes the toggle, and says whether it is ticked. The recent group's box,
// unticked at first, ignored the press before.
TEST_F(ReviewSheetsTest, EveryControlActsOnItsAccessibleAction) {
    QStringList revealed;
    const QList<WorkItem> items{quietSmall, branch, recent, quietBig};
    ClearReviewSheet sheet(
        ClearReviewReading({QUuid::createUuid(), items, ClearSelection(WorkRows(items), boardNow), boardNow}),
        std::nullopt, [this](const QList<WorkItem>& chosen) { calls.confirmed.append(chosen); },
        [this] { ++calls.cancelled; },
        [&](const QString& path, std::function<void()>) { revealed.append(path); });
    sheet.show();
    ASSERT_TRUE(settleLayouts());
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();

    Checkbox* recentBox = sheet.groupCheckbox(ClearGroup::recent);
    ASSERT_EQ(recentBox->state(), false);
    EXPECT_TRUE(accessibleState(recentBox).checkable);
    EXPECT_FALSE(accessibleState(recentBox).checked);
    ASSERT_TRUE(accessibleAction(recentBox, press));
    EXPECT_EQ(recentBox->state(), true);
    EXPECT_TRUE(accessibleState(recentBox).checked);
    ASSERT_TRUE(accessibleAction(recentBox, toggle));
    EXPECT_EQ(recentBox->state(), false);

    // Every group unfolded by its fold button's press, then every control pressed in turn.
    for (ClearGroup group : {ClearGroup::quiet, ClearGroup::branches, ClearGroup::recent}) {
        ASSERT_TRUE(accessibleAction(sheet.foldButton(group), press));
        ASSERT_TRUE(spinUntil([&] { return sheet.opened().contains(group); }));
    }
    ASSERT_TRUE(settleLayouts());
    Checkbox* row = sheet.itemCheckbox(recent.id);
    ASSERT_TRUE(row);
    ASSERT_TRUE(accessibleAction(row, toggle));
    EXPECT_EQ(row->state(), true);
    // The fold buttons last, as their press folds the rows away.
    QList<QPointer<QAbstractButton>> controls;
    for (QAbstractButton* control : sheet.findChildren<QAbstractButton*>())
        if (!qobject_cast<PlainButton*>(control))
            controls.append(control);
    for (ClearGroup group : {ClearGroup::quiet, ClearGroup::branches, ClearGroup::recent})
        controls.append(sheet.foldButton(group));
    int pressed = 0;
    for (const QPointer<QAbstractButton>& control : std::as_const(controls)) {
        if (!control || !control->isVisible() || !control->isEnabled())
            continue;
        SCOPED_TRACE(control->metaObject()->className() + (' ' + control->accessibleName().toStdString()));
        QSignalSpy clicked(control.data(), &QAbstractButton::clicked);
        ASSERT_TRUE(accessibleAction(control, press));
        EXPECT_TRUE(spinUntil([&] { return clicked.count() == 1; }));
        ++pressed;
    }
    // Four tick boxes of rows and three of groups, three fold buttons, the three rows' Show in
    // Files that have a folder, Cancel and Clear.
    EXPECT_EQ(pressed, 15);
    EXPECT_EQ(revealed.size(), 3);
    EXPECT_EQ(calls.cancelled, 1);
    EXPECT_EQ(calls.confirmed.size(), 1);
}

// Shift+Tab from Cancel goes to the open group's last row and on back through every row in its
// order, rows not made yet too, and Tab forward again; the sheet scrolls to each.
TEST_F(ReviewSheetsTest, TabAndShiftTabGoThroughEveryRowInOrder) {
    QList<WorkItem> items;
    for (int i = 0; i < 120; ++i)
        items << ItemBuilder()
                     .branch(QStringLiteral("agent-%1").arg(i, 3, 10, QChar(u'0')))
                     .merged()
                     .usedAt(daysAgo(9));
    ClearReviewSheet sheet(
        ClearReviewReading({QUuid::createUuid(), items, ClearSelection(WorkRows(items), boardNow), boardNow}),
        std::nullopt, {}, {});
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet, hangGuardMs));
    sheet.foldButton(ClearGroup::branches)->click();
    ASSERT_TRUE(settleLayouts());
    const QStringList rows = sheet.listed(ClearGroup::branches);
    auto* scroll = sheet.findChild<QScrollArea*>();
    const auto step = [&](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(settleLayouts());
        return QApplication::focusWidget();
    };
    const auto expectRow = [&](QWidget* focus, int row) {
        ASSERT_EQ(focus, sheet.itemCheckbox(rows.at(row))) << "row " << row;
        const QRect at(focus->mapTo(scroll->viewport(), QPoint(0, 0)), focus->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(at)) << "row " << row;
    };
    sheet.cancelButton()->setFocus(Qt::TabFocusReason);
    for (int row = rows.size() - 1; row >= 0; --row)
        ASSERT_NO_FATAL_FAILURE(expectRow(step(Qt::Key_Backtab), row));
    EXPECT_EQ(step(Qt::Key_Backtab), sheet.foldButton(ClearGroup::branches));
    for (int row = 0; row < rows.size(); ++row)
        ASSERT_NO_FATAL_FAILURE(expectRow(step(Qt::Key_Tab), row));
    EXPECT_EQ(step(Qt::Key_Tab), sheet.cancelButton());
}

TEST_F(ReviewSheetsTest, NothingTickedCanOnlyBeCancelledAndTheTankFollowsTheDisk) {
    auto sheet = clearSheet(ClearSelection(), std::nullopt);
    EXPECT_EQ(sheet->headline(), "Nothing ticked yet");
    EXPECT_EQ(sheet->diskLine(), "");
    EXPECT_EQ(sheet->clearButton()->text(), "Clear 0 Items");
    EXPECT_FALSE(sheet->clearButton()->isEnabled());
    EXPECT_EQ(sheet->tank()->tank().percent(), "\u2013");
    sheet->setDisk(DiskSpace{1000, 500});
    EXPECT_EQ(sheet->tank()->tank().percent(), "50%");
    EXPECT_EQ(sheet->diskLine(), "500 bytes free now, about 500 bytes after.");

    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_EQ(calls.cancelled, 1);
    EXPECT_TRUE(sheet->isVisible()) << "its owner closes it";
    sheet->cancelButton()->click();
    EXPECT_EQ(calls.cancelled, 2);
}

TEST_F(ReviewSheetsTest, TheDeleteReviewStartsCautiousRowsUntickedAndHandsBackTheTickedInOrder) {
    const DeleteReviewRequest request{QUuid::createUuid(), {recent, quietSmall, branch}};
    DeleteReviewView view(
        request, [this](const QList<WorkItem>& items) { calls.confirmed.append(items); },
        [this] { ++calls.cancelled; }, boardNow);
    view.show();
    EXPECT_EQ(view.windowModality(), Qt::WindowModal);
    EXPECT_EQ(view.title(), "Delete these 3 items?");
    EXPECT_EQ(view.chosen(), (QSet<QString>{quietSmall.id, branch.id}));
    EXPECT_EQ(view.cautions(recent.id).size(), 1);
    EXPECT_EQ(view.deleteButton()->text(), "Delete 2 Items");

    QTest::keyClick(&view, Qt::Key_Return);
    view.deleteButton()->setFocus();
    QTest::keyClick(view.deleteButton(), Qt::Key_Return);
    EXPECT_TRUE(calls.confirmed.isEmpty()) << "the delete button answers to no key";

    view.setChosen(branch.id, false);
    EXPECT_EQ(view.deleteButton()->text(), "Delete");
    view.setChosen(quietSmall.id, false);
    EXPECT_FALSE(view.deleteButton()->isEnabled());
    view.setChosen(branch.id, true);
    view.setChosen(recent.id, true);
    view.deleteButton()->click();
    ASSERT_EQ(calls.confirmed.size(), 1);
    EXPECT_EQ(calls.confirmed.first(), (QList<WorkItem>{recent, branch}));

    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(calls.cancelled, 1);
}

// Agents reuse a commit subject across thousands of branches: a screen reader tells each row's tick
// box apart by its branch and repository, as a work card reads, in both reviews, and names each
// review; names are the texts themselves, never markup ("&" stays "&").
TEST_F(ReviewSheetsTest, AScreenReaderTellsRowsOfOneSubjectApartAndNamesEachReview) {
    const auto feat = [](const QString& repository, const QString& branch) {
        WorkItem item = ItemBuilder()
                            .repository("/src/" + repository + "/.git", repository)
                            .branch(branch)
                            .merged()
                            .usedAt(daysAgo(9));
        item.subject = QStringLiteral("feat: a < b & c");
        return item;
    };
    const QList<WorkItem> items{feat("app", "agent/task-214"), feat("app", "agent/task-2134"),
                                feat("web", "agent/task-214")};
    const QStringList names{"feat: a < b & c, app \u00b7 agent/task-214",
                            "feat: a < b & c, app \u00b7 agent/task-2134",
                            "feat: a < b & c, web \u00b7 agent/task-214"};
    const auto nameOf = [](QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };

    ClearReviewSheet sheet(
        ClearReviewReading({QUuid::createUuid(), items, ClearSelection(WorkRows(items), boardNow), boardNow}),
        std::nullopt, {}, {});
    sheet.show();
    sheet.foldButton(ClearGroup::branches)->click();
    ASSERT_TRUE(settleLayouts());
    EXPECT_EQ(nameOf(&sheet), "Review and Clear");
    QStringList read;
    for (const WorkItem& item : items) {
        Checkbox* tick = sheet.itemCheckbox(item.id);
        ASSERT_TRUE(tick);
        read.append(nameOf(tick));
    }
    EXPECT_EQ(read, names);
    EXPECT_EQ(accessibleTextsWithMarkup(&sheet), QStringList());

    DeleteReviewView review(
        DeleteReviewRequest{QUuid::createUuid(), items}, [](const QList<WorkItem>&) {}, [] {}, boardNow);
    review.show();
    EXPECT_EQ(nameOf(&review), "Delete these 3 items?");
    read.clear();
    for (const WorkItem& item : items)
        read.append(nameOf(review.checkbox(item.id)));
    EXPECT_EQ(read, names);
    EXPECT_EQ(accessibleTextsWithMarkup(&review), QStringList());
}

TEST_F(ReviewSheetsTest, OneCautiousRowIsDeleteThisUntilTicked) {
    DeleteReviewView view(
        DeleteReviewRequest{QUuid::createUuid(), {recent}}, [](const QList<WorkItem>&) {}, [] {}, boardNow);
    EXPECT_EQ(view.title(), "Delete this?");
    EXPECT_EQ(view.deleteButton()->text(), "Delete");
    EXPECT_FALSE(view.deleteButton()->isEnabled());
    view.setChosen(recent.id, true);
    EXPECT_TRUE(view.deleteButton()->isEnabled());
}

} // namespace
} // namespace tallix

namespace tallix {
namespace {

using namespace test;

// Show in Files on a row whose folder nothing could open: that row says so, with the path to
// copy.
TEST_F(ReviewSheetsTest, ShowInFilesWhereNothingOpensTheFolderSaysSoInTheRow) {
    QStringList revealed;
    ClearReviewRequest request{QUuid::createUuid(),
                               {quietSmall, quietBig},
                               ClearSelection(WorkRows(QList<WorkItem>{quietSmall, quietBig}), boardNow),
                               boardNow};
    ClearReviewSheet sheet(ClearReviewReading(request), std::nullopt, {}, {},
                           [&](const QString& path, std::function<void()> couldNotOpen) {
                               revealed.append(path);
                               couldNotOpen();
                           });
    sheet.show();
    sheet.foldButton(ClearGroup::quiet)->click();
    ShowInFinderButton* small = nullptr;
    ShowInFinderButton* big = nullptr;
    for (ShowInFinderButton* button : sheet.findChildren<ShowInFinderButton*>()) {
        ASSERT_TRUE(button->target());
        (button->target()->path == "/w/small" ? small : big) = button;
    }
    ASSERT_TRUE(small && big);
    const auto noteOf = [](ShowInFinderButton* button) {
        return button->parentWidget()->findChild<FolderOpenNote*>();
    };
    ASSERT_TRUE(noteOf(small) && noteOf(big));
    EXPECT_TRUE(noteOf(small)->isHidden());

    small->click();
    EXPECT_EQ(revealed, QStringList{"/w/small"});
    const FolderOpenNote* note = noteOf(small);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Tallix couldn't open a file manager. The folder is /w/small.");
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_TRUE(note->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(noteOf(big)->isHidden()) << "only the row clicked";
}

// A row's note outlives its widget: the last rows of a long group, one answered at once and one
// whose answer comes after the view has scrolled away and the row has gone, say it again when
// they are made again. The first rows of the group, always made, never show it.
TEST_F(ReviewSheetsTest, ARowMadeAgainSaysWhatCouldNotOpenItsFolder) {
    QList<WorkItem> items;
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("agent-%1").arg(i, 3, 10, QChar(u'0'));
        items << ItemBuilder().branch(name).worktree("/w/" + name).merged().usedAt(daysAgo(9)).size(1000);
    }
    std::function<void()> lateAnswer;
    ClearReviewSheet sheet(
        ClearReviewReading({QUuid::createUuid(), items, ClearSelection(WorkRows(items), boardNow), boardNow}),
        std::nullopt, {}, {}, [&](const QString& path, std::function<void()> couldNotOpen) {
            if (path.endsWith(u"299"))
                couldNotOpen();
            else
                lateAnswer = std::move(couldNotOpen);
        });
    sheet.show();
    sheet.foldButton(ClearGroup::quiet)->click();
    ASSERT_TRUE(settleLayouts());
    const QStringList rows = sheet.listed(ClearGroup::quiet);
    ASSERT_EQ(rows.size(), 300);
    auto* scroll = sheet.findChild<QScrollArea*>();
    const auto scrollTo = [&](bool end) {
        for (int settled = 0; settled < 3; ++settled) {
            QScrollBar* bar = scroll->verticalScrollBar();
            bar->setValue(end ? bar->maximum() : 0);
            ASSERT_TRUE(settleLayouts());
        }
    };
    const auto rowOf = [&](const QString& id) -> QWidget* {
        Checkbox* tick = sheet.itemCheckbox(id);
        return tick ? tick->parentWidget() : nullptr;
    };
    const auto noteIn = [&](const QString& id) -> std::optional<QString> {
        const QWidget* row = rowOf(id);
        if (!row)
            return std::nullopt;
        const FolderOpenNote* note = row->findChild<FolderOpenNote*>();
        return note && !note->isHidden() ? note->text() : QString();
    };
    const QString answered = rows.at(299);
    const QString late = rows.at(298);

    ASSERT_NO_FATAL_FAILURE(scrollTo(true));
    for (const QString& id : {answered, late}) {
        ASSERT_TRUE(rowOf(id));
        rowOf(id)->findChild<ShowInFinderButton*>()->click();
    }
    ASSERT_TRUE(lateAnswer);
    EXPECT_EQ(noteIn(answered), "Tallix couldn't open a file manager. The folder is /w/agent-299.");
    EXPECT_EQ(noteIn(late), QString()) << "not answered yet";

    ASSERT_NO_FATAL_FAILURE(scrollTo(false));
    ASSERT_FALSE(rowOf(answered)) << "the row stayed made: nothing is shown made again";
    ASSERT_FALSE(rowOf(late));
    lateAnswer();
    EXPECT_EQ(noteIn(rows.first()), QString());

    ASSERT_NO_FATAL_FAILURE(scrollTo(true));
    EXPECT_EQ(noteIn(answered), "Tallix couldn't open a file manager. The folder is /w/agent-299.");
    EXPECT_EQ(noteIn(late), "Tallix couldn't open a file manager. The folder is /w/agent-298.");
    EXPECT_EQ(noteIn(rows.at(297)), QString()) << "only the rows clicked";
}

TEST_F(ReviewSheetsTest, TheSheetsDividersAreHairlinesInTheSeparatorColour) {
    ClearSelection ticks(WorkRows(QList<WorkItem>{quietSmall, branch, recent, quietBig}), boardNow);
    auto sheet = clearSheet(ticks, DiskSpace{10000000, 4000000});
    for (const QFrame* frame : sheet->findChildren<QFrame*>())
        EXPECT_NE(frame->frameShape(), QFrame::HLine) << "a line drawn by the style";
    const QList<SeparatorLine*> lines = sheet->findChildren<SeparatorLine*>();
    ASSERT_EQ(lines.size(), 2);
    const ColorScheme scheme =
        AppearanceSource::shared() ? AppearanceSource::shared()->colorScheme() : ColorScheme::light;
    for (SeparatorLine* line : lines) {
        EXPECT_EQ(line->height(), 1);
        QImage image(line->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        line->render(&image, {}, {}, QWidget::RenderFlags());
        const QColor drawn = image.pixelColor(line->width() / 2, 0);
        const QColor separator = SystemColors::separator(scheme);
        EXPECT_EQ(drawn.alpha(), separator.alpha());
        EXPECT_NEAR(drawn.red(), separator.red(), 1);
    }
}

} // namespace
} // namespace tallix
