#include "ui/hudview/RailRows.h"

#include <QBoxLayout>
#include <QScrollArea>

namespace tallix::RailRows {

QScrollArea* makeArea(QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);
    area->setAttribute(Qt::WA_TranslucentBackground);
    area->viewport()->setAutoFillBackground(false);
    area->viewport()->setAttribute(Qt::WA_TranslucentBackground);
    return area;
}

void arrange(QBoxLayout* layout, const QList<QWidget*>& ordered, const QList<QWidget*>& gone,
             Qt::Alignment alignment) {
    for (QWidget* view : gone) {
        view->hide();
        layout->removeWidget(view);
        view->deleteLater();
    }
    bool sameOrder = layout->count() == ordered.size();
    for (int i = 0; sameOrder && i < ordered.size(); ++i)
        sameOrder = layout->itemAt(i)->widget() == ordered[i];
    if (sameOrder)
        return;
    for (QWidget* view : ordered)
        layout->removeWidget(view);
    for (QWidget* view : ordered) {
        layout->addWidget(view, 0, alignment);
        view->show();
    }
}

} // namespace tallix::RailRows
