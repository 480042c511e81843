#pragma once
// A paperweight's ship: its anchor on the water (view points, y down), velocities, and its
// tilt in radians, positive clockwise on screen.
namespace tallix {

struct PaperweightBoat {
    double x = 0;
    double y = 0;
    double velocityX = 0;
    double velocityY = 0;
    double angle = 0;
    double angularVelocity = 0;

    friend bool operator==(const PaperweightBoat&, const PaperweightBoat&) = default;
};

} // namespace tallix
