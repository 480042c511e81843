#pragma once
// Keeps three readings current for the whole program: the AI agents' live work, the disk
// space of the home folder's volume and the system's memory pressure. Polls every 10 s, every
// 3 s while the hover detail card shows; one pass at a time, its slow part on the pool; only
// values that changed are published. Main thread.
#include "core/agents/CodexAgentTask.h"
#include "core/async/CancelToken.h"
#include "core/async/Clock.h"
#include "core/branches/DiskSpace.h"
#include "core/git/RepositoryLocator.h"
#include "core/livework/LiveWorkReader.h"
#include "core/livework/LiveWorkSummary.h"
#include "core/livework/SystemMemoryPressure.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QSettings;

namespace tallix {

class LiveWorkMonitor : public QObject {
    Q_OBJECT
  public:
    // The agent tasks that count as live work now. Main thread.
    using CurrentTasks = std::function<QList<CodexAgentTask>()>;

    // What a pass reads. locator runs on the main thread (it reads the user defaults); the
    // others run on the pool and must be safe there.
    struct Readers {
        std::function<LiveWorkReader::Applications()> runningApplications;
        std::function<RepositoryLocator()> locator;
        LiveWorkReader::Scan scan;
        std::function<std::optional<DiskSpace>()> readDiskSpace;
        std::function<SystemMemoryPressure()> readMemoryPressure;

        // /proc, the user defaults, the home folder's volume and /proc/pressure/memory.
        static Readers live();
    };

    static constexpr std::chrono::seconds interval{10};
    static constexpr std::chrono::seconds detailInterval{3};
    // The disk is read again once its last reading is this old.
    static constexpr std::chrono::seconds diskInterval{60};

    explicit LiveWorkMonitor(CurrentTasks currentTasks, QObject* parent = nullptr);
    LiveWorkMonitor(CurrentTasks currentTasks, Readers readers, std::shared_ptr<Clock> clock,
                    QObject* parent = nullptr);
    ~LiveWorkMonitor() override;

    const LiveWorkSummary& summary() const { return m_summary; }
    // Absent until the first reading, and after a reading that failed.
    const std::optional<DiskSpace>& diskSpace() const { return m_diskSpace; }
    SystemMemoryPressure memoryPressure() const { return m_memoryPressure; }

    bool isDetailShown() const { return m_isDetailShown; }
    // A change restarts a running loop, so a pass runs at once and the new interval applies.
    void setDetailShown(bool shown);

    bool isRunning() const { return m_loop.has_value(); }
    // Starts the polling loop unless one runs; its first pass runs at once.
    void start();
    // Ends the loop between passes; a pass under way still publishes.
    void stop();
    // One pass; returns when it has published, or at once while another pass runs.
    QCoro::Task<void> refresh();

    // The running AI tool applications' folders (blocking: /proc).
    static LiveWorkReader::Applications runningToolApplications();
    // The user's home and the folders the user added to the workspace.
    static RepositoryLocator defaultLocator();
    static RepositoryLocator defaultLocator(const QSettings& defaults);

  signals:
    void summaryChanged(const tallix::LiveWorkSummary& summary);
    void diskSpaceChanged(const std::optional<tallix::DiskSpace>& diskSpace);
    void memoryPressureChanged(tallix::SystemMemoryPressure pressure);

  private:
    struct Reading {
        LiveWorkSummary summary;
        std::optional<std::optional<DiskSpace>> disk; // outer: whether the disk was read
        SystemMemoryPressure memoryPressure = SystemMemoryPressure::unknown;
    };

    void restartLoop();
    QCoro::Task<void> loop(CancelToken token);
    void publish(Reading reading);

    CurrentTasks m_currentTasks;
    Readers m_readers;
    std::shared_ptr<Clock> m_clock;

    LiveWorkSummary m_summary;
    std::optional<DiskSpace> m_diskSpace;
    SystemMemoryPressure m_memoryPressure = SystemMemoryPressure::unknown;

    std::optional<QDateTime> m_lastDiskRead;
    std::optional<CancelToken> m_loop;
    bool m_isDetailShown = false;
    bool m_isReading = false;
};

} // namespace tallix
