#pragma once
// What a step costs the main thread, counted in the allocations it makes there while the step is
// awaited: a parser makes one for every record, line and field, so a parse done there shows at
// its full count whatever the machine's speed or load, and one done on the pool not at all.
// Counted through the sanitizer's allocator, which every allocation of a test program goes
// through; a build without it can't count.
#include <QtGlobal>

#include <atomic>

#include <pthread.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define TALLIX_TEST_COUNTS_ALLOCATIONS 1
#endif
#endif

namespace tallix::test::MainThreadAllocations {

namespace detail {
inline std::atomic<bool> counting{false};
inline std::atomic<qint64> made{0};
inline pthread_t mainThread{};

#ifdef TALLIX_TEST_COUNTS_ALLOCATIONS
inline void noteAllocation(const volatile void*, size_t) {
    if (counting.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), mainThread))
        made.fetch_add(1, std::memory_order_relaxed);
}
inline void noteFree(const volatile void*) {}
#endif
} // namespace detail

// Whether this build counts them; the first call, from the main thread, starts watching.
inline bool available() {
#ifdef TALLIX_TEST_COUNTS_ALLOCATIONS
    static const bool installed = [] {
        detail::mainThread = pthread_self();
        return __sanitizer_install_malloc_and_free_hooks(detail::noteAllocation, detail::noteFree) != 0;
    }();
    return installed;
#else
    return false;
#endif
}

// The allocations the main thread makes while work runs.
template <class Work> qint64 of(Work work) {
    detail::made = 0;
    detail::counting = true;
    work();
    detail::counting = false;
    return detail::made;
}

} // namespace tallix::test::MainThreadAllocations
