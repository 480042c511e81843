#include "ui/main/ReadingHold.h"

#include "core/branchesstore/BranchesStore.h"
#include "core/git/WorkItem.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/GroupHeading.h"
#include "ui/branches/SelectedLayerRows.h"
#include "ui/branches/WorkCard.h"
#include "ui/branches/WorkCardHeader.h"
#include "ui/branches/WorktreeLanes.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace tallix {

ReadingHold::ReadingHold(Page page, BranchesStore* store, QObject* parent)
    : QObject(parent), m_page(page), m_store(store) {
    // The user scrolling lets go of what the page holds: the wheel, the keys or the bar, or the
    // focus moved into the page, which scrolls to it. The room kept below goes as they scroll up.
    QScrollBar* bar = m_page.scroll->verticalScrollBar();
    connect(bar, &QAbstractSlider::actionTriggered, this, &ReadingHold::release);
    connect(bar, &QAbstractSlider::valueChanged, this, [this](int value) {
        if (m_holding)
            return;
        release();
        if (m_keptRoom > 0 && value + m_page.scroll->viewport()->height() < m_keptRoom) {
            m_keptRoom = value + m_page.scroll->viewport()->height();
            m_page.content->setMinimumHeight(m_keptRoom);
        }
    });
    connect(bar, &QAbstractSlider::rangeChanged, this, &ReadingHold::holdAnchor);
}

void ReadingHold::clearingStarts(const QList<WorkItem>& items) {
    if (m_store && m_store->isDeleting())
        return;
    m_clearing.clear();
    for (const WorkItem& item : items)
        m_clearing.append(item.id);
}

void ReadingHold::holdReading() {
    if (!m_store || !m_store->isDeleting())
        m_clearing.clear();
    // A page not shown has nothing read.
    if (!m_page.scroll->viewport()->isVisible())
        return;
    // What the last change left to lay out (a cleared card's room, a row come or gone, a card
    // that shrank) is laid out under a hold on what shows now: the one in place, else what the
    // user reads where it is drawn. Laid out first, everything in view would move by the change
    // before anything held it. A card held for the pointer is read no more once the pointer left
    // it: the first in view, where it is drawn, is read instead.
    if (!m_anchor || pointerLeft())
        holdRead();
    settleLayout();
    holdRead();
}

void ReadingHold::holdThroughChange() {
    if (!m_page.scroll->viewport()->isVisible())
        return;
    // A hold in place stays (a section scrolled to, a card read as a clearing went on): its
    // anchor is what the user looks at.
    if (!m_anchor || pointerLeft())
        holdRead();
    settleLayout();
}

void ReadingHold::holdRead() {
    QWidget* pointed = pointedCard();
    QWidget* held = pointed ? pointed : readCard();
    if (held) {
        // The card the clearing is taking away leaves its room to the cards below it; what
        // stays above it holds, so nothing above moves.
        held = stayingAbove(held, clearingNow());
    } else if (!m_anchor && m_page.scroll->verticalScrollBar()->value() > 0) {
        // No card shows (the last ones cleared, their lane gone): the section holds, so a row
        // coming or going above it (the way back to the clearing's result) moves nothing. At
        // the page's top the page grows downwards from what shows, as it always has.
        const int top = m_page.branchesBlock->mapTo(m_page.scroll->viewport(), QPoint(0, 0)).y();
        if (top < m_page.scroll->viewport()->height() && top + m_page.branchesBlock->height() > 0)
            held = m_page.branchesBlock;
    }
    if (held) {
        anchorAt(held, held->mapTo(m_page.scroll->viewport(), QPoint(0, 0)).y());
        m_pointed = pointed;
        m_readUnderPointer = pointed != nullptr;
    }
}

bool ReadingHold::pointerLeft() const {
    if (!m_anchor || !m_readUnderPointer)
        return false;
    QWidget* pointed = pointedCard();
    // Off the page, or (the card read still held where it was) moved to another card. While the
    // card read goes, its place may hold another card for a moment: that is not the pointer's.
    return !pointed || (m_pointed && m_pointed == m_anchor && pointed != m_pointed);
}

namespace {

bool laysOut(QLayout* layout, const QWidget* widget) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && laysOut(item->layout(), widget)))
            return true;
    }
    return false;
}

} // namespace

void ReadingHold::settleLayout() {
    const QList<QWidget*> inside = m_page.content->findChildren<QWidget*>();
    // A widget a shown layout takes in shows a turn later (Qt queues it), and is left out of the
    // layout until then: a card whose content was just rebuilt would be laid out empty for that
    // turn, and held so. It shows now, as it will.
    for (QWidget* widget : inside) {
        QWidget* parent = widget->parentWidget();
        if (widget->isHidden() && !widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && parent &&
            parent->isVisible() && parent->layout() && laysOut(parent->layout(), widget))
            widget->setVisible(true);
    }
    // Deepest first, so each layout sees its children's new sizes; again while a parent's new
    // width changes a child's height. The scroll area last: it sizes the content to its hint.
    QList<QPointer<QWidget>> widgets;
    for (auto widget = inside.crbegin(); widget != inside.crend(); ++widget)
        widgets.append(*widget);
    widgets << m_page.content << m_page.scroll->viewport() << m_page.scroll;
    for (int round = 0; round < 4; ++round)
        for (const QPointer<QWidget>& widget : std::as_const(widgets))
            if (widget)
                QCoreApplication::sendPostedEvents(widget, QEvent::LayoutRequest);
}

QString ReadingHold::clearingNow() const {
    const std::optional<BranchesStore::CleanupProgress> progress =
        m_store ? m_store->cleanupProgress() : std::nullopt;
    if (!progress || progress->operation != BranchesStore::CleanupProgress::Operation::clearing ||
        progress->completed < 0 || progress->completed >= m_clearing.size())
        return {};
    return m_clearing.at(progress->completed);
}

bool ReadingHold::beingCleared(const QWidget* card, const QString& key, const QString& clearing) {
    if (clearing.isEmpty())
        return false;
    if (key == clearing)
        return true;
    // A card of cards (a group) goes with the last of its rows.
    const QList<CardColumn*> inner = card->findChildren<CardColumn*>();
    if (inner.isEmpty())
        return false;
    for (const CardColumn* column : inner)
        for (const QString& row : column->keys())
            if (row != clearing)
                return false;
    return true;
}

QWidget* ReadingHold::stayingAbove(QWidget* card, const QString& clearing) const {
    auto* column = qobject_cast<CardColumn*>(card->parentWidget());
    if (!column)
        return card;
    const QStringList& keys = column->keys();
    qsizetype at = -1;
    for (qsizetype i = 0; i < keys.size() && at < 0; ++i)
        if (column->card(keys.at(i)) == card)
            at = i;
    if (at < 0 || !beingCleared(card, keys.at(at), clearing))
        return card;
    for (qsizetype i = at - 1; i >= 0; --i) {
        QWidget* above = column->card(keys.at(i));
        if (above && above->isVisible())
            return above;
    }
    // The first of its column: its lane's heading holds, or the card its column is in.
    for (WorkLane lane : {WorkLane::running, WorkLane::needsLook, WorkLane::safeToClear})
        if (m_page.section->cards(lane) == column)
            return m_page.section->heading(lane);
    for (QWidget* holder = column->parentWidget(); holder && holder != m_page.content;
         holder = holder->parentWidget())
        if (qobject_cast<CardColumn*>(holder->parentWidget()))
            return stayingAbove(holder, clearing);
    return column;
}

int ReadingHold::titleTop(const QWidget* card, const QWidget* viewport) {
    if (const auto* work = qobject_cast<const WorkCard*>(card)) {
        const QRectF title = work->header()->lineRect(WorkCardHeader::Line::title);
        return work->header()->mapTo(viewport, QPoint(0, int(std::floor(title.top())))).y();
    }
    return card->mapTo(viewport, QPoint(0, 0)).y();
}

QWidget* ReadingHold::pointedCard() const {
    // The pointer counts where it is on the page itself, not on a sheet over it.
    QWidget* pointed = QApplication::widgetAt(QCursor::pos());
    if (pointed && m_page.scroll->viewport()->isAncestorOf(pointed))
        for (QWidget* widget = pointed; widget && widget != m_page.content; widget = widget->parentWidget())
            if (qobject_cast<CardColumn*>(widget->parentWidget()))
                return widget;
    return nullptr;
}

QWidget* ReadingHold::readCard() const {
    QWidget* viewport = m_page.scroll->viewport();
    if (QWidget* pointed = pointedCard())
        return pointed;
    // Else the first card whose top is in view (a work card's title: the frame's margin above it
    // may be out of view while it reads whole), or the innermost one across the view's top.
    QWidget* first = nullptr;
    int firstTop = 0;
    QWidget* across = nullptr;
    int acrossTop = 0;
    for (QWidget* owner : {static_cast<QWidget*>(m_page.layerRows), static_cast<QWidget*>(m_page.section)}) {
        for (const CardColumn* column : owner->findChildren<CardColumn*>()) {
            if (!column->isVisible())
                continue;
            // The cards made, not every row: a scan's publications ask this of thousands.
            for (QWidget* card : column->madeCards()) {
                if (!card->isVisible())
                    continue;
                const int top = card->mapTo(viewport, QPoint(0, 0)).y();
                if (top >= viewport->height() || top + card->height() <= 0)
                    continue;
                if (titleTop(card, viewport) >= 0 && (!first || top < firstTop)) {
                    first = card;
                    firstTop = top;
                } else if (top < 0 && (!across || top > acrossTop)) {
                    across = card;
                    acrossTop = top;
                }
            }
        }
    }
    return first ? first : across;
}

void ReadingHold::anchorAt(QWidget* widget, int at) {
    release();
    m_anchor = widget;
    m_anchorAt = at;
    for (QWidget* moving = widget; moving && moving != m_page.content; moving = moving->parentWidget()) {
        moving->installEventFilter(this);
        m_anchorChain.append(moving);
    }
    widget->setProperty(CardColumn::heldProperty, true);
    m_page.scroll->setProperty(CardColumn::heldProperty, true);
    holdAnchor();
}

void ReadingHold::release() {
    for (const QPointer<QWidget>& moving : std::as_const(m_anchorChain))
        if (moving)
            moving->removeEventFilter(this);
    m_anchorChain.clear();
    if (m_anchor)
        m_anchor->setProperty(CardColumn::heldProperty, QVariant());
    m_page.scroll->setProperty(CardColumn::heldProperty, false);
    m_anchor = nullptr;
    m_pointed = nullptr;
    m_readUnderPointer = false;
}

void ReadingHold::holdAnchor() {
    // A lane or card folded away, or the card gone: nothing of it shows to hold.
    if (!m_anchor || !m_anchor->isVisibleTo(m_page.content))
        release();
    if (!m_anchor || m_holding)
        return;
    m_holding = true;
    const int value = m_anchor->mapTo(m_page.content, QPoint(0, 0)).y() - m_anchorAt;
    // Rows going below what is held (cleared at the page's foot) leave their room, so the
    // page does not pull it down.
    const int room = value + m_page.scroll->viewport()->height();
    if (room != m_keptRoom) {
        m_keptRoom = room;
        m_page.content->setMinimumHeight(room);
    }
    m_page.scroll->verticalScrollBar()->setValue(value);
    m_holding = false;
}

bool ReadingHold::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move && m_anchor && m_anchorChain.contains(watched))
        holdAnchor();
    return QObject::eventFilter(watched, event);
}

} // namespace tallix
