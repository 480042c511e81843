#include "core/async/PoolExit.h"

#include "core/async/RunAside.h"
#include "core/async/RunOnPool.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace tallix::PoolExit {

void afterPoolJobs(int status, std::chrono::milliseconds wait) {
    // Work aside may never come back: the process does not tear down around it.
    QElapsedTimer waited;
    waited.start();
    if (QThreadPool::globalInstance()->waitForDone(int(wait.count())) &&
        lastingPool()->waitForDone(int(std::max<qint64>(0, wait.count() - waited.elapsed()))) &&
        asidePool()->activeThreadCount() == 0)
        return;
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace tallix::PoolExit
