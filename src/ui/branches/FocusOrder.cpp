#include "ui/branches/FocusOrder.h"
#include "ui/branches/CardColumn.h"

#include <QApplication>
#include <QScrollArea>
#include <QWidget>

namespace tallix::FocusOrder {

namespace {

// Takes the focus by Tab, as Qt's own walk takes it; a widget that hands its focus on to a
// proxy leaves the stop to the proxy.
bool isStop(const QWidget* widget) {
    return !widget->focusProxy() && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() &&
           widget->isVisibleTo(widget->window());
}

// A card of a column: the column places it, the keys order it.
CardColumn* columnOf(const QWidget* widget) {
    return qobject_cast<CardColumn*>(widget->parentWidget());
}

// The card (or scope) whose own widgets hold widget.
QWidget* holderOf(const QWidget* widget, QWidget* scope) {
    for (QWidget* above = widget->parentWidget(); above && above != scope; above = above->parentWidget())
        if (columnOf(above))
            return above;
    return scope;
}

// Holder's widgets in the page's order, each column as one item (its cards are its own) and
// nothing of what is hidden or disabled; marker is kept where it stands, a stop or not.
void collect(const QWidget* holder, const QWidget* marker, QList<QWidget*>& items) {
    for (QObject* child : holder->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow() ||
            (widget != marker && (widget->isHidden() || !widget->isEnabled())))
            continue;
        if (qobject_cast<CardColumn*>(widget)) {
            items.append(widget);
            continue;
        }
        if (widget == marker || isStop(widget))
            items.append(widget);
        collect(widget, marker, items);
    }
}

QList<QWidget*> itemsOf(const QWidget* holder, const QWidget* marker = nullptr) {
    QList<QWidget*> items;
    collect(holder, marker, items);
    return items;
}

QWidget* edgeOf(QWidget* holder, bool forward);

// The first stop an item gives going that way: itself, or a column's first card's (last's).
QWidget* enter(QWidget* item, bool forward) {
    auto* column = qobject_cast<CardColumn*>(item);
    if (!column)
        return isStop(item) ? item : nullptr;
    const qsizetype rows = column->keys().size();
    for (qsizetype row = forward ? 0 : rows - 1; row >= 0 && row < rows; row += forward ? 1 : -1)
        if (QWidget* card = column->reveal(row))
            if (QWidget* stop = edgeOf(card, forward))
                return stop;
    return nullptr;
}

QWidget* edgeOf(QWidget* holder, bool forward) {
    const QList<QWidget*> items = itemsOf(holder);
    for (qsizetype i = forward ? 0 : items.size() - 1; i >= 0 && i < items.size(); i += forward ? 1 : -1)
        if (QWidget* stop = enter(items.at(i), forward))
            return stop;
    return nullptr;
}

// The window's own next stop from `from`, as Qt's walk finds it, leaving out what is in skip.
QWidget* chainStop(QWidget* from, bool forward, const QWidget* skip) {
    for (QWidget* at = forward ? from->nextInFocusChain() : from->previousInFocusChain(); at && at != from;
         at = forward ? at->nextInFocusChain() : at->previousInFocusChain())
        if (isStop(at) && !(skip && (at == skip || skip->isAncestorOf(at))))
            return at;
    return nullptr;
}

// The stop after `from` (a widget in scope), or before it going back; null when it is scope's
// last (first).
QWidget* next(QWidget* scope, QWidget* from, bool forward) {
    QWidget* at = from;
    QWidget* holder = holderOf(from, scope);
    while (true) {
        const QList<QWidget*> items = itemsOf(holder, at);
        const qsizetype here = items.indexOf(at);
        if (here < 0)
            return nullptr;
        for (qsizetype i = here + (forward ? 1 : -1); i >= 0 && i < items.size(); i += forward ? 1 : -1)
            if (QWidget* stop = enter(items.at(i), forward))
                return stop;
        if (holder == scope)
            return nullptr;
        // The card's last stop (first): on to the next card of its column, then past the column.
        CardColumn* column = columnOf(holder);
        const qsizetype rows = column->keys().size();
        for (qsizetype row = column->rowOf(holder) + (forward ? 1 : -1); row >= 0 && row < rows;
             row += forward ? 1 : -1)
            if (QWidget* card = column->reveal(row))
                if (QWidget* stop = edgeOf(card, forward))
                    return stop;
        at = column;
        holder = holderOf(column, scope);
    }
}

} // namespace

QWidget* edge(QWidget* scope, bool forward) {
    return edgeOf(scope, forward);
}

bool move(QWidget* scope, bool forward) {
    QWidget* from = QApplication::focusWidget();
    if (!from || from->window() != scope->window())
        return false;
    QWidget* target = nullptr;
    if (scope->isAncestorOf(from)) {
        target = next(scope, from, forward);
        if (!target)
            target = chainStop(scope, forward, scope);
    } else {
        // Qt's walk finds the cards in the order they were made: the page's own order enters.
        QWidget* walked = chainStop(from, forward, nullptr);
        if (!walked || !scope->isAncestorOf(walked))
            return false;
        target = edge(scope, forward);
        if (!target)
            target = chainStop(from, forward, scope);
    }
    if (!target)
        return false;
    focus(target, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void focus(QWidget* target, Qt::FocusReason reason) {
    target->setFocus(reason);
    // Laid out first: a card made for the focus may have changed the page's height.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget* above = target->parentWidget(); above; above = above->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(above);
            area && area->widget() && area->widget()->isAncestorOf(target))
            area->ensureWidgetVisible(target);
}

} // namespace tallix::FocusOrder
