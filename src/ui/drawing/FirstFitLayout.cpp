#include "ui/drawing/FirstFitLayout.h"

#include <QWidget>

namespace tallix {

FirstFitLayout::FirstFitLayout(int spacing, QWidget* parent) : QLayout(parent), m_gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FirstFitLayout::~FirstFitLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FirstFitLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* FirstFitLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FirstFitLayout::rowWidth() const {
    int width = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width();
        ++shown;
    }
    return width + std::max(0, shown - 1) * m_gap;
}

int FirstFitLayout::rowHeight() const {
    int height = 0;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            height = std::max(height, item->sizeHint().height());
    return height;
}

int FirstFitLayout::columnHeight() const {
    int height = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        height += item->sizeHint().height();
        ++shown;
    }
    return height + std::max(0, shown - 1) * m_gap;
}

bool FirstFitLayout::fitsInRow(int width) const {
    return rowWidth() <= width;
}

QSize FirstFitLayout::sizeHint() const {
    return QSize(rowWidth(), rowHeight());
}

QSize FirstFitLayout::minimumSize() const {
    int width = 0;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            width = std::max(width, item->sizeHint().width());
    return QSize(width, rowHeight());
}

int FirstFitLayout::heightForWidth(int width) const {
    return fitsInRow(width) ? rowHeight() : columnHeight();
}

void FirstFitLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const bool row = fitsInRow(rect.width());
    const int middle = rowHeight();
    int x = rect.x();
    int y = rect.y();
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        if (row) {
            item->setGeometry(QRect(QPoint(x, y + (middle - size.height()) / 2), size));
            x += size.width() + m_gap;
        } else {
            item->setGeometry(QRect(QPoint(x, y), size));
            y += size.height() + m_gap;
        }
    }
}

} // namespace tallix
