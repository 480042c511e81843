#pragma once
// Whether a widget shows its keyboard focus: the pixels that change by 2:1 or more between its
// focused and its unfocused drawing. The style's own controls change 2.35:1 (light scheme) and
// more; faint marks (1.25:1 to 1.7:1) and no mark at all come out at none.
#include "ui/drawing/SystemColors.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

namespace tallix::test {

inline int focusMarkPixels(QWidget* focused) {
    const QImage with = focused->grab().toImage();
    focused->clearFocus();
    QCoreApplication::processEvents();
    const QImage without = focused->grab().toImage();
    focused->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    int marked = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (SystemColors::contrast(QColor(with.pixel(x, y)), QColor(without.pixel(x, y))) >= 2)
                ++marked;
    return marked;
}

// The least a mark is: a ring, not a stray pixel.
constexpr int focusMarkLeast = 20;

} // namespace tallix::test
