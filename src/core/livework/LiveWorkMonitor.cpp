#include "core/livework/LiveWorkMonitor.h"

#include "core/async/Detached.h"
#include "core/async/RunOnPool.h"
#include "core/branches/AddedFolders.h"
#include "core/livework/RunningToolApplications.h"

#include <QDir>
#include <QPointer>
#include <QSettings>

namespace tallix {

LiveWorkMonitor::Readers LiveWorkMonitor::Readers::live() {
    Readers readers;
    readers.runningApplications = [] { return runningToolApplications(); };
    readers.locator = [] { return defaultLocator(); };
    readers.scan = [](bool includePorts, const ProcessScanner::Filter& wanted) {
        return ProcessScanner::scan(includePorts, wanted);
    };
    readers.readDiskSpace = [] { return DiskSpace::read(QDir::homePath()); };
    readers.readMemoryPressure = [] { return readSystemMemoryPressure(); };
    return readers;
}

LiveWorkMonitor::LiveWorkMonitor(CurrentTasks currentTasks, QObject* parent)
    : LiveWorkMonitor(std::move(currentTasks), Readers::live(), Clock::live(), parent) {}

LiveWorkMonitor::LiveWorkMonitor(CurrentTasks currentTasks, Readers readers, std::shared_ptr<Clock> clock,
                                 QObject* parent)
    : QObject(parent), m_currentTasks(std::move(currentTasks)), m_readers(std::move(readers)),
      m_clock(clock ? std::move(clock) : Clock::live()) {}

LiveWorkMonitor::~LiveWorkMonitor() {
    // A sleeping loop wakes and ends without touching the monitor.
    if (m_loop)
        m_loop->cancel();
}

void LiveWorkMonitor::setDetailShown(bool shown) {
    if (shown == m_isDetailShown)
        return;
    m_isDetailShown = shown;
    if (m_loop)
        restartLoop();
}

void LiveWorkMonitor::start() {
    if (!m_loop)
        restartLoop();
}

void LiveWorkMonitor::stop() {
    if (!m_loop)
        return;
    m_loop->cancel();
    m_loop.reset();
}

void LiveWorkMonitor::restartLoop() {
    if (m_loop)
        m_loop->cancel();
    const CancelToken token;
    m_loop = token;
    runDetached(loop(token), "reading live work");
}

QCoro::Task<void> LiveWorkMonitor::loop(CancelToken token) {
    QPointer<LiveWorkMonitor> self(this);
    const std::shared_ptr<Clock> clock = m_clock;
    while (!token.isCancelled() && self) {
        co_await self->refresh();
        if (token.isCancelled() || !self)
            co_return;
        co_await clock->sleep(self->m_isDetailShown ? detailInterval : interval, token);
    }
}

QCoro::Task<void> LiveWorkMonitor::refresh() {
    if (m_isReading)
        co_return;
    m_isReading = true;
    QPointer<LiveWorkMonitor> self(this);

    QList<CodexAgentTask> tasks = m_currentTasks ? m_currentTasks() : QList<CodexAgentTask>();
    RepositoryLocator locator = m_readers.locator ? m_readers.locator() : defaultLocator();
    const bool includePorts = m_isDetailShown;
    const QDateTime now = m_clock->now();
    const bool readDisk =
        !m_lastDiskRead || m_lastDiskRead->msecsTo(now) >= qint64(diskInterval.count()) * 1000;

    std::optional<Reading> reading;
    try {
        // Only values and copies of the readers go to the pool.
        reading = co_await runOnPool([tasks = std::move(tasks), locator = std::move(locator), includePorts,
                                      readDisk, readers = m_readers] {
            Reading r;
            const LiveWorkReader::Applications applications =
                readers.runningApplications ? readers.runningApplications() : LiveWorkReader::Applications();
            r.summary = LiveWorkReader::read(tasks, applications, locator, includePorts, readers.scan);
            if (readDisk)
                r.disk = readers.readDiskSpace ? readers.readDiskSpace() : std::nullopt;
            r.memoryPressure =
                readers.readMemoryPressure ? readers.readMemoryPressure() : SystemMemoryPressure::unknown;
            return r;
        });
    } catch (...) {
        // A reader that throws breaks its promise; the next pass must still run.
        if (self)
            self->m_isReading = false;
        throw;
    }
    if (!self)
        co_return;
    publish(std::move(*reading));
    m_isReading = false;
}

void LiveWorkMonitor::publish(Reading reading) {
    if (reading.summary != m_summary) {
        m_summary = std::move(reading.summary);
        emit summaryChanged(m_summary);
    }
    if (reading.memoryPressure != m_memoryPressure) {
        m_memoryPressure = reading.memoryPressure;
        emit memoryPressureChanged(m_memoryPressure);
    }
    if (reading.disk) {
        // Counted from the end of the pass that read it.
        m_lastDiskRead = m_clock->now();
        if (*reading.disk != m_diskSpace) {
            m_diskSpace = *reading.disk;
            emit diskSpaceChanged(m_diskSpace);
        }
    }
}

LiveWorkReader::Applications LiveWorkMonitor::runningToolApplications() {
    return RunningToolApplications::read();
}

RepositoryLocator LiveWorkMonitor::defaultLocator() {
    const QSettings defaults;
    return defaultLocator(defaults);
}

RepositoryLocator LiveWorkMonitor::defaultLocator(const QSettings& defaults) {
    return RepositoryLocator::forCurrentUser(AddedFolders::read(defaults));
}

} // namespace tallix
