#include "core/paperweights/PaperweightSimulation.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallix {

PaperweightSimulation::PaperweightSimulation(const PaperweightConfiguration& configuration)
    : m_configuration(configuration), m_currentLevels(layout(configuration)),
      m_targetLevels(m_currentLevels) {
    m_boat.x = boatStartX;
    m_boat.y = std::max(surfaceHeight(m_boat.x), boatFloor);
}

QList<double> PaperweightSimulation::layout(const PaperweightConfiguration& configuration) {
    const qsizetype count = configuration.layers.size();
    QList<double> levels(count, 0.0);
    const qint64 capacity = configuration.capacityBytes;
    const bool anyAmount = std::any_of(configuration.layers.begin(), configuration.layers.end(),
                                       [](const PaperweightLayer& layer) { return layer.bytes >= 1; });
    if (capacity < 1 || !anyAmount)
        return levels;
    QList<double> thickness(count);
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        thickness[i] =
            double(std::max<qint64>(configuration.layers[i].bytes, 0)) / double(capacity) * fullHeight;
        sum += thickness[i];
    }
    const double scale = sum > fullHeight ? fullHeight / sum : 1.0;
    double running = 0;
    for (qsizetype i = 0; i < count; ++i) {
        running += thickness[i] * scale;
        levels[i] = running;
    }
    return levels;
}

void PaperweightSimulation::update(const PaperweightConfiguration& configuration) {
    if (configuration == m_configuration)
        return;
    QHash<QString, double> drawn;
    for (qsizetype i = 0; i < m_configuration.layers.size() && i < m_currentLevels.size(); ++i) {
        const double below = i == 0 ? 0 : m_currentLevels[i - 1];
        if (!drawn.contains(m_configuration.layers[i].id))
            drawn.insert(m_configuration.layers[i].id, m_currentLevels[i] - below);
    }
    m_configuration = configuration;
    m_targetLevels = layout(configuration);
    m_currentLevels = QList<double>(m_targetLevels.size(), 0.0);
    double running = 0;
    for (qsizetype i = 0; i < m_targetLevels.size(); ++i) {
        const double targetBelow = i == 0 ? 0 : m_targetLevels[i - 1];
        const auto kept = drawn.constFind(configuration.layers[i].id);
        running += kept != drawn.constEnd() ? *kept : m_targetLevels[i] - targetBelow;
        m_currentLevels[i] = running;
    }
    if (running > fullHeight) {
        for (double& level : m_currentLevels)
            level *= fullHeight / running;
    }
    boundWaves();
    boundBoat();
}

void PaperweightSimulation::step(double dt) {
    if (!(dt > 0) || !std::isfinite(dt))
        return;
    dt = std::min(dt, 0.05);
    // 120 substeps a second or finer; the small allowance keeps 0.05 s at six.
    const int substeps = std::max(1, int(std::ceil(dt * 120 - 1e-9)));
    const double h = dt / substeps;
    for (int i = 0; i < substeps; ++i)
        advance(h);
    if (energy() < restingEnergy)
        settle();
}

void PaperweightSimulation::advance(double h) {
    const std::array<double, columnCount> heights = m_waveHeights;
    for (int i = 0; i < columnCount; ++i) {
        const double left = heights[std::max(i - 1, 0)];
        const double right = heights[std::min(i + 1, columnCount - 1)];
        const double height = heights[i];
        m_waveVelocities[i] =
            (m_waveVelocities[i] + h * (-height * 9 + (left + right - 2 * height) * 520)) * 0.996;
    }
    for (int i = 0; i < columnCount; ++i)
        m_waveHeights[i] += h * m_waveVelocities[i];
    boundWaves();

    const double slope = (surfaceHeight(m_boat.x + 12) - surfaceHeight(m_boat.x - 12)) / 24;
    m_boat.velocityX = (m_boat.velocityX + h * (slope * -520)) * 0.995;
    m_boat.x += h * m_boat.velocityX;
    if (m_boat.x < boatMinX) {
        m_boat.x = boatMinX;
        m_boat.velocityX = 0.4 * std::abs(m_boat.velocityX);
    } else if (m_boat.x > boatMaxX) {
        m_boat.x = boatMaxX;
        m_boat.velocityX = -0.4 * std::abs(m_boat.velocityX);
    }

    const double surface = surfaceHeight(m_boat.x);
    m_boat.velocityY = (m_boat.velocityY + h * (surface - m_boat.y) * 160) * 0.9;
    m_boat.y += h * m_boat.velocityY;

    const double target = std::clamp(std::atan(slope), -0.35, 0.35);
    m_boat.angularVelocity = (m_boat.angularVelocity + h * (target - m_boat.angle) * 90) * 0.88;
    m_boat.angle += h * m_boat.angularVelocity;

    const double ease = std::min(h * 2.5, 1.0);
    for (qsizetype i = 0; i < m_currentLevels.size(); ++i)
        m_currentLevels[i] += (m_targetLevels[i] - m_currentLevels[i]) * ease;

    boundWaves();
    boundBoat();
}

void PaperweightSimulation::shake(double amplitude) {
    if (!std::isfinite(amplitude))
        return;
    amplitude = std::clamp(amplitude, -1000.0, 1000.0);
    for (int i = 0; i < columnCount; ++i)
        m_waveVelocities[i] += amplitude * std::cos(i * std::numbers::pi / (columnCount - 1));
    m_randomState = m_randomState * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = double(m_randomState >> 11) * 0x1.0p-53;
    m_boat.velocityX += (u - 0.5) * 160;
}

void PaperweightSimulation::settle() {
    m_currentLevels = m_targetLevels;
    m_waveHeights.fill(0);
    m_waveVelocities.fill(0);
    m_boat.velocityX = 0;
    m_boat.velocityY = 0;
    m_boat.angle = 0;
    m_boat.angularVelocity = 0;
    boundBoat();
    m_boat.y = std::max(surfaceHeight(m_boat.x), boatFloor);
}

double PaperweightSimulation::energy() const {
    double waves = 0;
    for (double v : m_waveVelocities)
        waves += v * v;
    double levels = 0;
    for (qsizetype i = 0; i < m_currentLevels.size(); ++i)
        levels += std::abs(m_targetLevels[i] - m_currentLevels[i]);
    return waves / columnCount + 5 * levels + 0.05 * m_boat.velocityX * m_boat.velocityX +
           0.1 * m_boat.velocityY * m_boat.velocityY + 50 * m_boat.angularVelocity * m_boat.angularVelocity;
}

double PaperweightSimulation::wave(double x) const {
    double p = x / columnSpacing;
    if (!std::isfinite(p) || p < 0)
        p = 0;
    p = std::min(p, double(columnCount - 1));
    const int i = std::min(int(std::floor(p)), columnCount - 2);
    const double t = p - i;
    return (1 - t) * m_waveHeights[i] + t * m_waveHeights[i + 1];
}

double PaperweightSimulation::topLevel() const {
    return m_currentLevels.isEmpty() ? 0 : m_currentLevels.last();
}

double PaperweightSimulation::surfaceHeight(double x) const {
    const double top = topLevel();
    if (top <= 0)
        return 0;
    return std::clamp(top + wave(x), 0.0, surfaceCeiling);
}

void PaperweightSimulation::boundWaves() {
    const double top = topLevel();
    if (top <= 0) {
        m_waveHeights.fill(0);
        m_waveVelocities.fill(0);
        return;
    }
    const double low = std::min(top, 3.0) - top;
    const double high = surfaceCeiling - top;
    for (double& height : m_waveHeights)
        height = std::clamp(height, low, high);
}

void PaperweightSimulation::boundBoat() {
    if (!std::isfinite(m_boat.x))
        m_boat.x = boatStartX;
    if (!std::isfinite(m_boat.y))
        m_boat.y = surfaceHeight(m_boat.x);
    m_boat.x = std::clamp(m_boat.x, boatMinX, boatMaxX);
    const double floor = std::max(surfaceHeight(m_boat.x), boatFloor);
    if (m_boat.y < floor) {
        m_boat.y = floor;
        if (m_boat.velocityY < 0)
            m_boat.velocityY = 0;
    }
    if (m_boat.y > surfaceCeiling) {
        m_boat.y = surfaceCeiling;
        if (m_boat.velocityY > 0)
            m_boat.velocityY = 0;
    }
    m_boat.angle = std::clamp(m_boat.angle, -0.35, 0.35);
}

} // namespace tallix
