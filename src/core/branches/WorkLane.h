#pragma once
// The lane a row stands in on the board. A hidden row has no lane (an empty optional).
namespace tallix {

enum class WorkLane {
    running,     // something runs there, or it is the main copy in use
    needsLook,   // work that clearing would lose, or that could not be checked
    safeToClear, // merged or empty work that nothing uses
};

} // namespace tallix
