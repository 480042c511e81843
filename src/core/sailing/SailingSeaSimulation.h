#pragma once
// The sea line and the small ship of an atmosphere: two travelling sine trains and a decaying
// shake swell, a ship that drifts from side to side, tilts with the water and floats on the
// highest water under its hull. View coordinates: points, y down. Main thread; no drawing.
#include "core/paperweights/PaperweightBoat.h"
#include "core/weather/CruiseWeather.h"

#include <QSizeF>

#include <optional>

namespace tallix {

class SailingSeaSimulation {
  public:
    // Where the anchor sits in the ship picture, as a share of its height from the top.
    static constexpr double anchorFromTop = 0.711639549436796;
    static constexpr double anchorFromBottom = 0.28836045056320403;

    // Sizes the scene (negative or non-finite components become 0), takes the profile (the
    // weather's own when none is given), refits the ship; a new size or layout pins it.
    void configure(QSizeF size, bool compact, CruiseWeather weather,
                   std::optional<CruiseSeaProfile> profile = std::nullopt);
    // Advances by dt (capped at 0.25 s) in substeps of at most 1/120 s; ignores a dt that
    // is not positive and finite.
    void step(double dt);
    // Kicks the swell and throws the ship; successive shakes alternate direction.
    void shake(double amplitude);
    // Stops all motion and sets the ship on the water at its drift position.
    void settle();
    // The y of the sea surface at x.
    double surface(double x) const;

    double time() const { return m_time; }
    double oceanTime() const { return m_oceanTime; }
    const PaperweightBoat& boat() const { return m_boat; }
    QSizeF shipSize() const { return m_shipSize; }
    QSizeF size() const { return m_size; }
    bool compact() const { return m_compact; }
    const CruiseSeaProfile& profile() const { return m_profile; }
    double shakeHeight() const { return m_shakeHeight; }
    double shakeVelocity() const { return m_shakeVelocity; }

    double seaLevel() const;
    double waveScale() const;
    double margin() const;
    double driftAmplitude() const;

  private:
    bool hasSize() const { return m_size.width() > 0 && m_size.height() > 0; }
    double driftX() const;
    double driftVelocity() const;
    double floatLevel(double angle) const;
    void updateShipSize();
    // What the surface needs from the size, ship and profile, worked out once per configuration.
    void updateWaves();
    // levelAtAngle: the float level already found at the boat's present angle and position.
    void boundBoat(bool pinToSurface, std::optional<double> levelAtAngle = std::nullopt);
    void advance(double dt);

    double m_time = 0;
    double m_oceanTime = 0;
    PaperweightBoat m_boat;
    QSizeF m_shipSize{0, 0};
    QSizeF m_size{0, 0};
    bool m_compact = false;
    CruiseSeaProfile m_profile = CruiseWeatherCoding::seaProfile(CruiseWeather::sunny);
    double m_waveLength = 1;
    double m_amplitude = 0;
    double m_shakeHeight = 0;
    double m_shakeVelocity = 0;
    int m_shakeSequence = 0;
};

} // namespace tallix
