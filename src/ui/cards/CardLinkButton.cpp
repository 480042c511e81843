#include "ui/cards/CardLinkButton.h"
#include "ui/cards/CardStyle.h"
#include "ui/drawing/SystemColors.h"

#include <QFontMetrics>
#include <QPainter>

namespace tallix {

CardLinkButton::CardLinkButton(const QString& title, AppearanceSource* appearance, QWidget* parent)
    : QAbstractButton(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setText(title);
    setFont(CardStyle::caption());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

QSize CardLinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 1, metrics.height());
}

void CardLinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor colour = CardStyle::link(m_appearance->colorScheme());
    if (isDown())
        colour = SystemColors::withOpacity(colour, 0.6);
    QFont f = font();
    f.setUnderline(underMouse());
    painter.setFont(f);
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

CardDivider::CardDivider(AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

void CardDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CardStyle::divider(m_appearance->colorScheme()));
}

} // namespace tallix
