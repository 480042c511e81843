// Placing a column of tens of thousands of keys looks at the rows it shows (and those it always
// makes or holds), not at every row: at each layout request, a scroll, a card above the view
// growing, a width change, a reveal. The cards it places still stand one under the other at
// the rooms of the rows above them, and assistive tools read them in the rows' order.
#include "ui/branches/CardColumn.h"
#include "support/SettledLayouts.h"

#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace tallix;
using namespace tallix::test;

namespace {

constexpr int unit = 20;

// A card twice as tall when narrow, every third one taller again, and able to grow.
class Room : public QWidget {
  public:
    explicit Room(qsizetype row) : m_row(row) {}
    void grow(int by) {
        m_grown += by;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        return (width < 300 ? 2 : 1) * (m_row % 3 == 0 ? 2 * unit : unit) + m_grown;
    }
    QSize sizeHint() const override { return QSize(100, heightForWidth(width())); }

  private:
    qsizetype m_row;
    int m_grown = 0;
};

// The column alone in a scroll area whose view holds about ten cards.
struct Scrolled {
    explicit Scrolled(qsizetype count) : column(new CardColumn) {
        QStringList keys;
        keys.reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            keys.append(QString::number(i));
        column->reconcile<QWidget>(keys, [](qsizetype i) { return new Room(i); }, [](QWidget*, qsizetype) {});
        area.setWidgetResizable(true);
        area.setWidget(column);
        area.resize(400, 10 * unit * 4 / 3);
        area.show();
    }
    // The rows placing looked at while the step's layouts settled.
    quint64 placing(const std::function<void()>& step) {
        const quint64 before = CardColumn::rowsPlaced();
        step();
        EXPECT_TRUE(settleLayouts());
        return CardColumn::rowsPlaced() - before;
    }
    Room* card(qsizetype row) const { return static_cast<Room*>(column->card(QString::number(row))); }
    // The first row whose card covers the view's top.
    qsizetype topRow() const {
        const int top = area.verticalScrollBar()->value();
        for (QWidget* card : column->madeCards())
            if (card->geometry().top() <= top && card->geometry().bottom() >= top)
                return column->rowOf(card);
        return -1;
    }

    QScrollArea area;
    CardColumn* column;
};

// The made cards of adjacent rows abut, and the column is as tall as its rows' rooms reach.
void expectPlacedInOrder(const CardColumn& column) {
    const QList<QWidget*> made = column.madeCards();
    for (qsizetype i = 1; i < made.size(); ++i)
        if (column.rowOf(made.at(i)) == column.rowOf(made.at(i - 1)) + 1)
            EXPECT_EQ(made.at(i)->y(), made.at(i - 1)->geometry().bottom() + 1)
                << "row " << column.rowOf(made.at(i));
    ASSERT_FALSE(made.isEmpty());
    EXPECT_GE(column.height(), made.last()->geometry().bottom() + 1);
}

TEST(CardColumnPlacing, LooksAtTheRowsInViewNotAtEveryRow) {
    constexpr qsizetype count = 50000;
    Scrolled scrolled(count);
    CardColumn& column = *scrolled.column;
    QScrollBar* bar = scrolled.area.verticalScrollBar();
    ASSERT_TRUE(settleLayouts());
    // A step here looks at a few hundred rows in all; walking every row, tens of thousands.
    constexpr quint64 bound = 500;

    EXPECT_LE(
        scrolled.placing([&] { QCoreApplication::postEvent(&column, new QEvent(QEvent::LayoutRequest)); }),
        bound);
    ASSERT_NO_FATAL_FAILURE(expectPlacedInOrder(column));

    // Far down, then a step back up: the cards in view are made, where the rooms above put them.
    for (const int value : {bar->maximum() * 4 / 5, bar->maximum() * 4 / 5 - 3 * unit, bar->maximum()}) {
        SCOPED_TRACE(value);
        EXPECT_LE(scrolled.placing([&] { bar->setValue(value); }), bound);
        ASSERT_NO_FATAL_FAILURE(expectPlacedInOrder(column));
        EXPECT_GE(scrolled.topRow(), 0) << "a card covers the view's top";
        EXPECT_LT(column.madeCards().size(), 100);
    }
    EXPECT_TRUE(scrolled.card(count - 1)) << "the last row at the foot";

    // A card far above the view grows: the cards below it move down by as much.
    bar->setValue(bar->maximum() / 2);
    ASSERT_TRUE(settleLayouts());
    ASSERT_GT(scrolled.topRow(), 1000);
    const int nextAt = scrolled.card(5)->y();
    EXPECT_LE(scrolled.placing([&] { scrolled.card(4)->grow(unit); }), bound);
    EXPECT_EQ(scrolled.card(5)->y(), nextAt + unit);
    ASSERT_NO_FATAL_FAILURE(expectPlacedInOrder(column));
    EXPECT_GE(scrolled.topRow(), 0);

    // Narrower: every height seen is forgotten, and the rows not seen stand in the room of the
    // first seen at the new width.
    EXPECT_LE(scrolled.placing([&] { scrolled.area.resize(250, scrolled.area.height()); }), bound);
    ASSERT_NO_FATAL_FAILURE(expectPlacedInOrder(column));
    EXPECT_EQ(scrolled.card(0)->height(), 4 * unit);

    // The keyboard reaching a row far from the view: made and placed at once.
    bar->setValue(0);
    ASSERT_TRUE(settleLayouts());
    const quint64 before = CardColumn::rowsPlaced();
    QWidget* last = column.reveal(count - 2);
    EXPECT_LE(CardColumn::rowsPlaced() - before, bound);
    ASSERT_TRUE(last);
    EXPECT_EQ(column.rowOf(last), count - 2);
    // Below it only the last row, not seen at this width: the typical room.
    EXPECT_EQ(last->geometry().bottom() + 1 + 4 * unit, column.heightForWidth(column.width()));
}

// The rows of the column's children as assistive tools list them, and of its made cards.
QList<qsizetype> accessibleRows(CardColumn& column) {
    QList<qsizetype> rows;
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&column);
    for (int k = 0; read && k < read->childCount(); ++k)
        rows.append(column.rowOf(qobject_cast<QWidget*>(read->child(k)->object())));
    return rows;
}
QList<qsizetype> madeRows(const CardColumn& column) {
    QList<qsizetype> rows;
    for (QWidget* card : column.madeCards())
        rows.append(column.rowOf(card));
    return rows;
}

// Cards made as the view scrolls up, above those made before, and cards kept as their keys change
// places (a reconcile, a patch), are read in the rows' order, not in the order they were made.
TEST(CardColumnPlacing, AssistiveToolsReadTheCardsInTheirRowsOrder) {
    constexpr qsizetype count = 2000;
    Scrolled scrolled(count);
    CardColumn& column = *scrolled.column;
    QScrollBar* bar = scrolled.area.verticalScrollBar();
    ASSERT_TRUE(settleLayouts());
    const auto expectInOrder = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(settleLayouts());
        const QList<qsizetype> made = madeRows(column);
        ASSERT_GT(made.size(), 32);
        EXPECT_TRUE(std::is_sorted(made.begin(), made.end()));
        EXPECT_EQ(accessibleRows(column), made);
    };
    bar->setValue(bar->maximum() / 2);
    ASSERT_NO_FATAL_FAILURE(expectInOrder("far down"));
    bar->setValue(bar->maximum() / 2 - 30 * unit);
    ASSERT_NO_FATAL_FAILURE(expectInOrder("a few views back up"));

    // The keys of the cards around the view in the other order: each keeps its widget.
    const QList<qsizetype> around = madeRows(column).mid(32);
    ASSERT_GT(around.size(), 10);
    QStringList keys = column.keys();
    std::reverse(keys.begin() + around.first(), keys.begin() + around.last() + 1);
    QHash<QString, QWidget*> before;
    for (const qsizetype row : around)
        before.insert(column.keys().at(row), column.card(column.keys().at(row)));
    column.reconcile<QWidget>(
        keys, [keys](qsizetype i) { return new Room(keys.at(i).toInt()); }, [](QWidget*, qsizetype) {});
    ASSERT_NO_FATAL_FAILURE(expectInOrder("reversed around the view"));
    // Those still around the view (its edges may have moved a row or two).
    qsizetype kept = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        kept += column.card(it.key()) == it.value() ? 1 : 0;
    EXPECT_GE(kept, around.size() / 2);

    // A key in view goes and comes again further down, keeping its card.
    const QList<qsizetype> made = madeRows(column);
    const qsizetype from = made.at(made.size() - 20);
    const qsizetype to = made.at(made.size() - 5);
    const QString moving = column.keys().at(from);
    QWidget* card = column.card(moving);
    ASSERT_TRUE(card);
    ASSERT_TRUE(column.patch<QWidget>(
        {from}, {{to, moving}}, [](qsizetype i) { return new Room(i); }, [](QWidget*, qsizetype) {}));
    EXPECT_EQ(column.card(moving), card);
    ASSERT_NO_FATAL_FAILURE(expectInOrder("one moved"));
}

} // namespace

namespace {

// A column filled from empty with nothing open indexes none of its keys then; a later reconcile
// that opens a key far out of view, or moves the keys, still finds each one: the open card is made
// where it stands, and the cards made keep their keys.
TEST(CardColumnPlacing, AColumnFilledFromEmptyFindsItsKeysLater) {
    Scrolled scrolled(5000);
    ASSERT_TRUE(settleLayouts());
    const QPointer<QWidget> first = scrolled.column->card(QStringLiteral("0"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(scrolled.column->card(QStringLiteral("4000")), nullptr);

    QStringList keys = scrolled.column->keys();
    scrolled.column->reconcile<QWidget>(
        keys, [](qsizetype i) { return new Room(i); }, [](QWidget*, qsizetype) {}, {QStringLiteral("4000")});
    ASSERT_TRUE(settleLayouts());
    EXPECT_NE(scrolled.column->card(QStringLiteral("4000")), nullptr) << "open, made out of view";
    EXPECT_EQ(scrolled.column->card(QStringLiteral("0")), first);

    keys.move(keys.size() - 1, 0);
    scrolled.column->reconcile<QWidget>(
        keys, [](qsizetype i) { return new Room(i); }, [](QWidget*, qsizetype) {});
    ASSERT_TRUE(settleLayouts());
    EXPECT_EQ(scrolled.column->card(QStringLiteral("0")), first) << "a kept key keeps its card";
    EXPECT_EQ(scrolled.column->rowOf(first), 1);
}

} // namespace
