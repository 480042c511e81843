#pragma once
// The Tab order of a page whose CardColumns make their cards only near the view. Qt walks a
// window's widgets in the order they were made, which for cards made and dropped as the page
// scrolls is no order at all, and a card not made yet is in no chain. Here the order is the
// page's: its widgets as they stand in it (each parent before its children), and each column's
// cards by their keys, a card being made as the keyboard reaches it. The view follows the focus.
#include <Qt>

class QWidget;

namespace tallix::FocusOrder {

// The first stop of scope, or its last going back; null when it has none.
QWidget* edge(QWidget* scope, bool forward);
// Tab (forward) or Shift+Tab in scope's window: from a widget in scope to the next stop in the
// page's order, or out of it to the window's next stop after it; into scope at its first (last)
// stop wherever the window's own order would enter it. False when the window's own order stands.
bool move(QWidget* scope, bool forward);
// Gives target the focus for that reason and brings it into view in each scroll area it is in.
void focus(QWidget* target, Qt::FocusReason reason);

} // namespace tallix::FocusOrder
