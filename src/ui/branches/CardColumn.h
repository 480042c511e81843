#pragma once
// A column of cards kept by key: each update names the keys in their order, and a card
// whose key stays keeps its widget (its copy feedback, focus and place), updated in place;
// new keys get new cards and the cards of keys gone are dropped. The layout is touched only
// when the order or the set of keys changed.
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace tallix {

class CardColumn : public QWidget {
    Q_OBJECT
  public:
    explicit CardColumn(QWidget* parent = nullptr) : QWidget(parent) {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
    }

    const QStringList& keys() const { return m_keys; }
    QWidget* card(const QString& key) const { return m_cards.value(key); }
    template <class Card> Card* card(const QString& key) const {
        return qobject_cast<Card*>(m_cards.value(key));
    }

    // make(i) builds the card of keys[i]; update(card, i) brings an existing one up to date.
    template <class Card>
    void reconcile(const QStringList& keys, const std::function<Card*(qsizetype)>& make,
                   const std::function<void(Card*, qsizetype)>& update) {
        QHash<QString, QWidget*> kept;
        kept.reserve(keys.size());
        bool changed = keys != m_keys;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QString& key = keys.at(i);
            Card* card = qobject_cast<Card*>(m_cards.take(key));
            if (card) {
                update(card, i);
            } else {
                card = make(i);
                changed = true;
            }
            kept.insert(key, card);
        }
        // What is left belongs to keys that went.
        for (QWidget* gone : std::as_const(m_cards))
            delete gone;
        m_cards = std::move(kept);
        if (changed)
            arrange(keys);
        m_keys = keys;
    }

    void clear() {
        qDeleteAll(m_cards);
        m_cards.clear();
        m_keys.clear();
    }

  private:
    // Puts the layout in the order of keys, moving only the cards that are out of place: a
    // row that moved, came or went shifts one entry, not the whole column.
    void arrange(const QStringList& keys) {
        QList<QWidget*> placed;
        placed.reserve(m_layout->count());
        for (int i = 0; i < m_layout->count(); ++i)
            placed.append(m_layout->itemAt(i)->widget());
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QWidget* card = m_cards.value(keys.at(i));
            if (i < placed.size() && placed.at(i) == card)
                continue;
            const qsizetype from = placed.indexOf(card, i);
            if (from >= 0) {
                placed.removeAt(from);
                delete m_layout->takeAt(int(from));
            }
            placed.insert(i, card);
            m_layout->insertWidget(int(i), card);
        }
        // What is left after the keys was deleted with its card; its layout items went with it.
        while (m_layout->count() > keys.size())
            delete m_layout->takeAt(m_layout->count() - 1);
    }

    QVBoxLayout* m_layout;
    QStringList m_keys;
    QHash<QString, QWidget*> m_cards;
};

} // namespace tallix
