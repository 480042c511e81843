#include "core/async/RunAside.h"

namespace tallix {

QThreadPool* asidePool() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        // A look stuck for good keeps its thread: room for many before the next look waits.
        made->setMaxThreadCount(64);
        return made;
    }();
    return pool;
}

} // namespace tallix
