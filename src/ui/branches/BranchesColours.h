#pragma once
// The colours of the branches cards beyond the system's named ones.
#include "core/appearance/AppearanceSource.h"
#include "ui/drawing/SystemColors.h"

#include <QColor>

namespace tallix::BranchesColours {

// The size bars of the Needs a look and Safe to clear lanes and of the folder cards.
inline QColor rose() {
    return SystemColors::rgb(226 / 255.0, 114 / 255.0, 154 / 255.0);
}
// The bars of build cache rows: the storage paperweight's cache layer.
inline QColor cache() {
    return SystemColors::rgb(61 / 255.0, 181 / 255.0, 140 / 255.0);
}
// A 0xRRGGBB layer colour.
inline QColor fromHex(quint32 hex) {
    return QColor(int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF));
}

} // namespace tallix::BranchesColours
