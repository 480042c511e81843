#include "ui/branches/LaneEmpty.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tallix {

LaneEmpty::LaneEmpty(const QString& text, AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    m_text = new PlainTextView(
        TextBlock(text, TextStyle::callout(), 0),
        [](ColorScheme scheme) { return SystemColors::secondary(scheme); }, m_appearance);
    layout->addWidget(m_text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

QString LaneEmpty::text() const {
    return m_text->text();
}

void LaneEmpty::setText(const QString& text) {
    m_text->setText(TextBlock(text, TextStyle::callout(), 0));
}

void LaneEmpty::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(SystemColors::withOpacity(SystemColors::primary(m_appearance->colorScheme()), 0.12), 1);
    pen.setDashPattern({4, 3});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace tallix
