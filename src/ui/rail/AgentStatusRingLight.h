#pragma once
// The softly breathing coloured ring a quota row draws around its arcs while an agent session
// of its tool is active: a thin ring and a wider glow ring whose thickness follows the
// breathing curve. Still (thickness 4) under Reduce Motion; clear, and so invisible, for an
// idle phase. It takes no clicks or hover. The view that holds it drives its frames.
#include "core/agents/CodexAgentPhase.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace tallix {

class AgentStatusRingLight {
  public:
    AgentStatusRingLight(CodexAgentPhase phase, double diameter, bool isHovered)
        : m_phase(phase), m_diameter(diameter), m_isHovered(isHovered) {}

    CodexAgentPhase phase() const { return m_phase; }
    double diameter() const { return m_diameter; }
    bool isHovered() const { return m_isHovered; }

    // The phase's colour; clear for idle.
    QColor color() const;
    // Whether frames change over time: a phase other than idle without Reduce Motion.
    bool animates(bool reduceMotion) const;

    struct Frame {
        double thickness;   // of the glow ring, points
        double intensity;   // 0.52...0.80
        double thinOpacity; // the thin ring's opacity
        double glowOpacity; // the glow ring's opacity
    };
    // The frame at t seconds since 2001-01-01 UTC.
    Frame frame(double t, bool reduceMotion) const;

    // The (d + 10)-point square it is laid out in, around centre.
    QRectF frameRect(QPointF centre) const;

    void paint(QPainter& painter, QPointF centre, double t, bool reduceMotion) const;

  private:
    CodexAgentPhase m_phase;
    double m_diameter;
    bool m_isHovered;
};

} // namespace tallix
