#include "core/sailing/SailingSeaSimulation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallix {

namespace {

constexpr double pi = std::numbers::pi;

// The ship's extent from its anchor in ship widths, for the fitting limits.
constexpr double headroomShare = 0.7542712094591925;
constexpr double footroomShare = 0.3520341962100253;
constexpr double sideHalfHeight = 0.4744263662911973;

double finiteOrZero(double v) {
    return std::isfinite(v) && v > 0 ? v : 0;
}

} // namespace

double SailingSeaSimulation::seaLevel() const {
    return m_size.height() * (m_compact ? 0.79 : 0.61);
}

double SailingSeaSimulation::waveScale() const {
    return m_size.height() * (m_compact ? 0.035 : 0.08);
}

double SailingSeaSimulation::margin() const {
    return std::min(0.01 * m_size.height(), 2.0);
}

double SailingSeaSimulation::surface(double x) const {
    const double w = m_size.width();
    const double h = m_size.height();
    if (!(w > 0) || !(h > 0))
        return 0;
    if (!std::isfinite(x))
        x = w / 2;
    const double length = m_waveLength;
    auto phase = [x](double l) { return 2 * pi * std::fmod(x, l) / l; };
    const double phi1 = phase(length);
    const double phi2 = phase(length / 1.8);
    const double scale = waveScale();
    double wave =
        m_amplitude * (std::sin(phi1 - m_oceanTime) + 0.3 * std::sin(phi2 + 0.63 * m_oceanTime + 1.1));
    // A still swell adds nothing: its sine is skipped, the ship's float level samples this often.
    if (m_shakeHeight != 0)
        wave += m_shakeHeight * std::sin(phase(length / 0.75) - 1.2 * m_time + 0.6);
    wave = std::clamp(wave, -scale, scale);
    return seaLevel() + wave;
}

void SailingSeaSimulation::updateWaves() {
    const double w = m_size.width();
    const double ship = 2.8 * m_shipSize.width();
    m_waveLength = ship >= 1 ? std::max(ship, 0.38 * w) : std::max(0.38 * w, 1.0);
    const double a = 0.55 * waveScale();
    const double k = m_compact ? 1.5 : 4;
    m_amplitude = a > 0 ? a * std::tanh(k * (2.2 * double(m_profile.roughness) + 0.5) / a) : 0;
}

double SailingSeaSimulation::driftAmplitude() const {
    if (!hasSize())
        return 0;
    const double w = m_size.width();
    const double room =
        std::max(0.0,
                 w / 2 - std::hypot(m_shipSize.width() / 2, m_shipSize.height() * anchorFromTop) - margin()) *
        0.35;
    const double cap = m_compact ? std::min(w * 0.045, 2.5) : std::min(w * 0.035, 28.0);
    return std::min(room, cap);
}

double SailingSeaSimulation::driftX() const {
    const double period = m_compact ? 18 : 38;
    return m_size.width() / 2 + driftAmplitude() * std::sin(2 * pi * m_time / period);
}

double SailingSeaSimulation::driftVelocity() const {
    const double period = m_compact ? 18 : 38;
    return std::cos(2 * pi * m_time / period) * driftAmplitude() * 2 * pi / period;
}

void SailingSeaSimulation::updateShipSize() {
    if (!hasSize()) {
        m_shipSize = QSizeF(0, 0);
        return;
    }
    const double w = m_size.width();
    const double h = m_size.height();
    const double scale = waveScale();
    const double edge = margin();
    const double head = seaLevel() - scale - edge - std::min(0.003 * scale, 0.05);
    const double foot = h - seaLevel() - scale - edge;
    double width = std::min({
        0.8 * w,
        m_compact ? std::min(0.52 * w, 42.0) : std::clamp(0.28 * w, 220.0, 360.0),
        head < 0 ? 0 : head / headroomShare,
        foot < 0 ? 0 : foot / footroomShare,
        std::max(0.0, w / 2 - edge) / std::hypot(0.5, sideHalfHeight),
    });
    width = std::max(width, 0.0);
    m_shipSize = QSizeF(width, width * 2 / 3);
}

double SailingSeaSimulation::floatLevel(double angle) const {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    double highest = surface(m_boat.x);
    for (int k = -64; k <= 64; ++k) {
        const double along = 0.4 * m_shipSize.width() * k / 64;
        highest = std::min(highest, surface(m_boat.x + c * along) - s * along);
    }
    return highest - std::min(0.003 * waveScale(), 0.05);
}

void SailingSeaSimulation::boundBoat(bool pinToSurface, std::optional<double> levelAtAngle) {
    PaperweightBoat& b = m_boat;
    const double angle = b.angle;
    if (!std::isfinite(b.angle)) {
        b.angle = 0;
        b.angularVelocity = 0;
    } else if (b.angle > 0.35) {
        b.angle = 0.35;
        if (b.angularVelocity > 0)
            b.angularVelocity = 0;
    } else if (b.angle < -0.35) {
        b.angle = -0.35;
        if (b.angularVelocity < 0)
            b.angularVelocity = 0;
    }
    const double level = levelAtAngle && b.angle == angle ? *levelAtAngle : floatLevel(b.angle);
    if (!std::isfinite(b.y) || pinToSurface) {
        b.y = level;
    } else if (b.y > level) {
        b.y = level;
        if (b.velocityY > 0)
            b.velocityY = 0;
    }
    const double c = std::cos(b.angle);
    const double s = std::abs(std::sin(b.angle));
    const double top = margin() + m_shipSize.width() * s / 2 + c * m_shipSize.height() * anchorFromTop;
    if (b.y < top) {
        b.y = top;
        if (b.velocityY < 0)
            b.velocityY = 0;
    }
    const double bottom =
        m_size.height() - m_shipSize.width() * s / 2 - c * m_shipSize.height() * anchorFromBottom - margin();
    if (b.y > bottom) {
        b.y = bottom;
        if (b.velocityY > 0)
            b.velocityY = 0;
    }
}

void SailingSeaSimulation::advance(double dt) {
    m_time += dt;
    m_oceanTime += dt * double(m_profile.speed) * (0.65 * double(m_profile.roughness) + 0.8);
    if (!hasSize())
        return;
    const double scale = waveScale();
    const double v = std::exp(-2.2 * dt) * (m_shakeVelocity - 28 * m_shakeHeight * dt);
    m_shakeHeight += dt * v;
    m_shakeVelocity = v;
    if (std::abs(m_shakeHeight) > 0.85 * scale) {
        m_shakeHeight = std::copysign(0.85 * scale, m_shakeHeight);
        m_shakeVelocity *= 0.3;
    }
    if (std::abs(m_shakeVelocity) + std::abs(m_shakeHeight) < 0.00001) {
        m_shakeHeight = 0;
        m_shakeVelocity = 0;
    }
    PaperweightBoat& b = m_boat;
    b.x = driftX();
    b.velocityX = driftVelocity();
    const double r = std::max(0.12 * m_shipSize.width(), 1.0);
    const double slope = std::atan((surface(b.x + r) - surface(b.x - r)) / (2 * r));
    b.angularVelocity =
        std::pow(0.88, 120 * dt) * (b.angularVelocity + dt * 90 * (std::clamp(slope, -0.35, 0.35) - b.angle));
    b.angle += dt * b.angularVelocity;
    const double level = floatLevel(b.angle);
    b.velocityY = std::pow(0.9, 120 * dt) * (b.velocityY + dt * 160 * (level - b.y));
    b.y += dt * b.velocityY;
    boundBoat(false, level);
}

void SailingSeaSimulation::step(double dt) {
    if (!std::isfinite(dt) || dt <= 0)
        return;
    dt = std::min(dt, 0.25);
    const int n = std::max(1, int(std::ceil(120 * dt)));
    for (int i = 0; i < n; ++i)
        advance(dt / n);
}

void SailingSeaSimulation::shake(double amplitude) {
    if (!hasSize() || !std::isfinite(amplitude) || amplitude == 0)
        return;
    const double a = std::clamp(amplitude, -4.0, 4.0);
    const double sign = a < 0 ? -1 : 1;
    const double direction = m_shakeSequence % 2 == 0 ? sign : -sign;
    m_shakeSequence = (m_shakeSequence + 1) % 2;
    const double m = std::abs(a) * direction;
    const double s = waveScale();
    m_shakeVelocity = std::clamp(m_shakeVelocity + 5 * m * s, -12 * s, 12 * s);
    m_boat.velocityY = std::max(m_boat.velocityY - 1.6 * std::abs(a) * s, -8 * s);
    m_boat.angularVelocity = std::clamp(m_boat.angularVelocity + 1.4 * m, -4.0, 4.0);
    boundBoat(false);
}

void SailingSeaSimulation::settle() {
    m_boat.velocityX = 0;
    m_boat.velocityY = 0;
    m_boat.angle = 0;
    m_boat.angularVelocity = 0;
    m_shakeHeight = 0;
    m_shakeVelocity = 0;
    if (hasSize()) {
        m_boat.x = driftX();
        boundBoat(true);
    } else {
        m_boat.x = 0;
        m_boat.y = 0;
    }
}

void SailingSeaSimulation::configure(QSizeF size, bool compact, CruiseWeather weather,
                                     std::optional<CruiseSeaProfile> profile) {
    size = QSizeF(finiteOrZero(size.width()), finiteOrZero(size.height()));
    const bool reset = size != m_size || compact != m_compact;
    m_size = size;
    m_compact = compact;
    m_profile = profile.value_or(CruiseWeatherCoding::seaProfile(weather));
    updateShipSize();
    updateWaves();
    if (hasSize()) {
        const double limit = 0.85 * waveScale();
        m_shakeHeight = std::clamp(m_shakeHeight, -limit, limit);
        m_boat.x = driftX();
        if (reset) {
            m_boat.velocityY = 0;
            m_boat.angularVelocity = 0;
        }
        boundBoat(reset);
    } else {
        m_boat = PaperweightBoat();
        m_shakeHeight = 0;
        m_shakeVelocity = 0;
    }
}

} // namespace tallix
