#pragma once
// Whether a widget shows its keyboard focus: the pixels that change by 2:1 or more between its
// focused and its unfocused drawing. The style's own controls change 2.35:1 (light scheme) and
// more; faint marks (1.25:1 to 1.7:1) and no mark at all come out at none.
#include "core/appearance/AppearanceSource.h"
#include "ui/drawing/SchemePalette.h"
#include "ui/drawing/SystemColors.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <memory>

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

// A scheme shared with every view and its palette applied, held still (the caret too), so two
// drawings differ by the focus alone. A fixture holds it after its own set-up and lets go after
// its own tear-down.
class StillScheme {
  public:
    void hold(ColorScheme scheme) {
        m_appearance.setColorScheme(scheme);
        m_appearance.setReduceMotion(true);
        QApplication::setCursorFlashTime(0);
        AppearanceSource::setShared(&m_appearance);
        m_palette = std::make_unique<SchemePalette>(&m_appearance);
    }
    void release() {
        m_palette.reset();
        AppearanceSource::setShared(nullptr);
        QApplication::setCursorFlashTime(m_flashTime);
    }

  private:
    AppearanceSource m_appearance;
    std::unique_ptr<SchemePalette> m_palette;
    const int m_flashTime = QApplication::cursorFlashTime();
};

} // namespace tallix::test
