#include "core/async/PoolExit.h"

#include <QThreadPool>

#include <cstdio>
#include <unistd.h>

namespace tallix::PoolExit {

void afterPoolJobs(int status, std::chrono::milliseconds wait) {
    if (QThreadPool::globalInstance()->waitForDone(int(wait.count())))
        return;
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace tallix::PoolExit
