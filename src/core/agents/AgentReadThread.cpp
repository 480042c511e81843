#include "core/agents/AgentReadThread.h"

namespace tallix::AgentReadThread {

QThreadPool* pool() {
    static QThreadPool* const instance = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        made->setObjectName(QStringLiteral("agent reads"));
        return made;
    }();
    return instance;
}

} // namespace tallix::AgentReadThread
