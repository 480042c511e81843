#pragma once
// The boat floating on a paperweight's liquid or on the sailing sea. Units and axes are those
// of the simulation that owns it.
namespace tallix {

struct PaperweightBoat {
    double x = 0;
    double y = 0;
    double velocityX = 0;
    double velocityY = 0;
    double angle = 0; // radians, counter-clockwise positive
    double angularVelocity = 0;

    friend bool operator==(const PaperweightBoat&, const PaperweightBoat&) = default;
};

} // namespace tallix
