#include "ui/drawing/PlainToolTip.h"

#include <QApplication>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace tallix::PlainToolTip {

QString markup(const QString& text) {
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

void set(QWidget* widget, const QString& text) {
    widget->setToolTip(markup(text));
    widget->setAccessibleDescription(text);
}

void showPlaced(const QString& markup, QPoint pointer, QWidget* widget, const QRect& rect,
                const Placement& place, const QRect& frame) {
    if (markup.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    // QToolTip places its window at the pointer and has no other placement: it is moved once
    // shown, before the window system has drawn it.
    QToolTip::showText(pointer, markup, widget, rect);
    QWidget* tip = shownWindow();
    if (!tip || !place)
        return;
    if (const std::optional<QRect> placed = place(tip->size(), frame))
        tip->move(placed->topLeft());
}

QWidget* shownWindow() {
    if (!QToolTip::isVisible())
        return nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowType() == Qt::ToolTip && top->inherits("QTipLabel") && top->isVisible())
            return top;
    }
    return nullptr;
}

} // namespace tallix::PlainToolTip
