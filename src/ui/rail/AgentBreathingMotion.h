#pragma once
// The breathing of an agent's ring light: one breath lasts 3.3 s in four eased legs through
// the thicknesses 4, 2, 4, 6 and back to 4 points.
#include <array>

namespace tallix::AgentBreathingMotion {

inline constexpr std::array<double, 5> thicknessKeys = {4, 2, 4, 6, 4};

// Thickness in points at t seconds since 2001-01-01 00:00 UTC (t >= 0).
double thickness(double t);

// How bright the light is at a thickness: 0.52 at 2, 0.66 at 4, 0.80 at 6.
double intensity(double thickness);

} // namespace tallix::AgentBreathingMotion
