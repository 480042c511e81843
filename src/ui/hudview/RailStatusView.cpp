#include "ui/hudview/RailStatusView.h"
#include "ui/drawing/SystemColors.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/hudview/RailFooter.h"
#include "ui/hudview/RailText.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tallix {

namespace {
constexpr double circleFrame = 34;
constexpr double statusSpacing = 7;

double statusTitleHeight() {
    return std::ceil(QFontMetricsF(RailText::caption(true)).height());
}
} // namespace

RailStatusView::RailStatusView(QString title, RailFooter* footer, AppearanceSource* appearance,
                               std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)), m_footer(footer),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_footer->setParent(this);
    m_spinner = new ProgressSpinner(16, m_appearance, std::move(clock), this);
    setAccessibleName(m_title);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

QRectF RailStatusView::circleRect() const {
    const double total =
        circleFrame + statusSpacing + statusTitleHeight() + statusSpacing + RailFooter::height;
    return QRectF((width() - circleFrame) / 2, (height() - total) / 2, circleFrame, circleFrame);
}

QRectF RailStatusView::titleRect() const {
    return QRectF(0, circleRect().bottom() + statusSpacing, width(), statusTitleHeight());
}

void RailStatusView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRectF circle = circleRect();
    m_spinner->move(static_cast<int>(std::lround(circle.center().x() - m_spinner->width() / 2.0)),
                    static_cast<int>(std::lround(circle.center().y() - m_spinner->height() / 2.0)));
    m_footer->setGeometry(0, static_cast<int>(std::lround(titleRect().bottom() + statusSpacing)), width(),
                          RailFooter::height);
}

void RailStatusView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = m_appearance->colorScheme();
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::withOpacity(SystemColors::blue(scheme), 0.14));
    painter.drawEllipse(circleRect());
    RailText::drawLine(painter, titleRect(), m_title, RailText::caption(true), SystemColors::primary(scheme));
}

} // namespace tallix
