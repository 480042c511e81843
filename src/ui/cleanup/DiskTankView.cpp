#include "ui/cleanup/DiskTankView.h"
#include "ui/cleanup/CleanupKit.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/WaterShape.h"
#include "ui/rail/SeverityStyle.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tallix {

namespace {

constexpr double easeMilliseconds = 1100;
// Seconds from 1970 to 2001, the wave clock's reference date.
constexpr qint64 referenceOffset = 978307200;

struct Form {
    QSize size;
    double radius;
    double percentPoints;
    double labelPoints;
};

Form form(bool compact) {
    return compact ? Form{QSize(78, 98), 20, 20, 10} : Form{QSize(104, 132), 26, 26, 11};
}

} // namespace

double DiskTankView::Level::shown() const {
    if (!since.isValid())
        return to;
    const double progress = std::min(1.0, double(since.elapsed()) / easeMilliseconds);
    return from + (to - from) * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
}

void DiskTankView::Level::set(double target, bool animated) {
    if (target == to)
        return;
    from = shown();
    to = target;
    if (animated)
        since.start();
    else
        since.invalidate();
}

DiskTankView::DiskTankView(DiskTank tank, AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_tank(std::move(tank)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setFixedSize(sizeHint());
    m_level.set(m_tank.level(), false);
    m_secondary.set(m_tank.secondaryLevel(), false);
    m_timer.setInterval(tickInterval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // An ease that ended stands still.
        for (Level* level : {&m_level, &m_secondary})
            if (level->since.isValid() && level->since.elapsed() >= easeMilliseconds)
                level->since.invalidate();
        update();
    });
    connect(m_appearance, &AppearanceSource::changed, this, [this] {
        updateTicking();
        update();
    });
    describe();
}

QSize DiskTankView::sizeHint() const {
    return form(m_tank.compact).size;
}

void DiskTankView::setTank(const DiskTank& tank) {
    const bool animated = isAnimating();
    m_tank = tank;
    setFixedSize(sizeHint());
    m_level.set(m_tank.level(), animated);
    m_secondary.set(m_tank.secondaryLevel(), animated);
    describe();
    update();
}

bool DiskTankView::isAnimating() const {
    return isVisible() && window()->isActiveWindow() && !m_appearance->reduceMotion();
}

double DiskTankView::phase() const {
    if (!isAnimating())
        return 0.6;
    const double seconds = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - double(referenceOffset);
    // The wave repeats every 2π, so the phase is kept small without a jump.
    return std::fmod(seconds * 1.4, 2 * M_PI);
}

QColor DiskTankView::waterColour() const {
    return SeverityStyle::severityColor(m_tank.severity(), m_appearance->colorScheme());
}

void DiskTankView::updateTicking() {
    if (isAnimating()) {
        if (!m_timer.isActive())
            m_timer.start();
        return;
    }
    m_timer.stop();
    // Still water: an ease under way ends where it was going.
    m_level.since.invalidate();
    m_secondary.since.invalidate();
    update();
}

void DiskTankView::describe() {
    setAccessibleName(QStringLiteral("Disk"));
    setAccessibleDescription(m_tank.accessibilityText());
}

void DiskTankView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange)
        updateTicking();
    QWidget::changeEvent(event);
}

void DiskTankView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Activation is told to the window; a tank inside a page hears of it here.
    window()->removeEventFilter(this);
    window()->installEventFilter(this);
    updateTicking();
}

void DiskTankView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTicking();
}

bool DiskTankView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() &&
        (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate))
        QTimer::singleShot(0, this, &DiskTankView::updateTicking);
    return QWidget::eventFilter(watched, event);
}

void DiskTankView::paintEvent(QPaintEvent*) {
    const Form shape = form(m_tank.compact);
    const ColorScheme scheme = m_appearance->colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, shape.radius, shape.radius);

    // The glass, then the water clipped to it: the back water at today's level, the front
    // water at the level after clearing.
    painter.fillPath(outline, SystemColors::regularMaterial(scheme));
    painter.save();
    painter.setClipPath(outline);
    const QColor water = waterColour();
    const double t = phase();
    painter.fillPath(WaterShape{m_secondary.shown(), t + 1.7, 2.5, 70}.path(box),
                     SystemColors::withOpacity(water, 0.24));
    painter.fillPath(WaterShape{m_level.shown(), t, 2.5, 70}.path(box),
                     SystemColors::withOpacity(water, 0.5));
    painter.restore();

    const QFont percentFont = CleanupKit::font(shape.percentPoints, QFont::Bold, true);
    const QFont labelFont = CleanupKit::font(shape.labelPoints, QFont::DemiBold, true);
    const QFontMetricsF percentMetrics(percentFont);
    const QFontMetricsF labelMetrics(labelFont);
    const double top = (box.height() - percentMetrics.height() - labelMetrics.height()) / 2 + box.top();
    painter.setFont(percentFont);
    painter.setPen(SystemColors::primary(scheme));
    painter.drawText(QRectF(box.left(), top, box.width(), percentMetrics.height()), Qt::AlignCenter,
                     m_tank.percent());
    painter.setFont(labelFont);
    painter.setPen(SystemColors::withOpacity(SystemColors::primary(scheme), 0.7));
    painter.drawText(QRectF(box.left(), top + percentMetrics.height(), box.width(), labelMetrics.height()),
                     Qt::AlignCenter, m_tank.label());

    painter.setPen(QPen(SystemColors::withOpacity(SystemColors::primary(scheme), 0.16), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

} // namespace tallix
