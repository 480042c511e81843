#include "ui/drawing/FocusRing.h"
#include "ui/drawing/SystemColors.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace tallix::FocusRing {

namespace {

class RingOver : public QObject {
  public:
    RingOver(QWidget* control, AppearanceSource* appearance, double radius, double inset)
        : QObject(control), m_control(control), m_appearance(appearance), m_radius(radius), m_inset(inset) {
        control->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_control || event->type() != QEvent::Paint)
            return false;
        // The control paints first, through its own handler (filters are not asked again).
        static_cast<QObject*>(m_control)->event(event);
        if (shows(m_control)) {
            QPainter painter(m_control);
            paint(painter, QRectF(m_control->rect()).adjusted(m_inset, m_inset, -m_inset, -m_inset), m_radius,
                  colour(m_appearance ? m_appearance->colorScheme() : ColorScheme::light));
        }
        return true;
    }

  private:
    QWidget* m_control;
    QPointer<AppearanceSource> m_appearance;
    double m_radius;
    double m_inset;
};

} // namespace

QColor colour(ColorScheme scheme) {
    return SystemColors::blue(scheme);
}

bool shows(const QWidget* widget) {
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paint(QPainter& painter, const QRectF& bounds, double radius, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, width));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its path: half its width in from the bounds.
    const double half = width / 2;
    painter.drawRoundedRect(bounds.adjusted(half, half, -half, -half), radius, radius);
    painter.restore();
}

void drawOver(QWidget* widget, AppearanceSource* appearance, double radius, double inset) {
    new RingOver(widget, appearance ? appearance : AppearanceSource::shared(), radius, inset);
}

} // namespace tallix::FocusRing
