#include "ui/rail/RailAccessibility.h"
#include "ui/rail/CountdownTag.h"
#include "ui/rail/QuotaRowView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

namespace tallix::RailAccessibility {

namespace {

class QuotaRowAccessible : public QAccessibleWidget {
  public:
    explicit QuotaRowAccessible(QuotaRowView* row) : QAccessibleWidget(row, QAccessible::Grouping) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return row()->accessibilitySummary();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction()}; }

    QString localizedActionDescription(const QString& name) const override {
        if (name == pressAction())
            return row()->buttonAccessibleName();
        return QAccessibleWidget::localizedActionDescription(name);
    }

    void doAction(const QString& name) override {
        if (name == pressAction())
            row()->performPrimaryAction();
    }

  private:
    QuotaRowView* row() const { return static_cast<QuotaRowView*>(widget()); }
};

class CountdownTagAccessible : public QAccessibleWidget {
  public:
    explicit CountdownTagAccessible(CountdownTag* tag) : QAccessibleWidget(tag, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        const auto* tag = static_cast<const CountdownTag*>(widget());
        if (kind == QAccessible::Name)
            return tag->spokenLabel();
        if (kind == QAccessible::Value)
            return tag->accessibleValue();
        return QAccessibleWidget::text(kind);
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

QAccessibleInterface* railFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("tallix::QuotaRowView"))
        return new QuotaRowAccessible(static_cast<QuotaRowView*>(object));
    if (className == QLatin1String("tallix::CountdownTag"))
        return new CountdownTagAccessible(static_cast<CountdownTag*>(object));
    return nullptr;
}

} // namespace

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(railFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void notifyNameChanged(QObject* object) {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(object, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace tallix::RailAccessibility
