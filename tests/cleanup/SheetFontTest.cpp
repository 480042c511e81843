// The clearing's sheets at the desktop's font size (the default, 12 and 14 points) in both
// schemes: every line of "Delete this?", of a clearing under way and of its result is drawn
// whole, a box holding rows or git's lines is as tall as they are up to its cap, then scrolls,
// and leaves no empty band under them; the clear review's lines are whole outside its list.
#include "core/branchesstore/BranchesStore.h"
#include "ui/cleanup/CleanupProgressView.h"
#include "ui/cleanup/ClearReviewSheet.h"
#include "ui/cleanup/DeleteReviewView.h"
#include "ui/drawing/PlainButton.h"

#include "branches/BoardFixtures.h"
#include "branchesstore/FakeScanner.h"
#include "support/DrawnLines.h"
#include "support/FocusMark.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace tallix {
namespace {

using namespace test;
using namespace std::chrono_literals;

struct SheetFont {
    double points; // 0: the desktop's default font, which the test program starts with
    ColorScheme scheme;
};

void PrintTo(const SheetFont& font, std::ostream* os) {
    *os << font.points << " points, " << (font.scheme == ColorScheme::dark ? "dark" : "light");
}

std::string sheetFontName(const ::testing::TestParamInfo<SheetFont>& info) {
    const std::string size =
        info.param.points > 0 ? std::to_string(int(info.param.points)) + "Points" : "DefaultFont";
    return size + (info.param.scheme == ColorScheme::dark ? "Dark" : "Light");
}

std::string sheetLines(const QList<DrawnLine>& lines) {
    std::ostringstream out;
    for (const DrawnLine& line : lines) {
        PrintTo(line, &out);
        out << '\n';
    }
    return out.str();
}

// The lines drawn inside the box, in the box's frame.
QList<DrawnLine> sheetLinesIn(QWidget* window, const QList<DrawnLine>& lines, const QWidget* box) {
    const QRectF area(box->mapTo(window, QPoint(0, 0)), box->size());
    QList<DrawnLine> inside;
    for (DrawnLine line : lines)
        if (area.contains(line.line.center())) {
            line.line.translate(-area.topLeft());
            line.shown.translate(-area.topLeft());
            inside.append(line);
        }
    return inside;
}

class SheetFontTest : public ::testing::TestWithParam<SheetFont> {
  protected:
    QTemporaryDir dir;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(boardNow);
    std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>(clock);
    std::unique_ptr<BranchesStore> store;

    void SetUp() override {
        m_scheme.hold(GetParam().scheme);
        if (GetParam().points > 0) {
            QFont font = m_font;
            font.setPointSizeF(GetParam().points);
            QApplication::setFont(font);
        }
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
        QApplication::setFont(m_font);
        m_scheme.release();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }
    static WorkItem sheetRow(const QString& name) {
        return ItemBuilder().branch(name).worktree("/w/" + name).merged().usedAt(daysAgo(9)).size(1500000);
    }
    // The clear review of items, shown, every group unfolded when asked.
    static std::unique_ptr<ClearReviewSheet> shownReview(const QList<WorkItem>& items, bool unfolded) {
        ClearReviewRequest request{QUuid::createUuid(), items, ClearSelection(WorkRows(items), boardNow),
                                   boardNow};
        auto sheet = std::make_unique<ClearReviewSheet>(
            ClearReviewReading(request), DiskSpace{10000000, 4000000}, [](const QList<WorkItem>&) {}, [] {});
        sheet->show();
        if (unfolded)
            for (ClearGroup group : allClearGroups)
                if (PlainButton* fold = sheet->foldButton(group))
                    fold->click();
        settle();
        return sheet;
    }
    // Every line drawn whole; returns them.
    static QList<DrawnLine> expectWhole(QWidget* window) {
        const QList<DrawnLine> lines = drawnLines(window);
        EXPECT_FALSE(lines.isEmpty());
        QList<DrawnLine> cut;
        for (const DrawnLine& line : lines)
            if (!line.whole())
                cut.append(line);
        EXPECT_TRUE(cut.isEmpty()) << "cut:\n" << sheetLines(cut) << "all lines:\n" << sheetLines(lines);
        return lines;
    }
    // The box shows its content whole, without scrolling, and ends where its last line does.
    static void expectFitted(QWidget* window, const QList<DrawnLine>& lines, QScrollArea* box) {
        EXPECT_EQ(box->verticalScrollBar()->maximum(), 0)
            << "the box scrolls; it is " << box->height() << " high";
        const QList<DrawnLine> inside = sheetLinesIn(window, lines, box);
        ASSERT_FALSE(inside.isEmpty());
        double bottom = 0;
        for (const DrawnLine& line : inside)
            bottom = std::max(bottom, line.line.bottom());
        EXPECT_LE(box->height() - bottom, 4) << "an empty band under the box's last line\n"
                                             << sheetLines(inside);
    }

    // A clearing of rows of which the first ones fail, run to its result; a result shown
    // before is dropped first, as Done does.
    void clearWithFailures(int failures) {
        store->clearResultMessage();
        scanner->outcomes.clear();
        ++m_runs;
        QList<WorkItem> rows;
        for (int i = 0; i < std::max(failures, 1); ++i) {
            const WorkItem item =
                sheetRow(QStringLiteral("agent/rework-the-settings-page-%1-%2").arg(m_runs).arg(i));
            rows.append(item);
            if (i < failures)
                scanner->outcomes.insert(
                    item.id, DeletionOutcome::failed(item.displayName(),
                                                     QStringLiteral("Git couldn't delete the branch: error: "
                                                                    "cannot lock ref 'refs/heads/%1': "
                                                                    "unable to resolve reference")
                                                         .arg(item.displayName()),
                                                     std::nullopt));
        }
        store->startDelete(rows);
        for (int i = 0; i < 40 && store->isDeleting(); ++i)
            clock->advance(1s);
        EXPECT_FALSE(store->isDeleting());
        settle();
    }
    static QScrollArea* resultBox(CleanupProgressView& view) {
        return qobject_cast<QScrollArea*>(view.resultTextLabel()->parentWidget()->parentWidget());
    }

  private:
    QFont m_font = QApplication::font();
    StillScheme m_scheme;
    int m_runs = 0;
};

TEST_P(SheetFontTest, DeleteThisShowsEveryLineWholeAndItsRowWithoutABand) {
    WorkItem recent =
        ItemBuilder()
            .branch("agent/rework-the-settings-page-and-the-general-pane-for-larger-fonts")
            .title("Rework the settings page and the general pane so they read well at any "
                   "desktop font the user picks")
            .worktree("/home/user/src/tallix/.worktrees/rework-the-settings-page-for-larger-fonts")
            .pushed()
            .usedAt(daysAgo(1))
            .size(123456789);
    DeleteReviewView view(
        DeleteReviewRequest{QUuid::createUuid(), {recent}}, [](const QList<WorkItem>&) {}, [] {}, boardNow);
    view.show();
    settle();
    ASSERT_EQ(view.title(), "Delete this?");
    const QList<DrawnLine> lines = expectWhole(&view);
    auto* box = view.findChild<QScrollArea*>();
    ASSERT_TRUE(box);
    expectFitted(&view, lines, box);
}

TEST_P(SheetFontTest, DeleteTheseGrowsItsListToItsCapThenScrolls) {
    QList<WorkItem> items;
    for (int i = 0; i < 12; ++i)
        items.append(sheetRow(QStringLiteral("agent/row-%1").arg(i)));
    DeleteReviewView view(
        DeleteReviewRequest{QUuid::createUuid(), items}, [](const QList<WorkItem>&) {}, [] {}, boardNow);
    view.show();
    settle();
    auto* box = view.findChild<QScrollArea*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->height(), 280);
    EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
    // Outside the list, every line whole.
    for (const DrawnLine& line : drawnLines(&view))
        if (!QRectF(box->geometry()).intersects(line.line))
            EXPECT_TRUE(line.whole()) << ::testing::PrintToString(line);
}

TEST_P(SheetFontTest, TheResultsBoxHoldsItsLinesWholeUpToItsCap) {
    CleanupProgressView view(store.get(), [] {});
    view.show();
    QScrollArea* box = resultBox(view);
    // One sheet from result to result: the box follows each text, also back down from its cap.
    const struct {
        const char* name;
        int failures;
    } cases[] = {
        {"two failures", 2}, {"one line", 0}, {"one failure", 1}, {"twenty", 20}, {"one line after", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearWithFailures(c.failures);
        if (c.failures == 20) {
            // They fill the box to its cap, and it scrolls.
            EXPECT_EQ(box->height(), 200);
            EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
            continue;
        }
        const QList<DrawnLine> lines = expectWhole(&view);
        expectFitted(&view, lines, box);
    }

    // Git's lines in a larger font: the box grows with them.
    clearWithFailures(1);
    QFont larger = view.resultTextLabel()->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    view.resultTextLabel()->setFont(larger);
    settle();
    const QList<DrawnLine> lines = expectWhole(&view);
    expectFitted(&view, lines, box);
}

// The box's scroll bar shows only once its text is taller than its cap: beside a line or a
// few it would be two touching arrows without a groove. Past the cap it is whole and takes
// the user to the last line.
TEST_P(SheetFontTest, TheResultsBoxShowsAScrollBarOnlyOnceItScrolls) {
    CleanupProgressView view(store.get(), [] {});
    view.show();
    QScrollArea* box = resultBox(view);
    QScrollBar* bar = box->verticalScrollBar();
    const struct {
        const char* name;
        int failures;
        bool scrolls;
    } cases[] = {{"one line", 0, false},
                 {"a few lines", 2, false},
                 {"twenty failures", 20, true},
                 {"one line again", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearWithFailures(c.failures);
        const QList<DrawnLine> inside = sheetLinesIn(&view, drawnLines(&view), box);
        SCOPED_TRACE(sheetLines(inside));
        EXPECT_EQ(bar->isVisible(), c.scrolls);
        if (!c.scrolls) {
            EXPECT_LT(box->height(), 200);
            EXPECT_EQ(box->viewport()->width(), box->width()) << "room kept for a bar not shown";
            continue;
        }
        EXPECT_EQ(box->height(), 200);
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->height(), box->viewport()->height()) << "a groove the box's height";
        // Scrolled to its end, the last line of the text shows whole.
        bar->setValue(bar->maximum());
        settle();
        const QList<DrawnLine> end = sheetLinesIn(&view, drawnLines(&view), box);
        ASSERT_FALSE(end.isEmpty());
        const auto last =
            std::max_element(end.begin(), end.end(), [](const DrawnLine& a, const DrawnLine& b) {
                return a.line.bottom() < b.line.bottom();
            });
        EXPECT_TRUE(last->whole()) << ::testing::PrintToString(*last);
        EXPECT_TRUE(view.resultText().trimmed().endsWith(last->text.trimmed()))
            << last->text.toStdString() << " is not the text's last line";
    }
}

TEST_P(SheetFontTest, AClearingUnderWayShowsEveryLineWhole) {
    auto view = std::make_unique<CleanupProgressView>(store.get(), [] {});
    view->show();
    store->startDelete(
        {sheetRow(QStringLiteral("agent/rework-the-settings-page-and-the-general-pane-for-larger-"
                                 "fonts-so-they-read-well")),
         sheetRow(QStringLiteral("b"))});
    settle();
    ASSERT_TRUE(store->isDeleting());
    ASSERT_EQ(view->bodyLabel(), "Clearing reviewed items");
    expectWhole(view.get());
}

// Built the same way: a header of wrapped texts, a list that scrolls, a footer.
TEST_P(SheetFontTest, TheClearReviewShowsEveryLineWholeOutsideWhereItsListScrolls) {
    QList<WorkItem> items;
    for (int i = 0; i < 4; ++i)
        items.append(sheetRow(QStringLiteral("agent/row_with_a_long_name_%1").arg(i)));
    items.append(ItemBuilder().branch("plain").merged().usedAt(daysAgo(9)));
    items.append(ItemBuilder().branch("recent").worktree("/w/recent").merged().usedAt(daysAgo(1)).size(500));
    const std::unique_ptr<ClearReviewSheet> shown = shownReview(items, true);
    ClearReviewSheet& sheet = *shown;
    auto* box = sheet.findChild<QScrollArea*>();
    ASSERT_TRUE(box);
    const QRectF list(box->viewport()->mapTo(&sheet, QPoint(0, 0)), box->viewport()->size());
    QList<DrawnLine> cut;
    const QList<DrawnLine> lines = drawnLines(&sheet);
    for (const DrawnLine& line : lines) {
        // The list cuts a line at its top or bottom edge, where it scrolls.
        const bool atAnEdge = list.intersects(line.line) && !list.contains(line.line) &&
                              line.shown.left() <= line.line.left() + 0.5 &&
                              line.shown.right() >= line.line.right() - 0.5;
        if (!line.whole() && !atAnEdge)
            cut.append(line);
    }
    EXPECT_TRUE(cut.isEmpty()) << "cut:\n" << sheetLines(cut) << "all lines:\n" << sheetLines(lines);
}

// The review's list takes the sheet's room: a bar beside a list that fits would scroll nothing.
TEST_P(SheetFontTest, TheClearReviewsListShowsAScrollBarOnlyOnceItScrolls) {
    const struct {
        const char* name;
        int rows;
        bool unfolded;
        bool scrolls;
    } cases[] = {{"one row", 1, false, false}, {"thirty rows, unfolded", 30, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<WorkItem> items;
        for (int i = 0; i < c.rows; ++i)
            items.append(sheetRow(QStringLiteral("agent/row-%1").arg(i)));
        const std::unique_ptr<ClearReviewSheet> shown = shownReview(items, c.unfolded);
        ClearReviewSheet& sheet = *shown;
        auto* box = sheet.findChild<QScrollArea*>();
        ASSERT_TRUE(box);
        QScrollBar* bar = box->verticalScrollBar();
        EXPECT_EQ(bar->isVisible(), c.scrolls);
        EXPECT_EQ(bar->maximum() > 0, c.scrolls);
        if (!c.scrolls)
            EXPECT_EQ(box->viewport()->width(), box->width()) << "room kept for a bar not shown";
    }
}

INSTANTIATE_TEST_SUITE_P(DefaultTwelveAndFourteenPoints, SheetFontTest,
                         ::testing::Values(SheetFont{0, ColorScheme::light},
                                           SheetFont{12, ColorScheme::light},
                                           SheetFont{14, ColorScheme::light}, SheetFont{0, ColorScheme::dark},
                                           SheetFont{12, ColorScheme::dark},
                                           SheetFont{14, ColorScheme::dark}),
                         sheetFontName);

} // namespace
} // namespace tallix
