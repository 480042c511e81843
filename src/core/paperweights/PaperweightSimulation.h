#pragma once
// One paperweight as a 2D cross-section: the layers stacked as liquid bands whose heights ease
// toward their targets, a top surface of spring-coupled wave columns that slosh when shaken,
// and a boat that slides down the slope, bobs and rocks. No timer of its own: the owner steps
// it and stops stepping once energy() falls below restingEnergy. Main thread.
//
// Model space: x from 0 to width across the vessel, heights upward from its bottom.
#include "core/paperweights/PaperweightBoat.h"
#include "core/paperweights/PaperweightConfiguration.h"

#include <array>

#include <QList>

namespace tallix {

class PaperweightSimulation {
  public:
    static constexpr int columnCount = 64;
    static constexpr double width = 440;
    static constexpr double fullHeight = 120.9736842105263;
    static constexpr double surfaceCeiling = fullHeight + 4;
    static constexpr double columnSpacing = width / (columnCount - 1);
    static constexpr double boatMinX = 68;
    static constexpr double boatMaxX = 372;
    static constexpr double boatFloor = 28;
    static constexpr double boatStartX = 0.42 * width;
    static constexpr quint64 seed = 0x5EED120;
    // Below this the liquid counts as resting.
    static constexpr double restingEnergy = 0.25;

    explicit PaperweightSimulation(const PaperweightConfiguration& configuration);

    // Layers kept by id flow from their drawn thickness to the new one; new layers are there at
    // once. An equal configuration changes nothing.
    void update(const PaperweightConfiguration& configuration);
    // Advances by dt seconds (at most 0.05, in substeps of at most 1/120 s); settles once the
    // energy falls below restingEnergy. A dt that is not positive and finite does nothing.
    void step(double dt);
    // Pushes one side of the surface up and the other down, and kicks the boat sideways by a
    // seeded random amount. Amplitude limited to ±1000; a non-finite one does nothing.
    void shake(double amplitude);
    // Everything at rest at once; the random state is kept.
    void settle();

    double energy() const;
    // Surface displacement at a model x, between the two nearest columns.
    double wave(double x) const;
    // Top level plus the wave there, within 0…surfaceCeiling; 0 without liquid.
    double surfaceHeight(double x) const;

    const PaperweightConfiguration& configuration() const { return m_configuration; }
    const QList<double>& currentLevels() const { return m_currentLevels; }
    const QList<double>& targetLevels() const { return m_targetLevels; }
    const std::array<double, columnCount>& waveHeights() const { return m_waveHeights; }
    const std::array<double, columnCount>& waveVelocities() const { return m_waveVelocities; }
    const PaperweightBoat& boat() const { return m_boat; }
    quint64 randomState() const { return m_randomState; }

    // The cumulative top heights of the configuration's layers, bottom first.
    static QList<double> layout(const PaperweightConfiguration& configuration);

  private:
    void advance(double h);
    void boundWaves();
    void boundBoat();
    double topLevel() const;

    PaperweightConfiguration m_configuration;
    QList<double> m_currentLevels;
    QList<double> m_targetLevels;
    std::array<double, columnCount> m_waveHeights{};
    std::array<double, columnCount> m_waveVelocities{};
    PaperweightBoat m_boat;
    quint64 m_randomState = seed;
};

} // namespace tallix
