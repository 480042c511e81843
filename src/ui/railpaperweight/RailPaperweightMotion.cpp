#include "ui/railpaperweight/RailPaperweightMotion.h"

#include "core/paperweights/RailPaperweightShipTiming.h"

#include <algorithm>
#include <cmath>

namespace tallix {

RailPaperweightMotion::RailPaperweightMotion(const PaperweightConfiguration& configuration,
                                             std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock::live()), m_simulation(configuration),
      m_frame(m_simulation) {}

double RailPaperweightMotion::uptime() const {
    return double(m_clock->now().toMSecsSinceEpoch()) / 1000.0;
}

void RailPaperweightMotion::publishFrame() {
    RailPaperweightFrame frame(m_simulation);
    if (frame == m_frame)
        return;
    m_frame = std::move(frame);
    emit changed();
}

void RailPaperweightMotion::setShipTime(std::optional<double> time) {
    if (time == m_shipTime)
        return;
    m_shipTime = time;
    emit changed();
}

void RailPaperweightMotion::start() {
    m_timer.reset();
    const quint64 generation = ++m_generation;
    m_startedAt = uptime();
    setShipTime(animatesShip ? std::optional<double>(0) : std::nullopt);
    m_previous = m_startedAt;
    tick(generation);
}

void RailPaperweightMotion::tick(quint64 generation) {
    const double now = uptime();
    m_ticking = true;
    const std::optional<double> interval = advance(now, m_previous, generation);
    m_ticking = false;
    // advance may have stopped or restarted the loop.
    if (generation != m_generation)
        return;
    if (!interval) {
        m_timer.reset();
        return;
    }
    m_previous = now;
    m_timer = m_clock->startTimer(std::chrono::milliseconds(qint64(std::llround(*interval * 1000))), false,
                                  this, [this, generation] { tick(generation); });
}

std::optional<double> RailPaperweightMotion::advance(double now, double previous, quint64 generation) {
    if (!hovered || generation != m_generation)
        return std::nullopt;
    const bool liquidMoves = m_simulation.energy() >= PaperweightSimulation::restingEnergy;
    if (liquidMoves) {
        m_simulation.step(std::clamp(now - previous, 1.0 / 120, liquidTick));
        publishFrame();
    }
    const bool moving = m_simulation.energy() >= PaperweightSimulation::restingEnergy;
    if (animatesShip) {
        const int k = RailPaperweightShipTiming::frameIndex(now - m_startedAt);
        setShipTime(k * RailPaperweightShipTiming::frameDuration);
    } else if (!moving) {
        return std::nullopt;
    }
    return moving ? liquidTick : shipTick;
}

void RailPaperweightMotion::stop() {
    ++m_generation;
    m_timer.reset();
    hovered = false;
    setShipTime(std::nullopt);
    m_simulation.settle();
    publishFrame();
}

} // namespace tallix
