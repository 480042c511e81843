#pragma once
// One window's ring in a quota row: the faint track, the arc of what is left, its glow and,
// for a critical window, the red pulse behind it.
#include "core/appearance/AppearanceSource.h"
#include "core/usage/QuotaSeverity.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <optional>

class QPainter;

namespace tallix::QuotaArc {

// The share of the ring drawn: all of it for a used-up window (0 % or less), else the
// remaining percent over 100, within 0...1; nothing for a percent that is not a number.
double filledFraction(double remainingPercent);

// The pulse's swing, 0...1 and back every 1.24 s, at t seconds since 2001-01-01 UTC.
double pulsePhase(double t);

// The ring's centre line from twelve o'clock, clockwise, over fraction of the circle.
QPainterPath arcPath(QPointF centre, double diameter, double fraction);

// A full circle stroked with flat ends.
void paintTrack(QPainter& painter, QPointF centre, double diameter, double lineWidth, const QColor& colour);

// The arc for remainingPercent in the severity's colour, with its glow.
void paintArc(QPainter& painter, QPointF centre, double diameter, double lineWidth, double remainingPercent,
              QuotaSeverity severity, ColorScheme scheme);

// A critical window's red pulse, drawn behind its arc, at pulse phase p (1 holds it still).
void paintPulse(QPainter& painter, QPointF centre, double diameter, double lineWidth, double remainingPercent,
                ColorScheme scheme, double pulse);

} // namespace tallix::QuotaArc
