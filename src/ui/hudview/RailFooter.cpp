#include "ui/hudview/RailFooter.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SystemColors.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/hudview/RailIconButton.h"
#include "ui/icons/SymbolIcon.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace tallix {

namespace {
constexpr int indicatorSide = 16;
constexpr int buttonSpacing = 6;
// Button, indicator, button.
constexpr int contentWidth = RailIconButton::side * 2 + indicatorSide + buttonSpacing * 2;
} // namespace

RailFooter::RailFooter(FooterStatus status, RailIconButton* refreshButton, RailIconButton* settingsButton,
                       AppearanceSource* appearance, std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_status(status), m_refreshButton(refreshButton), m_settingsButton(settingsButton),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(height);
    m_refreshButton->setParent(this);
    m_settingsButton->setParent(this);
    m_spinner = new ProgressSpinner(10, m_appearance, std::move(clock), this);
    setMinimumWidth(contentWidth + 6);
    m_spinner->setVisible(m_status == FooterStatus::connecting);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

void RailFooter::setStatus(FooterStatus status) {
    if (status == m_status)
        return;
    m_status = status;
    m_spinner->setVisible(m_status == FooterStatus::connecting);
    update();
}

void RailFooter::setFade(double opacity, bool interactive) {
    m_interactive = interactive;
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    m_refreshButton->setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    m_settingsButton->setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    if (opacity == m_fade)
        return;
    m_fade = opacity;
    m_refreshButton->setPaintOpacity(opacity);
    m_settingsButton->setPaintOpacity(opacity);
    m_spinner->setPaintOpacity(opacity);
    update();
}

QString RailFooter::statusText() const {
    switch (m_status) {
    case FooterStatus::current:
        return QStringLiteral("Usage is current");
    case FooterStatus::stale:
        return QStringLiteral("Showing the last usage; the latest refresh failed");
    case FooterStatus::connecting:
        return QStringLiteral("Connecting to Codex");
    }
    return {};
}

QRect RailFooter::indicatorRect() const {
    const int left = (width() - contentWidth) / 2 + RailIconButton::side + buttonSpacing;
    return QRect(left, (height - indicatorSide) / 2, indicatorSide, indicatorSide);
}

void RailFooter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int left = (width() - contentWidth) / 2;
    const int top = (height - RailIconButton::side) / 2;
    m_refreshButton->move(left, top);
    m_settingsButton->move(left + contentWidth - RailIconButton::side, top);
    const QRect indicator = indicatorRect();
    m_spinner->move(indicator.x() + (indicatorSide - m_spinner->width()) / 2,
                    indicator.y() + (indicatorSide - m_spinner->height()) / 2);
}

void RailFooter::paintEvent(QPaintEvent*) {
    const QRect indicator = indicatorRect();
    if (m_fade <= 0 || m_status == FooterStatus::connecting)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_fade);
    const ColorScheme scheme = m_appearance->colorScheme();
    if (m_status == FooterStatus::current) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::green(scheme));
        painter.drawEllipse(QRectF(indicator).center(), 3.5, 3.5);
    } else {
        SymbolIcon::paint(painter, QRectF(indicator).adjusted(2, 2, -2, -2), QStringLiteral("wifi.slash"),
                          SystemColors::secondary(scheme));
    }
}

bool RailFooter::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (indicatorRect().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), PlainToolTip::markup(statusText()), this, indicatorRect());
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

} // namespace tallix
