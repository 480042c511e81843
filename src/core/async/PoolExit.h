#pragma once
// The last step of quitting. The application's destructor waits for every job of the global
// thread pool, and a job stuck in a system call (a read of a FIFO nobody writes, a hung
// network file system) never ends: then the process ends here, with the status it quits with.
// So it does at once while work aside (runAside) still runs, which nothing waits for.
#include <chrono>

namespace tallix::PoolExit {

// Returns once the global pool's and the lasting pool's jobs have ended and nothing runs aside; ends the
// process with status (no destructors, output flushed) when a pool job still runs after wait, or work aside.
void afterPoolJobs(int status, std::chrono::milliseconds wait);

} // namespace tallix::PoolExit
