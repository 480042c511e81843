#pragma once
// How the cards and tiles describe themselves to assistive technologies: a widget given a
// role and a value here becomes one element with that role, its accessible name, its
// accessible description as the hint and the value; its children are not read separately. A
// button described so is pressed (and toggled) by an assistive tool as by a click.
#include <QAccessible>
#include <QString>

#include <optional>

class QWidget;

namespace tallix::CardAccessibility {

void describe(QWidget* widget, QAccessible::Role role, const QString& name, const QString& value = {},
              const QString& hint = {});

// A tick box's state, for one described with the CheckBox role: on, off or some (none).
void setCheckState(QWidget* widget, std::optional<bool> checked);

// What describe() set; empty when nothing was.
QString value(const QWidget* widget);

// A described widget that is no button but acts on a click: an assistive tool's press acts
// the same way.
class Pressable {
  public:
    virtual void press() = 0;

  protected:
    ~Pressable() = default;
};

} // namespace tallix::CardAccessibility
