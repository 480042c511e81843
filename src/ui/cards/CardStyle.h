#pragma once
// The type and colours the hover cards beside the rail share.
#include "core/appearance/AppearanceSource.h"

#include <QColor>
#include <QFont>

namespace tallix::CardStyle {

// The cards' default text, and their titles.
QFont caption();
QFont headline();
// The caption at another weight, or in the fixed-width face (branch names).
QFont caption(QFont::Weight weight);
QFont monospacedCaption(QFont::Weight weight);

// The colour of a button that reads as a link.
QColor link(ColorScheme scheme);
// Hairlines between a card's sections.
QColor divider(ColorScheme scheme);

} // namespace tallix::CardStyle
