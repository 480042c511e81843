#include "ui/drawing/PlainButton.h"
#include "ui/drawing/FocusRing.h"

#include <QChildEvent>
#include <QLayout>
#include <QPainter>

namespace tallix {

namespace {

void letPointerThrough(QObject* object) {
    if (auto* widget = qobject_cast<QWidget*>(object)) {
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        widget->setFocusPolicy(Qt::NoFocus);
    }
}

} // namespace

PlainButton::PlainButton(AppearanceSource* appearance, QWidget* parent)
    : QAbstractButton(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PlainButton::setLabel(QLayout* layout) {
    delete this->layout();
    setLayout(layout);
}

void PlainButton::addLabelWidget(QWidget* widget) {
    if (layout())
        layout()->addWidget(widget);
}

void PlainButton::childEvent(QChildEvent* event) {
    if (event->added())
        letPointerThrough(event->child());
    QAbstractButton::childEvent(event);
}

QSize PlainButton::sizeHint() const {
    return layout() ? layout()->sizeHint() : QSize(0, 0);
}

QSize PlainButton::minimumSizeHint() const {
    return layout() ? layout()->minimumSize() : QSize(0, 0);
}

bool PlainButton::hasHeightForWidth() const {
    return layout() && layout()->hasHeightForWidth();
}

int PlainButton::heightForWidth(int width) const {
    return layout() ? layout()->totalHeightForWidth(width) : -1;
}

void PlainButton::paintEvent(QPaintEvent*) {
    if (!FocusRing::shows(this))
        return;
    QPainter painter(this);
    FocusRing::paint(painter, QRectF(rect()), 4, FocusRing::colour(m_appearance->colorScheme()));
}

} // namespace tallix
