#include "ui/branches/Checkbox.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/drawing/SystemColors.h"
#include "ui/icons/SymbolIcon.h"

#include <QPainter>

namespace tallix {

Checkbox::Checkbox(std::optional<bool> state, std::function<void()> action, AppearanceSource* appearance,
                   QWidget* parent)
    : QAbstractButton(parent), m_state(state), m_action(std::move(action)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
    describe();
}

void Checkbox::setState(std::optional<bool> state) {
    if (state == m_state)
        return;
    m_state = state;
    describe();
    update();
}

QString Checkbox::symbol(std::optional<bool> state) {
    if (!state)
        return QStringLiteral("minus.square.fill");
    return *state ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square");
}

QString Checkbox::spokenValue(std::optional<bool> state) {
    if (!state)
        return QStringLiteral("Some");
    return *state ? QStringLiteral("On") : QStringLiteral("Off");
}

void Checkbox::describe() {
    // The owner names the box (setAccessibleName); the value is the box's own.
    CardAccessibility::describe(this, QAccessible::CheckBox, accessibleName(), spokenValue(m_state));
    CardAccessibility::setCheckState(this, m_state);
}

void Checkbox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = m_appearance->colorScheme();
    const QColor tint = m_state == false ? SystemColors::secondary(scheme) : SystemColors::blue(scheme);
    SymbolIcon::paint(painter, QRectF(1, 1, width() - 2, height() - 2), symbol(m_state), tint);
}

} // namespace tallix
