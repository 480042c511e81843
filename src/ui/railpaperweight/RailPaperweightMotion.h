#pragma once
// The moving part of a rail paperweight: its liquid, the frame drawn from it and the time of the
// ship's animation strip, with the loop that steps them. The loop ticks every 0.05 s while the
// liquid moves and every 0.2 s while only the ship does, ends by itself once both rest, and is
// ended by stop(). Every start and stop raises the generation, so a tick of an older loop never
// acts. Main thread; time from the injected clock.
#include "core/async/Clock.h"
#include "core/paperweights/PaperweightSimulation.h"
#include "core/paperweights/RailPaperweightFrame.h"

#include <QObject>

#include <memory>
#include <optional>

namespace tallix {

class RailPaperweightMotion : public QObject {
    Q_OBJECT
  public:
    static constexpr double shakeAmplitude = 130;
    static constexpr double liquidTick = 0.05;
    static constexpr double shipTick = 0.2;

    explicit RailPaperweightMotion(const PaperweightConfiguration& configuration,
                                   std::shared_ptr<Clock> clock = Clock::live(), QObject* parent = nullptr);

    const RailPaperweightFrame& frame() const { return m_frame; }
    // Seconds into the ship's loop, a multiple of 0.2; none for a still ship.
    std::optional<double> shipTime() const { return m_shipTime; }
    PaperweightSimulation& simulation() { return m_simulation; }
    const PaperweightSimulation& simulation() const { return m_simulation; }

    // The animation is wanted.
    bool hovered = false;
    // The ship is animated, which keeps the loop going after the liquid rests.
    bool animatesShip = true;

    quint64 generation() const { return m_generation; }
    bool isRunning() const { return bool(m_timer) || m_ticking; }

    void start();
    // One tick of the loop started with generation: seconds until the next one, or none to end it.
    std::optional<double> advance(double now, double previous, quint64 generation);
    void stop();

    void publishFrame();
    void setShipTime(std::optional<double> time);

  signals:
    // The frame or the ship's time changed.
    void changed();

  private:
    double uptime() const;
    void tick(quint64 generation);

    std::shared_ptr<Clock> m_clock;
    PaperweightSimulation m_simulation;
    RailPaperweightFrame m_frame;
    std::optional<double> m_shipTime;
    std::unique_ptr<ClockTimer> m_timer;
    quint64 m_generation = 0;
    double m_startedAt = 0;
    double m_previous = 0;
    bool m_ticking = false;
};

} // namespace tallix
