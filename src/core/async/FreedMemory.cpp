#include "core/async/FreedMemory.h"

// First: only a C library header tells whether this is glibc.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#include <mutex>
#include <utility>
#endif

namespace tallix {

#ifdef __GLIBC__
namespace {

constexpr int keptTop = 32 << 20;

// The threshold is process-wide: one thread lowers it at a time, and puts it back; trims too.
std::mutex thresholdMutex;
bool keeping = false;

} // namespace
#endif

void keepFreedMemoryForReuse() {
#ifdef __GLIBC__
    std::lock_guard lock(thresholdMutex);
    if (std::exchange(keeping, true))
        return;
    mallopt(M_TRIM_THRESHOLD, keptTop);
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

void giveBackFreedMemory() {
#ifdef __GLIBC__
    // One thread at a time: under a sanitizer glibc's allocator is first set up here, and two
    // render threads trimming at once raced through that set-up into a crash.
    std::lock_guard lock(thresholdMutex);
    malloc_trim(0);
    // Setting a threshold would stop glibc's own, which move with what is freed, for good; in a
    // process that never asked to keep, they trim a thread's top themselves.
    if (!keeping)
        return;
    // A thread's arena gives its top back only when a block of 64 KB or more is freed into it
    // while the top is larger than the threshold: one such block, from this thread's arena
    // (too small for a mapping of its own), with the threshold at zero for that moment.
    mallopt(M_TRIM_THRESHOLD, 0);
    if (auto* block = static_cast<volatile char*>(std::malloc(96 << 10))) {
        *block = 0;
        std::free(const_cast<char*>(block));
    }
    mallopt(M_TRIM_THRESHOLD, keptTop);
#endif
}

} // namespace tallix
