#pragma once
// A quit's time, kept by a thread of its own. The main thread answers a quit only between
// events, and may be busy for long (a layout, a step that went wrong), where a timer of its
// event loop never fires: a quit it has not answered when its time is up ends the process
// there, its children killed first. Process-wide.
#include <chrono>

namespace tallix::QuitWatchdog {

// Starts the quit's time; while one runs (or once answered) a later call changes nothing.
void arm(std::chrono::milliseconds time);
// The main thread answered the quit: the rest of the way out is main's, with bounds of its own.
void answered();

} // namespace tallix::QuitWatchdog
