#include "ui/cards/CardAccessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QWidget>

namespace tallix::CardAccessibility {

namespace {

constexpr const char* roleProperty = "tallixAccessibleRole";
constexpr const char* valueProperty = "tallixAccessibleValue";
// A tick box's state: 0 off, 1 on, 2 some.
constexpr const char* checkProperty = "tallixAccessibleCheck";

class DescribedWidget : public QAccessibleWidget {
  public:
    DescribedWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            return widget()->accessibleName();
        case QAccessible::Value:
            return widget()->property(valueProperty).toString();
        case QAccessible::Description:
            return widget()->accessibleDescription();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const QVariant check = widget()->property(checkProperty); check.isValid()) {
            state.checkable = true;
            state.checked = check.toInt() == 1;
            state.checkStateMixed = check.toInt() == 2;
        }
        return state;
    }

    // What an assistive tool's press (or toggle, or menu) sends does what a click does, as
    // Qt's own buttons do: the role given here replaces theirs, and their actions with it.
    QStringList actionNames() const override {
        QStringList names;
        if (button() && button()->isEnabled()) {
            names << pressAction();
            if (role() == QAccessible::CheckBox)
                names << toggleAction();
            else if (role() == QAccessible::ButtonMenu)
                names << showMenuAction();
        } else if (pressable() && widget()->isEnabled()) {
            names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (button() && (action == pressAction() || action == toggleAction() || action == showMenuAction())) {
            if (button()->isEnabled())
                button()->click();
            return;
        }
        if (pressable() && action == pressAction()) {
            if (widget()->isEnabled())
                pressable()->press();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

  private:
    QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(widget()); }
    Pressable* pressable() const { return dynamic_cast<Pressable*>(widget()); }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new DescribedWidget(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void describe(QWidget* widget, QAccessible::Role role, const QString& name, const QString& value,
              const QString& hint) {
    install();
    const bool changed = widget->accessibleName() != name || CardAccessibility::value(widget) != value;
    const bool first = !widget->property(roleProperty).isValid();
    widget->setProperty(roleProperty, int(role));
    // Qt makes a widget's interface at the first change announced for it and keeps it: one made
    // before the widget was described here (its tooltip or name set first) goes, so the next
    // question makes the described one.
    if (first)
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
            made && !dynamic_cast<DescribedWidget*>(made))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    widget->setProperty(valueProperty, value);
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(hint);
    if (changed && QAccessible::isActive()) {
        QAccessibleEvent event(widget, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void setCheckState(QWidget* widget, std::optional<bool> checked) {
    const int check = !checked ? 2 : *checked ? 1 : 0;
    const bool changed = widget->property(checkProperty) != QVariant(check);
    widget->setProperty(checkProperty, check);
    if (changed && QAccessible::isActive()) {
        QAccessible::State state;
        state.checked = true;
        state.checkStateMixed = true;
        QAccessibleStateChangeEvent event(widget, state);
        QAccessible::updateAccessibility(&event);
    }
}

QString value(const QWidget* widget) {
    return widget->property(valueProperty).toString();
}

} // namespace tallix::CardAccessibility
