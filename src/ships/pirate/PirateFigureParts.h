#pragma once
// Small pieces several pirate figureheads share: the spiral curl and the turn that makes a
// flat disc on a ship's side face outward.
#include <QPainterPath>
#include <QPointF>
#include <QVector3D>

namespace tallix::PaperweightShipFactory {

// A band 0.3 wide winding about 1.55 turns around `centre`, its middle from radius `scale`
// in to 0.17·scale; the inner edge keeps at least 0.03 from the centre. 37 outer points,
// then the 37 inner ones back, closed.
QPainterPath pirateCurlOutline(const QPointF& centre, double scale);

// Euler angles for a disc on side `side` (−1 or +1): turned by π about y on the −z side so
// that it faces away from the keel plane.
QVector3D pirateOutward(float side);

} // namespace tallix::PaperweightShipFactory
