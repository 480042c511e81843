#pragma once
// Stand-in for the live-work monitor until live work is built: it reads nothing.
#include "core/agents/CodexAgentTask.h"

#include <QList>
#include <QObject>

#include <functional>

#include <qcoro/qcorotask.h>

namespace tallix {

class LiveWorkMonitor : public QObject {
    Q_OBJECT
  public:
    // The agent tasks that count as live work now.
    using CurrentTasks = std::function<QList<CodexAgentTask>()>;

    explicit LiveWorkMonitor(CurrentTasks currentTasks, QObject* parent = nullptr);

    bool isRunning() const { return m_running; }
    bool isDetailShown() const { return m_isDetailShown; }
    void setDetailShown(bool shown) { m_isDetailShown = shown; }

    void start() { m_running = true; }
    void stop() { m_running = false; }
    QCoro::Task<void> refresh();

  private:
    CurrentTasks m_currentTasks;
    bool m_running = false;
    bool m_isDetailShown = false;
};

} // namespace tallix
