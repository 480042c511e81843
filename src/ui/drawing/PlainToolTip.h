#pragma once
// Tooltips show outside text (limit and tool names) literally: Qt renders a tooltip as rich
// text whenever it looks like markup, so every tooltip goes through here.
#include <QString>

namespace tallix::PlainToolTip {

// Markup that shows text exactly, on one line; empty for empty text (no tooltip).
QString markup(const QString& text);

} // namespace tallix::PlainToolTip
