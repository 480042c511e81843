#pragma once
// How a child program built on the core ends once its event loop is over, as Tallix ends: a
// removal may still run aside (a folder deleted after its row), so nothing it uses is torn
// down. The pools' jobs are waited for (work aside cut off), and the leak check is made with
// every live object still reachable.
#include "core/async/PoolExit.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#include <sanitizer/lsan_interface.h>
#endif
#endif

namespace tallix::test {

[[noreturn]] inline void endChild(int status) {
    PoolExit::afterPoolJobs(status, std::chrono::seconds(2));
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
    __lsan_do_leak_check();
#endif
#endif
    std::fflush(nullptr);
    std::quick_exit(status);
}

} // namespace tallix::test
