#include "core/livework/LiveWorkMonitor.h"

namespace tallix {

LiveWorkMonitor::LiveWorkMonitor(CurrentTasks currentTasks, QObject* parent)
    : QObject(parent), m_currentTasks(std::move(currentTasks)) {}

QCoro::Task<void> LiveWorkMonitor::refresh() {
    co_return;
}

} // namespace tallix
