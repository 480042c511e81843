#pragma once
// Keeps the loaded Mesa drivers in memory until the process ends. Mesa unloads its driver
// when the last context goes, and LeakSanitizer then reports the driver's allocations
// without symbols, where no suppression can match them. Call it once a context is current;
// every code path that makes a GL context does (OffscreenGLContext calls it).
namespace tallix::GLDriverPin {

// Pins each loaded `*_dri.so`; returns how many it pinned.
int pinLoadedDrivers();

} // namespace tallix::GLDriverPin
