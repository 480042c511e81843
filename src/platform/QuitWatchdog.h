#pragma once
// A quit's time, kept by a thread of its own. The main thread answers a quit only between
// events, and may be busy for long (a layout, a step that went wrong), where a timer of its
// event loop never fires; once it has answered, main's way out (the weather thread, the pool)
// waits too. A quit that has not reached main's end by the deadline ends the process there,
// its children killed first. Process-wide.
#include <chrono>
#include <optional>

namespace tallix::QuitWatchdog {

// A quit is obeyed within this of its request, whatever the main thread does.
inline constexpr std::chrono::milliseconds promised{2000};
// When the watchdog ends the process: its own wake-up, the kill of the children and the process's
// end follow, which a loaded machine stretches to several hundred milliseconds.
inline constexpr std::chrono::milliseconds deadline{1250};
static_assert(deadline + std::chrono::milliseconds(750) <= promised, "room for the kill and the end");

// A bound of the quit (the deadline, the stops' wait) as this process keeps it: as it is, or
// multiplied by the factor in TALLIX_TEST_QUIT_STRETCH, which a test that judges which way a quit
// ends (not how soon) gives the Tallix it starts, so that no busy machine makes a quit under way
// reach one; only a quit that hangs does.
std::chrono::milliseconds stretched(std::chrono::milliseconds bound);

// Starts the quit's time; while one runs (or once disarmed) a later call changes nothing.
void arm();
// What is left of the quit's time; none while no quit runs.
std::optional<std::chrono::milliseconds> left();
// What is left can take no deadline (a sanitizer build's leak check): the watchdog leaves it alone.
void disarm();

} // namespace tallix::QuitWatchdog
