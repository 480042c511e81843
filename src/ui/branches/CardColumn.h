#pragma once
// A column of cards kept by key: each update names the keys in their order, and a card
// whose key stays keeps its widget (its copy feedback, focus and place), updated in place;
// the cards of keys gone are dropped. A column of thousands makes cards only for its first few
// and what its scroll area shows (and as much again above and below), plus those that hold
// something: open or folding, or holding the keyboard focus. The others are room of the height
// last seen (or of a card seen there). Cards are placed by the column itself, so a
// card made, dropped or grown lays out nothing else. The made cards stand among the column's
// children in their keys' order, whenever each was made: assistive tools read them in that order.
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <set>
#include <vector>

namespace tallix {

class CardColumn : public QWidget {
    Q_OBJECT
  public:
    explicit CardColumn(QWidget* parent = nullptr);
    ~CardColumn() override;

    const QStringList& keys() const { return m_keys; }
    // The card of key while it is made; null while it is out of view (or the key is not there).
    QWidget* card(const QString& key) const { return m_cards.value(key); }
    template <class Card> Card* card(const QString& key) const {
        return qobject_cast<Card*>(m_cards.value(key));
    }
    // The cards made now, in the keys' order.
    QList<QWidget*> madeCards() const;
    // The row of a made card; -1 for none of this column's.
    qsizetype rowOf(const QWidget* card) const;
    // The card of row i, made and placed now if it was not (the keyboard going to it): kept
    // while it holds the focus, dropped as any other once out of view.
    QWidget* reveal(qsizetype i);
    // Set on what the page holds in place while the user reads it, and on its scroll area
    // meanwhile: a card held stays made wherever the change puts it (the hold scrolls it back
    // into view), and a column whose rooms turn out taller or shorter above the view leaves the
    // scrolling to the hold.
    static constexpr const char* heldProperty = "tallixReadingHeld";

    // make(i) builds the card of keys[i]; update(card, i) brings a made one up to date. Both are
    // kept until the next reconcile and called again as cards come into view, so they read what
    // they need by value, never from the caller's locals. A made card of another type than Card
    // is made again. The cards of open keys are made wherever they stand. As a layout does, the
    // column places its cards at its next layout request, not at once.
    template <class Card>
    void reconcile(QStringList keys, std::function<Card*(qsizetype)> make,
                   std::function<void(Card*, qsizetype)> update, const QSet<QString>& open = {}) {
        reconcileCards(std::move(keys), madeAs<Card>(std::move(make)), updatedAs<Card>(std::move(update)),
                       open);
    }

    // As reconcile, for keys that differ from the column's own only where keys went, at their
    // places before, and came, at their places now (each ascending): only those keys are looked
    // at, besides the made cards. A key that goes and comes again keeps its card. False, with
    // nothing changed, when the places do not fit the column's keys.
    template <class Card>
    bool patch(const std::vector<qsizetype>& gone, const QList<std::pair<qsizetype, QString>>& came,
               std::function<Card*(qsizetype)> make, std::function<void(Card*, qsizetype)> update,
               const QSet<QString>& open = {}) {
        return patchCards(gone, came, madeAs<Card>(std::move(make)), updatedAs<Card>(std::move(update)),
                          open);
    }

    // Brings the made cards up to date again with the last update function given.
    void updateMade();

    void clear();

    // How many cards every column made since the process began, how many keys reconciles
    // and patches looked at, and how many rows placing looked at.
    static quint64 cardsMade();
    static quint64 keysReconciled();
    static quint64 rowsPlaced();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Row {
        QWidget* card = nullptr;
        // At m_width when measured; -1 while never seen at this width.
        int height = -1;
        bool open = false;
    };

    // The rooms of the rows as running sums, so a row's place, the row at a place and the total
    // cost a step per power of two of the rows, not a walk: each row seen counts its height, the
    // others the typical room, which may change without a walk too.
    class Rooms {
      public:
        // From the rows' heights seen.
        void reset(const std::vector<Row>& rows);
        void seen(qsizetype i, int height);
        void unseen(qsizetype i, int height);
        // The rooms of the rows before row i.
        qint64 before(qsizetype i, int typical) const;
        qint64 total(int typical) const { return before(m_rows, typical); }
        // The first row whose room ends at y or below it; the rows' count when none does.
        qsizetype reaching(qint64 y, int typical) const;

      private:
        void add(qsizetype i, qint64 height, int count);
        qsizetype m_rows = 0;
        // Trees of partial sums, by one-based index: seen rows' heights, and their count.
        std::vector<qint64> m_heights;
        std::vector<int> m_seen;
    };

    template <class Card>
    static std::function<QWidget*(qsizetype)> madeAs(std::function<Card*(qsizetype)> make) {
        return [make = std::move(make)](qsizetype i) -> QWidget* { return make(i); };
    }
    // A made card of another type is not updated: it is made again.
    template <class Card>
    static std::function<bool(QWidget*, qsizetype)> updatedAs(std::function<void(Card*, qsizetype)> update) {
        return [update = std::move(update)](QWidget* widget, qsizetype i) {
            Card* card = qobject_cast<Card*>(widget);
            if (card)
                update(card, i);
            return card != nullptr;
        };
    }
    void reconcileCards(QStringList keys, std::function<QWidget*(qsizetype)> make,
                        std::function<bool(QWidget*, qsizetype)> update, const QSet<QString>& open);
    bool patchCards(const std::vector<qsizetype>& gone, const QList<std::pair<qsizetype, QString>>& came,
                    std::function<QWidget*(qsizetype)> make, std::function<bool(QWidget*, qsizetype)> update,
                    const QSet<QString>& open);
    // Brings the made cards up to date and makes what came into view.
    void settle();
    // Makes what is in view and, arranging, drops what left it and places the made cards.
    void place(bool arrange);
    void requestPlace();
    void watchAncestors();
    // The part of the column's width, at any height, that its ancestors leave in view, in its own
    // coordinates; empty when none.
    QRect inView() const;
    // Scrolls the scroll area the column stands in, if any.
    void scrollBy(int pixels);
    void make(qsizetype i);
    // The made cards' places among the column's children put in their rows' order again, once
    // keys moved (cards kept may have moved among each other).
    void restack();
    // forget: the card is no longer what the key shows, so its room is not seen either; else it
    // keeps the height last seen.
    void drop(qsizetype i, bool forget);
    // The card of a row that leaves the column with its key.
    void discard(Row& row, const QString& key);
    void setHeight(qsizetype i, int height);
    // The rooms, made and open rows again from the rows, once keys came or went.
    void reindex();
    // Open, folding, held where the user reads, or holding the focus (also while its window is
    // inactive): kept while out of view.
    static bool holds(const QWidget* card);
    static int measure(const QWidget* card, int width);
    int estimate(const Row& row) const;
    void invalidateHint();

    QStringList m_keys;
    std::vector<Row> m_rows;
    // Where each key stands; kept only while no patch has moved the keys since.
    QHash<QString, qsizetype> m_index;
    bool m_indexed = true;
    // The open keys the column was last given.
    QSet<QString> m_open;
    QHash<QString, QWidget*> m_cards;
    std::function<QWidget*(qsizetype)> m_make;
    std::function<bool(QWidget*, qsizetype)> m_update;
    // The rows whose cards are made, and those open.
    std::set<qsizetype> m_made;
    std::vector<qsizetype> m_openRows;
    Rooms m_rooms;
    int m_width = -1;
    // The height of the first folded card measured at this width: the room of a card never seen.
    int m_typical = 0;
    int m_total = 0;
    mutable int m_hintWidth = -1;
    mutable int m_hintHeight = 0;
    bool m_placing = false;
    // The row reveal() asks place() to make, else -1.
    qsizetype m_revealing = -1;
    QList<QPointer<QWidget>> m_ancestors;
};

} // namespace tallix
