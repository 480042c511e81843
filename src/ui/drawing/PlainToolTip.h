#pragma once
// Tooltips show outside text (limit and tool names) literally: Qt renders a tooltip as rich
// text whenever it looks like markup, so every tooltip goes through here.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tallix::PlainToolTip {

// Markup that shows text exactly, on one line; empty for empty text (no tooltip).
QString markup(const QString& text);

// Gives the widget text as its tooltip, shown exactly, and as its accessible description:
// assistive tools read a widget's tooltip as its description, tags and all.
void set(QWidget* widget, const QString& text);

// Where a help text of a size goes beside an element whose frame is given (global); nothing
// leaves it at the pointer.
using Placement = std::function<std::optional<QRect>(QSize help, const QRect& frame)>;

// Shows markup as widget's tooltip, as QToolTip::showText(pointer, markup, widget, rect)
// does, then moves it to where `place` puts a tooltip of its size beside `frame`. Empty
// markup hides the tooltip shown.
void showPlaced(const QString& markup, QPoint pointer, QWidget* widget, const QRect& rect,
                const Placement& place, const QRect& frame);

// The tooltip's window while one shows; null otherwise.
QWidget* shownWindow();

} // namespace tallix::PlainToolTip
