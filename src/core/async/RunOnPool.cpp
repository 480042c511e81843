#include "core/async/RunOnPool.h"

namespace tallix {

QThreadPool* lastingPool() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        // A thread made anew would take another arena, away from what the last one left.
        made->setExpiryTimeout(-1);
        return made;
    }();
    return pool;
}

} // namespace tallix
