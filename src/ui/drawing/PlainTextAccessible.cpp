#include "ui/drawing/PlainTextAccessible.h"

#include "ui/drawing/PlainTextView.h"

namespace tallix {

namespace {

PlainTextAccessible::Watch testWatch = nullptr;

QAccessibleInterface* plainTextFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<PlainTextView*>(object))
        return new PlainTextAccessible(view);
    return nullptr;
}

} // namespace

PlainTextAccessible::PlainTextAccessible(PlainTextView* view)
    : QAccessibleWidget(view, QAccessible::StaticText) {}

void PlainTextAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(&plainTextFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void PlainTextAccessible::textChanged(PlainTextView* view) {
    if ((!QAccessible::isActive() && !testWatch) || !view->accessibleName().isEmpty())
        return;
    QAccessibleEvent event(view, QAccessible::NameChanged);
    if (testWatch)
        testWatch(&event);
    else
        QAccessible::updateAccessibility(&event);
}

void PlainTextAccessible::watchInTests(Watch watch) {
    testWatch = watch;
}

const PlainTextView* PlainTextAccessible::view() const {
    return static_cast<const PlainTextView*>(widget());
}

QString PlainTextAccessible::text(QAccessible::Text kind) const {
    switch (kind) {
    case QAccessible::Name:
        return view()->accessibleName().isEmpty() ? view()->text() : view()->accessibleName();
    case QAccessible::Description:
        if (view()->accessibleDescription().isEmpty() && view()->help())
            return *view()->help();
        return view()->accessibleDescription();
    default:
        return QAccessibleWidget::text(kind);
    }
}

} // namespace tallix
