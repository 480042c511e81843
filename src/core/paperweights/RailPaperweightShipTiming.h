#pragma once
// Which frame of a ship's animation strip shows a moment: frame k poses the ship at k × 0.2 s,
// so the 20 frames span one 4-second loop.
namespace tallix::RailPaperweightShipTiming {

constexpr int frameCount = 20;
constexpr double frameDuration = 0.2;
constexpr double loopDuration = frameCount * frameDuration;

// 0…19; a time that is not finite, or negative, gives 0.
int frameIndex(double seconds);

} // namespace tallix::RailPaperweightShipTiming
