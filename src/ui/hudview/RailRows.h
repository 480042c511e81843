#pragma once
// The rows' part of both rails: a clear scroll area without a frame, focus or horizontal bar,
// and the row views kept in the order of their limits.
#include <QList>
#include <Qt>

class QBoxLayout;
class QScrollArea;
class QWidget;

namespace tallix::RailRows {

QScrollArea* makeArea(QWidget* parent);

// Puts the kept views into the layout in this order, moving them only when the order changed,
// and deletes the views whose limit left.
void arrange(QBoxLayout* layout, const QList<QWidget*>& ordered, const QList<QWidget*>& gone,
             Qt::Alignment alignment = {});

template <class View, class Views>
void arrange(QBoxLayout* layout, const QList<View*>& ordered, const Views& gone,
             Qt::Alignment alignment = {}) {
    arrange(layout, QList<QWidget*>(ordered.begin(), ordered.end()),
            QList<QWidget*>(gone.begin(), gone.end()), alignment);
}

} // namespace tallix::RailRows
