#include "ui/cards/CardAccessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace tallix::CardAccessibility {

namespace {

constexpr const char* roleProperty = "tallixAccessibleRole";
constexpr const char* valueProperty = "tallixAccessibleValue";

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
    widget->setProperty(roleProperty, int(role));
    widget->setProperty(valueProperty, value);
    widget->setAccessibleName(name);
    widget->setAccessibleDescription(hint);
    if (changed && QAccessible::isActive()) {
        QAccessibleEvent event(widget, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString value(const QWidget* widget) {
    return widget->property(valueProperty).toString();
}

} // namespace tallix::CardAccessibility
