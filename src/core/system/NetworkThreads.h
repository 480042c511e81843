#pragma once
// Qt's network threads run OpenSSL's per-thread clean-up after QThread::wait() has returned,
// so a process that ends right after deleting its network managers can free OpenSSL's state
// twice. Before ending, wait (briefly, bounded) until those threads have really gone.
#include <chrono>

namespace tallix::NetworkThreads {

// True when no network thread is left; false when the bound passed first.
bool waitUntilGone(std::chrono::milliseconds bound = std::chrono::milliseconds(500));

} // namespace tallix::NetworkThreads
