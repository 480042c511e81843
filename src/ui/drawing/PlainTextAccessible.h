#pragma once
// What assistive tools are told about a PlainTextView, which paints its text itself: a static
// text named by the text (an owner's accessible name stands for it), its help as the
// description. Read from the view when asked, so a text that changes while no tool listens
// costs nothing; PlainTextView tells a listening tool of each change. Main thread.
#include <QAccessibleWidget>

namespace tallix {

class PlainTextView;

class PlainTextAccessible : public QAccessibleWidget {
  public:
    explicit PlainTextAccessible(PlainTextView* view);

    // Registers the factory that makes this interface for every PlainTextView (once).
    static void install();
    // Tells a listening tool that the view's text changed; nothing is made (not even the view's
    // interface) while none listens.
    static void textChanged(PlainTextView* view);
    // Hands what textChanged tells to watch, as to a listening tool, until it is given null: Qt's
    // offscreen platform has no tool to listen and drops every event.
    using Watch = void (*)(QAccessibleEvent* event);
    static void watchInTests(Watch watch);

    QString text(QAccessible::Text kind) const override;

  private:
    const PlainTextView* view() const;
};

} // namespace tallix
