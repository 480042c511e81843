#pragma once
// How many heaps the C library keeps for the process's threads. Included by the entry of the
// application and of its benchmarks, so that they measure what it runs.

// First: only a C library header tells whether this is glibc.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace tallix::MemoryArenas {

// One heap for every thread, before any thread starts. glibc gives each thread that allocates
// a heap of its own, up to eight per core; what the pool makes there (a scan's rows) stays
// scattered among the short-lived blocks freed around it, which no other thread reuses: 50,000
// rows held a third more memory, and the heaps' set-up cost the scan more CPU than the lock
// it saves (small blocks come from each thread's own cache without it).
inline void shareOne() {
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace tallix::MemoryArenas
