#include "ui/paperweights/PaperweightRowBar.h"
#include "ui/drawing/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tallix {

PaperweightRowBar::PaperweightRowBar(double share, QColor colour, QWidget* parent)
    : QWidget(parent), m_share(share), m_colour(std::move(colour)) {
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
}

void PaperweightRowBar::set(double share, const QColor& colour) {
    if (share == m_share && colour == m_colour)
        return;
    m_share = share;
    m_colour = colour;
    update();
}

double PaperweightRowBar::filledWidth(double share, double width) {
    if (std::isnan(share))
        return 0;
    return std::clamp(share, 0.0, 1.0) * width;
}

void PaperweightRowBar::paint(QPainter& painter, const QRectF& track, double share, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = track.height() / 2;
    painter.setBrush(SystemColors::withOpacity(colour, 0.12));
    painter.drawRoundedRect(track, radius, radius);
    const double filled = filledWidth(share, track.width());
    if (filled > 0) {
        painter.setBrush(SystemColors::withOpacity(colour, 0.75));
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(filled, track.height())), radius, radius);
    }
    painter.restore();
}

void PaperweightRowBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF track(0, (height() - barHeight) / 2.0, width(), barHeight);
    paint(painter, track, m_share, m_colour);
}

} // namespace tallix
