#include "core/async/PoolExit.h"

#include "core/async/RunAside.h"

#include <QThreadPool>

#include <cstdio>
#include <unistd.h>

namespace tallix::PoolExit {

void afterPoolJobs(int status, std::chrono::milliseconds wait) {
    // Work aside may never come back: the process does not tear down around it.
    if (QThreadPool::globalInstance()->waitForDone(int(wait.count())) &&
        asidePool()->activeThreadCount() == 0)
        return;
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace tallix::PoolExit
