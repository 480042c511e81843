#pragma once
// The four tool marks we draw ourselves (Claude, Cursor, Grok, Gemini), for when no picture
// of the tool is at hand.
#include "core/domain/AIToolID.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace tallix::BrandMark {

// Whether a mark is drawn for this tool.
bool has(const AIToolID& id);

// The centred square of side min(width, height) in area.
QRectF centredSquare(const QRectF& area);

// Draws the tool's mark in the centred square of area in colour; nothing for other tools.
void paint(QPainter& painter, const QRectF& area, const AIToolID& id, const QColor& colour);

// The marks' geometry in the square of side w around centre c.
QPainterPath claudeRays(QPointF c, double w);
QPainterPath cursorTopFace(QPointF c, double w);
QPainterPath cursorLeftFace(QPointF c, double w);
QPainterPath cursorOutline(QPointF c, double w);
QPainterPath grokDisc(QPointF c, double w);
QPainterPath geminiStar(QPointF c, double w);

} // namespace tallix::BrandMark
