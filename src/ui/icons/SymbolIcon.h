#pragma once
// Our own small set of single-colour symbols, named like the symbols our views ask for
// ("gearshape", "wifi.slash", "cpu", ...). Each is drawn from vector paths on a 24-point grid
// and scaled to the rectangle it is given.
#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace tallix::SymbolIcon {

// Whether the set has a symbol of this name.
bool has(const QString& name);

// Every name in the set.
QStringList names();

// Draws the symbol centred in rect, scaled to fit, in colour. A name the set lacks draws the
// generic "cpu" chip (the symbol of tools we know nothing about).
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour);

} // namespace tallix::SymbolIcon
