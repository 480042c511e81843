#include "ui/branches/CardColumn.h"
#include "ui/branches/CardSurface.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <bit>

namespace tallix {

namespace {

// A column's first cards are made whether in view or not: the page scrolled to a lane finds
// them ready, and a column of a few dozen has all its cards.
constexpr qsizetype madeAhead = 32;

quint64 cardsMadeSoFar = 0;
quint64 keysSoFar = 0;
quint64 rowsSoFar = 0;

} // namespace

CardColumn::CardColumn(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    watchAncestors();
}

CardColumn::~CardColumn() {
    for (const QPointer<QWidget>& ancestor : std::as_const(m_ancestors))
        if (ancestor)
            ancestor->removeEventFilter(this);
}

QList<QWidget*> CardColumn::madeCards() const {
    QList<QWidget*> made;
    made.reserve(qsizetype(m_made.size()));
    for (const qsizetype i : m_made)
        made.append(m_rows[size_t(i)].card);
    return made;
}

qsizetype CardColumn::rowOf(const QWidget* card) const {
    for (const qsizetype i : m_made)
        if (m_rows[size_t(i)].card == card)
            return i;
    return -1;
}

QWidget* CardColumn::reveal(qsizetype i) {
    if (i < 0 || i >= m_keys.size())
        return nullptr;
    if (!m_rows[size_t(i)].card) {
        const QScopedValueRollback<qsizetype> revealing(m_revealing, i);
        place(true);
    }
    return m_rows[size_t(i)].card;
}

void CardColumn::reconcileCards(QStringList keys, std::function<QWidget*(qsizetype)> make,
                                std::function<bool(QWidget*, qsizetype)> update, const QSet<QString>& open) {
    m_make = std::move(make);
    m_update = std::move(update);
    keysSoFar += quint64(keys.size());
    const bool moved = keys != m_keys || !m_indexed;
    if (moved) {
        // An empty column filled with nothing open has no row to carry over and no key to find:
        // its keys are indexed at the next reconcile that needs them, not for each of thousands now.
        const bool index = !m_keys.isEmpty() || !open.isEmpty();
        QHash<QString, qsizetype> at;
        if (index) {
            at.reserve(keys.size());
            for (qsizetype i = 0; i < keys.size(); ++i)
                at.insert(keys.at(i), i);
        }
        std::vector<Row> rows(size_t(keys.size()));
        for (qsizetype i = 0; i < m_keys.size(); ++i) {
            Row& old = m_rows[size_t(i)];
            const auto found = at.constFind(m_keys.at(i));
            if (found != at.constEnd())
                rows[size_t(*found)] = old;
            else
                discard(old, m_keys.at(i));
        }
        m_rows = std::move(rows);
        m_keys = std::move(keys);
        m_index = std::move(at);
        m_indexed = index;
    }
    for (Row& row : m_rows)
        row.open = false;
    for (const QString& key : open) {
        const auto found = m_index.constFind(key);
        if (found != m_index.constEnd())
            m_rows[size_t(*found)].open = true;
    }
    m_open = open;
    reindex();
    if (moved)
        restack();
    settle();
}

bool CardColumn::patchCards(const std::vector<qsizetype>& gone,
                            const QList<std::pair<qsizetype, QString>>& came,
                            std::function<QWidget*(qsizetype)> make,
                            std::function<bool(QWidget*, qsizetype)> update, const QSet<QString>& open) {
    const qsizetype size = m_keys.size() - qsizetype(gone.size()) + came.size();
    const bool fits =
        std::adjacent_find(gone.begin(), gone.end(), std::greater_equal<>()) == gone.end() &&
        (gone.empty() || (gone.front() >= 0 && gone.back() < m_keys.size())) &&
        std::adjacent_find(came.begin(), came.end(),
                           [](const auto& a, const auto& b) { return a.first >= b.first; }) == came.end() &&
        (came.isEmpty() || (came.front().first >= 0 && came.back().first < size));
    if (!fits)
        return false;
    m_make = std::move(make);
    m_update = std::move(update);
    keysSoFar += quint64(gone.size()) + quint64(came.size());
    const bool moved = !gone.empty() || !came.isEmpty();
    const bool unfolded = open != m_open;
    if (moved) {
        // A key that goes and comes again (its row moved, or changed) keeps its card and room.
        QHash<QString, Row> leaving;
        for (const qsizetype i : gone)
            leaving.insert(m_keys.at(i), m_rows[size_t(i)]);
        QStringList keys;
        keys.reserve(size);
        std::vector<Row> rows;
        rows.reserve(size_t(size));
        std::size_t nextGone = 0;
        qsizetype nextCame = 0;
        for (qsizetype i = 0; i <= m_keys.size(); ++i) {
            for (; nextCame < came.size() && came.at(nextCame).first == keys.size(); ++nextCame) {
                const QString& key = came.at(nextCame).second;
                Row row = leaving.take(key);
                row.open = open.contains(key);
                rows.push_back(row);
                keys.append(key);
            }
            if (i == m_keys.size())
                break;
            if (nextGone < gone.size() && gone[nextGone] == i) {
                ++nextGone;
                continue;
            }
            // Moved, not copied: the column's own list, whose texts are shared with the rows.
            keys.append(std::move(m_keys[i]));
            rows.push_back(m_rows[size_t(i)]);
        }
        for (auto it = leaving.begin(); it != leaving.end(); ++it)
            discard(*it, it.key());
        m_keys = std::move(keys);
        m_rows = std::move(rows);
        m_indexed = false;
        m_index.clear();
    }
    if (unfolded) {
        // Unfolded or folded since: rare, a user's act.
        for (qsizetype i = 0; i < m_keys.size(); ++i)
            m_rows[size_t(i)].open = open.contains(m_keys.at(i));
        m_open = open;
    }
    if (moved || unfolded)
        reindex();
    if (moved)
        restack();
    settle();
    return true;
}

void CardColumn::settle() {
    // Copied: a card of another type is dropped on the way.
    const std::vector<qsizetype> made(m_made.begin(), m_made.end());
    for (const qsizetype i : made)
        if (!m_update(m_rows[size_t(i)].card, i))
            drop(i, true);
    invalidateHint();
    // What comes into view is made now, so a caller finds its card; it moves into place with
    // the others at the layout request.
    place(false);
    requestPlace();
}

void CardColumn::updateMade() {
    if (!m_update)
        return;
    const std::vector<qsizetype> made(m_made.begin(), m_made.end());
    for (const qsizetype i : made)
        if (QWidget* card = m_rows[size_t(i)].card)
            m_update(card, i);
}

void CardColumn::clear() {
    for (const qsizetype i : m_made)
        discard(m_rows[size_t(i)], m_keys.at(i));
    m_keys.clear();
    m_rows.clear();
    reindex();
    m_index.clear();
    m_indexed = true;
    m_open.clear();
    m_make = nullptr;
    m_update = nullptr;
    m_total = 0;
    invalidateHint();
    updateGeometry();
}

void CardColumn::place(bool arrange) {
    if (m_placing)
        return;
    const QScopedValueRollback<bool> placing(m_placing, true);
    const int width = this->width();
    if (width != m_width && (arrange || m_width < 0)) {
        // Heights seen at another width are no room at this one.
        m_width = width;
        for (Row& row : m_rows)
            row.height = -1;
        m_rooms.reset(m_rows);
        m_typical = 0;
    }
    // Hidden, nothing is in view; shown, what is and as much again above and below.
    const bool shown = isVisible();
    const QRect view = shown ? inView() : QRect();
    const int top = view.top() - view.height();
    const int bottom = view.bottom() + 1 + view.height();
    // The first card placed that reaches into the view: a room above it found taller or shorter
    // than the one it stood in scrolls the page along, so what the view shows stays still.
    qsizetype anchor = -1;
    if (arrange && !view.isEmpty())
        for (const qsizetype i : m_made)
            if (const QWidget* card = m_rows[size_t(i)].card;
                !card->isHidden() && card->geometry().bottom() >= view.top()) {
                anchor = i;
                break;
            }
    const qsizetype rows = m_keys.size();
    // The next row from i on that placing looks at: one made, open, always made or revealed, or
    // one whose room reaches into the view. The rows between keep their rooms and cards (none).
    const auto next = [&](qsizetype i) {
        qsizetype at = i < madeAhead ? i : rows;
        if (const auto made = m_made.lower_bound(i); made != m_made.end())
            at = std::min(at, *made);
        if (const auto open = std::lower_bound(m_openRows.begin(), m_openRows.end(), i);
            open != m_openRows.end())
            at = std::min(at, *open);
        if (m_revealing >= i)
            at = std::min(at, m_revealing);
        if (!view.isEmpty() && at > i) {
            const qsizetype reaching = std::max(i, m_rooms.reaching(top, m_typical));
            if (reaching < at && m_rooms.before(reaching, m_typical) < bottom)
                at = reaching;
        }
        return std::min(at, rows);
    };
    int corrected = 0;
    for (qsizetype i = next(0); i < rows; i = next(i + 1)) {
        ++rowsSoFar;
        Row& row = m_rows[size_t(i)];
        const int y = int(m_rooms.before(i, m_typical));
        int height = estimate(row);
        const bool wanted = row.open || i < madeAhead || i == m_revealing ||
                            (!view.isEmpty() && y < bottom && y + std::max(height, 1) > top);
        if (arrange && !wanted && row.card && !holds(row.card))
            drop(i, false);
        else if (wanted && !row.card)
            make(i);
        if (row.card) {
            const int room = height;
            const bool seen = row.height >= 0;
            height = measure(row.card, m_width);
            setHeight(i, height);
            if (!seen && i < anchor)
                corrected += height - room;
            // Kept for this width: a room that changed with every card measured would move
            // everything below the rooms of cards not seen yet.
            if (m_typical <= 0 && !holds(row.card))
                m_typical = std::max(height, 1);
            if (arrange) {
                const QRect frame(0, y, m_width, height);
                if (row.card->geometry() != frame)
                    row.card->setGeometry(frame);
                if (row.card->isHidden())
                    row.card->show();
            }
        }
    }
    if (const int total = int(m_rooms.total(m_typical)); total != m_total) {
        m_total = total;
        invalidateHint();
        updateGeometry();
    }
    if (corrected != 0)
        scrollBy(corrected);
}

void CardColumn::requestPlace() {
    // Posted as a layout's own request is: Qt sends one for many, and whoever settles the page's
    // layouts (the reading hold) settles this one with them.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void CardColumn::watchAncestors() {
    for (const QPointer<QWidget>& ancestor : std::as_const(m_ancestors))
        if (ancestor)
            ancestor->removeEventFilter(this);
    m_ancestors.clear();
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
        parent->installEventFilter(this);
        m_ancestors.append(parent);
        if (parent->isWindow())
            break;
    }
}

QRect CardColumn::inView() const {
    // Each ancestor clips what shows of the column: a scroll area's viewport, a fold part way open.
    QRect clip(0, -QWIDGETSIZE_MAX, std::max(width(), 1), 2 * QWIDGETSIZE_MAX);
    QPoint offset;
    const QWidget* child = this;
    for (const QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
        offset += child->pos();
        clip = clip.intersected(parent->rect().translated(-offset));
        if (parent->isWindow())
            break;
        child = parent;
    }
    return clip;
}

void CardColumn::scrollBy(int pixels) {
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
            if (!area->property(heldProperty).toBool())
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + pixels);
            return;
        }
}

quint64 CardColumn::cardsMade() {
    return cardsMadeSoFar;
}

quint64 CardColumn::keysReconciled() {
    return keysSoFar;
}

quint64 CardColumn::rowsPlaced() {
    return rowsSoFar;
}

void CardColumn::make(qsizetype i) {
    QWidget* card = m_make ? m_make(i) : nullptr;
    if (!card)
        return;
    ++cardsMadeSoFar;
    card->setParent(this);
    m_rows[size_t(i)].card = card;
    m_made.insert(i);
    m_cards.insert(m_keys.at(i), card);
    // Among the cards in their rows' order, not after those made before it: assistive tools
    // list a widget's children in that order.
    if (const auto after = m_made.upper_bound(i); after != m_made.end())
        card->stackUnder(m_rows[size_t(*after)].card);
}

void CardColumn::restack() {
    // Most often they stand in order already (rows changed in place): one look at the children.
    auto next = m_made.begin();
    for (const QObject* child : children()) {
        if (next == m_made.end())
            break;
        if (child == m_rows[size_t(*next)].card)
            ++next;
        else if (child->isWidgetType())
            break;
    }
    if (next == m_made.end())
        return;
    // From the last card up, each just under the one after it.
    QWidget* below = nullptr;
    for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
        QWidget* card = m_rows[size_t(*it)].card;
        if (below)
            card->stackUnder(below);
        below = card;
    }
}

void CardColumn::drop(qsizetype i, bool forget) {
    m_made.erase(i);
    discard(m_rows[size_t(i)], m_keys.at(i));
    if (forget)
        setHeight(i, -1);
}

void CardColumn::discard(Row& row, const QString& key) {
    if (!row.card)
        return;
    m_cards.remove(key);
    delete std::exchange(row.card, nullptr);
}

void CardColumn::setHeight(qsizetype i, int height) {
    Row& row = m_rows[size_t(i)];
    if (row.height == height)
        return;
    if (row.height >= 0)
        m_rooms.unseen(i, row.height);
    row.height = height;
    if (height >= 0)
        m_rooms.seen(i, height);
}

void CardColumn::reindex() {
    m_rooms.reset(m_rows);
    m_made.clear();
    m_openRows.clear();
    for (qsizetype i = 0; i < qsizetype(m_rows.size()); ++i) {
        if (m_rows[size_t(i)].card)
            m_made.insert(m_made.end(), i);
        if (m_rows[size_t(i)].open)
            m_openRows.push_back(i);
    }
}

void CardColumn::Rooms::reset(const std::vector<Row>& rows) {
    m_rows = qsizetype(rows.size());
    m_heights.assign(rows.size() + 1, 0);
    m_seen.assign(rows.size() + 1, 0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].height >= 0) {
            m_heights[i + 1] = rows[i].height;
            m_seen[i + 1] = 1;
        }
    // Each node takes in its children's sums, in one pass.
    for (std::size_t k = 1; k <= rows.size(); ++k)
        if (const std::size_t parent = k + (k & -k); parent <= rows.size()) {
            m_heights[parent] += m_heights[k];
            m_seen[parent] += m_seen[k];
        }
}

void CardColumn::Rooms::add(qsizetype i, qint64 height, int count) {
    for (qsizetype k = i + 1; k <= m_rows; k += k & -k) {
        m_heights[size_t(k)] += height;
        m_seen[size_t(k)] += count;
    }
}

void CardColumn::Rooms::seen(qsizetype i, int height) {
    add(i, height, 1);
}

void CardColumn::Rooms::unseen(qsizetype i, int height) {
    add(i, -qint64(height), -1);
}

qint64 CardColumn::Rooms::before(qsizetype i, int typical) const {
    qint64 heights = 0;
    qsizetype seen = 0;
    for (qsizetype k = i; k > 0; k -= k & -k) {
        heights += m_heights[size_t(k)];
        seen += m_seen[size_t(k)];
    }
    return heights + qint64(typical) * (i - seen);
}

qsizetype CardColumn::Rooms::reaching(qint64 y, int typical) const {
    // Down the tree to the last place whose rooms before it end above y.
    qsizetype at = 0;
    qint64 sum = 0;
    for (qsizetype step = qsizetype(std::bit_floor(std::size_t(m_rows))); step > 0; step /= 2) {
        const qsizetype node = at + step;
        if (node > m_rows)
            continue;
        const qint64 rooms = m_heights[size_t(node)] + qint64(typical) * (step - m_seen[size_t(node)]);
        if (sum + rooms < y) {
            at = node;
            sum += rooms;
        }
    }
    return at;
}

bool CardColumn::holds(const QWidget* card) {
    if (const auto* surface = qobject_cast<const CardSurface*>(card))
        if (surface->isExpanded() || surface->isFolding())
            return true;
    if (card->property(heldProperty).toBool())
        return true;
    // The window's: the application has none while another window is active, and the card
    // must be there when the focus comes back to it.
    const QWidget* focus = card->window()->focusWidget();
    return focus && (focus == card || card->isAncestorOf(focus));
}

int CardColumn::measure(const QWidget* card, int width) {
    int height = card->hasHeightForWidth() ? card->heightForWidth(width) : -1;
    if (height < 0)
        height = card->sizeHint().height();
    return std::clamp(height, card->minimumHeight(), card->maximumHeight());
}

int CardColumn::estimate(const Row& row) const {
    return row.height >= 0 ? row.height : m_typical;
}

void CardColumn::invalidateHint() {
    m_hintWidth = -1;
}

int CardColumn::heightForWidth(int width) const {
    if (width == m_hintWidth)
        return m_hintHeight;
    qint64 total = m_rooms.total(m_typical);
    // The made cards as they stand at this width.
    for (const qsizetype i : m_made) {
        const Row& row = m_rows[size_t(i)];
        total += measure(row.card, width) - estimate(row);
    }
    m_hintWidth = width;
    m_hintHeight = int(total);
    return m_hintHeight;
}

QSize CardColumn::sizeHint() const {
    int width = 0;
    for (const QWidget* card : std::as_const(m_cards))
        width = std::max(width, card->sizeHint().width());
    return QSize(width, heightForWidth(this->width()));
}

QSize CardColumn::minimumSizeHint() const {
    int width = 0;
    for (const QWidget* card : std::as_const(m_cards))
        width = std::max(width, card->minimumSizeHint().width());
    return QSize(width, 0);
}

bool CardColumn::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest:
        // Asked for here, or a card's size changed.
        place(true);
        return true;
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move:
        requestPlace();
        break;
    case QEvent::ParentChange:
        watchAncestors();
        requestPlace();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool CardColumn::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        requestPlace();
        break;
    case QEvent::ParentChange:
        // Some link of the chain moved: watch the new one.
        QMetaObject::invokeMethod(this, &CardColumn::watchAncestors, Qt::QueuedConnection);
        requestPlace();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tallix
