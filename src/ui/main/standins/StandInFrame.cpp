#include "ui/main/standins/StandInFrame.h"

#include "core/appearance/AppearanceSource.h"
#include "ui/drawing/SystemColors.h"
#include "ui/settings/SettingsStyle.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tallix {

StandInFrame::StandInFrame(const QString& name, int minimumHeight, QWidget* parent) : QFrame(parent) {
    setObjectName(name);
    setMinimumHeight(minimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(2);
    layout->addStretch(1);
    layout->addWidget(SettingsStyle::label(name, SettingsStyle::Size::caption, SettingsStyle::Tint::tertiary),
                      0, Qt::AlignCenter);
    m_detail = SettingsStyle::label(QString(), SettingsStyle::Size::caption, SettingsStyle::Tint::secondary);
    m_detail->hide();
    layout->addWidget(m_detail, 0, Qt::AlignCenter);
    layout->addStretch(1);
}

void StandInFrame::setDetail(const QString& detail) {
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
}

void StandInFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = AppearanceSource::shared()->colorScheme();
    QPen pen(SystemColors::withOpacity(SystemColors::secondary(scheme), 0.5));
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace tallix
