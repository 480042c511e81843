#include "core/livework/LiveWorkMonitor.h"

#include "core/async/VirtualClock.h"

#include "support/AwaitTask.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <semaphore>

using namespace tallix;
using namespace std::chrono_literals;
using tallix::test::spinUntil;

namespace {

const QDateTime base = QDateTime(QDate(2025, 5, 1), QTime(12, 0), Qt::UTC);

// Readers that count their calls and answer what the test sets; a pass may be held at a
// gate before its first pool-side reading so that it stays under way.
struct Readings {
    std::atomic<int> passes{0}; // memory pressure is read on every pass
    std::atomic<int> scans{0};
    std::atomic<int> diskReads{0};
    std::atomic<int> applicationReads{0};
    std::atomic<bool> lastIncludePorts{false};
    int taskCalls = 0;
    int locatorCalls = 0;

    std::mutex mutex;
    QList<CodexAgentTask> tasks;
    std::optional<DiskSpace> disk = DiskSpace{1000, 400};
    SystemMemoryPressure pressure = SystemMemoryPressure::normal;

    std::atomic<bool> gated{false};
    std::counting_semaphore<16> gate{0};

    LiveWorkMonitor::CurrentTasks currentTasks() {
        return [this] {
            ++taskCalls;
            const std::lock_guard lock(mutex);
            return tasks;
        };
    }

    LiveWorkMonitor::Readers readers() {
        LiveWorkMonitor::Readers r;
        r.runningApplications = [this] {
            if (gated)
                gate.acquire();
            ++applicationReads;
            return LiveWorkReader::Applications();
        };
        r.locator = [this] {
            ++locatorCalls;
            return RepositoryLocator(QStringLiteral("/home/me"), {}, {});
        };
        r.scan = [this](bool includePorts, const ProcessScanner::Filter&) {
            ++scans;
            lastIncludePorts = includePorts;
            return std::optional<QList<WorkProcess>>(QList<WorkProcess>());
        };
        r.readDiskSpace = [this] {
            ++diskReads;
            const std::lock_guard lock(mutex);
            return disk;
        };
        r.readMemoryPressure = [this] {
            ++passes;
            const std::lock_guard lock(mutex);
            return pressure;
        };
        return r;
    }
};

struct Signals {
    int summary = 0;
    int disk = 0;
    int pressure = 0;

    void watch(LiveWorkMonitor& monitor) {
        QObject::connect(&monitor, &LiveWorkMonitor::summaryChanged, &monitor, [this] { ++summary; });
        QObject::connect(&monitor, &LiveWorkMonitor::diskSpaceChanged, &monitor, [this] { ++disk; });
        QObject::connect(&monitor, &LiveWorkMonitor::memoryPressureChanged, &monitor, [this] { ++pressure; });
    }
};

CodexAgentTask task(const char* id) {
    CodexAgentTask t;
    t.id = QString::fromUtf8(id);
    t.toolID = AIToolID::claude();
    t.phase = CodexAgentPhase::thinking;
    t.updatedAt = base;
    return t;
}

struct LiveWorkMonitorTest : ::testing::Test {
    LiveWorkMonitorTest()
        : clock(std::make_shared<VirtualClock>(base)),
          monitor(std::make_unique<LiveWorkMonitor>(readings.currentTasks(), readings.readers(), clock)) {
        counted.watch(*monitor);
    }

    // The loop has made n passes and sleeps again (so the pass has published).
    bool passesReach(int n) {
        return spinUntil([&] { return readings.passes == n && clock->pendingCount() == 1; });
    }
    // Runs events for a moment, in which nothing should start.
    void settle() {
        spinUntil([] { return false; }, 50);
    }

    Readings readings;
    std::shared_ptr<VirtualClock> clock;
    std::unique_ptr<LiveWorkMonitor> monitor;
    Signals counted;
};

} // namespace

TEST_F(LiveWorkMonitorTest, StartTwiceRunsOneLoop) {
    EXPECT_FALSE(monitor->isRunning());
    monitor->start();
    monitor->start();
    EXPECT_TRUE(monitor->isRunning());
    ASSERT_TRUE(passesReach(1));
    settle();
    EXPECT_EQ(readings.passes, 1);
    clock->advance(9s);
    settle();
    EXPECT_EQ(readings.passes, 1);
    clock->advance(1s);
    ASSERT_TRUE(passesReach(2));
    settle();
    EXPECT_EQ(readings.passes, 2);
}

TEST_F(LiveWorkMonitorTest, TheDetailCardQuickensTheLoopAndAsksForPorts) {
    readings.tasks = {task("a")};
    monitor->start();
    ASSERT_TRUE(passesReach(1));
    EXPECT_FALSE(readings.lastIncludePorts);
    monitor->setDetailShown(true);
    ASSERT_TRUE(passesReach(2));
    EXPECT_TRUE(readings.lastIncludePorts);
    clock->advance(3s);
    ASSERT_TRUE(passesReach(3));
    monitor->setDetailShown(true); // the same value changes nothing
    monitor->setDetailShown(false);
    ASSERT_TRUE(passesReach(4));
    EXPECT_FALSE(readings.lastIncludePorts);
    clock->advance(3s);
    settle();
    EXPECT_EQ(readings.passes, 4);
    clock->advance(7s);
    ASSERT_TRUE(passesReach(5));
    // Without a loop, the flag is only stored.
    monitor->stop();
    monitor->setDetailShown(true);
    settle();
    EXPECT_EQ(readings.passes, 5);
    EXPECT_TRUE(monitor->isDetailShown());
}

TEST_F(LiveWorkMonitorTest, ARefreshDuringAPassReadsNothing) {
    readings.gated = true;
    std::optional<QCoro::Task<void>> first(monitor->refresh());
    ASSERT_EQ(readings.taskCalls, 1);
    ASSERT_EQ(readings.locatorCalls, 1);
    test::await(monitor->refresh());
    EXPECT_EQ(readings.taskCalls, 1);
    EXPECT_EQ(readings.locatorCalls, 1);
    // The first pass is held before its first pool-side reading.
    EXPECT_EQ(readings.applicationReads + readings.diskReads + readings.passes, 0);
    readings.gate.release();
    test::await(std::move(*first));
    EXPECT_EQ(readings.passes, 1);
    EXPECT_EQ(readings.applicationReads, 1);
    EXPECT_EQ(readings.diskReads, 1);
    // The guard is cleared: the next refresh reads again.
    readings.gated = false;
    test::await(monitor->refresh());
    EXPECT_EQ(readings.passes, 2);
}

TEST_F(LiveWorkMonitorTest, TheDiskIsReadAtMostOnceAMinute) {
    monitor->start();
    ASSERT_TRUE(passesReach(1));
    for (int pass = 2; pass <= 6; ++pass) {
        clock->advance(10s);
        ASSERT_TRUE(passesReach(pass));
    }
    EXPECT_EQ(readings.diskReads, 1);
    clock->advance(10s); // 60 s after the first reading
    ASSERT_TRUE(passesReach(7));
    EXPECT_EQ(readings.diskReads, 2);
}

TEST_F(LiveWorkMonitorTest, OnlyChangedReadingsArePublished) {
    test::await(monitor->refresh());
    EXPECT_EQ(monitor->summary(), LiveWorkSummary());
    EXPECT_EQ(monitor->diskSpace(), (DiskSpace{1000, 400}));
    EXPECT_EQ(monitor->memoryPressure(), SystemMemoryPressure::normal);
    // The empty summary was already the published one.
    EXPECT_EQ(counted.summary, 0);
    EXPECT_EQ(counted.disk, 1);
    EXPECT_EQ(counted.pressure, 1);

    clock->advance(60s);
    test::await(monitor->refresh());
    EXPECT_EQ(readings.diskReads, 2);
    EXPECT_EQ(counted.summary + counted.disk + counted.pressure, 2);

    readings.tasks = {task("a")};
    readings.pressure = SystemMemoryPressure::warning;
    test::await(monitor->refresh());
    ASSERT_EQ(monitor->summary().sessions.size(), 1);
    EXPECT_EQ(monitor->memoryPressure(), SystemMemoryPressure::warning);
    EXPECT_EQ(counted.summary, 1);
    EXPECT_EQ(counted.pressure, 2);
    test::await(monitor->refresh());
    EXPECT_EQ(counted.summary, 1);
    EXPECT_EQ(counted.pressure, 2);
}

TEST_F(LiveWorkMonitorTest, AFailedDiskReadingClearsTheDiskSpace) {
    test::await(monitor->refresh());
    ASSERT_TRUE(monitor->diskSpace());
    readings.disk.reset();
    clock->advance(60s);
    test::await(monitor->refresh());
    EXPECT_EQ(monitor->diskSpace(), std::nullopt);
    EXPECT_EQ(counted.disk, 2);
}

TEST_F(LiveWorkMonitorTest, StopEndsTheLoopAndStartBeginsAFreshOne) {
    monitor->start();
    ASSERT_TRUE(passesReach(1));
    monitor->stop();
    EXPECT_FALSE(monitor->isRunning());
    clock->advance(60s);
    settle();
    EXPECT_EQ(readings.passes, 1);
    EXPECT_EQ(clock->pendingCount(), 0);
    monitor->start();
    ASSERT_TRUE(passesReach(2));
}

TEST_F(LiveWorkMonitorTest, AMonitorDestroyedMidPassIsLeftAlone) {
    readings.gated = true;
    readings.tasks = {task("a")};
    std::optional<QCoro::Task<void>> pass(monitor->refresh());
    monitor.reset();
    readings.gate.release();
    test::await(std::move(*pass));
    EXPECT_EQ(readings.passes, 1);
    EXPECT_EQ(counted.summary, 0);
}

TEST_F(LiveWorkMonitorTest, AMonitorDestroyedWhileItsLoopSleepsEndsTheLoop) {
    monitor->start();
    ASSERT_TRUE(passesReach(1));
    EXPECT_EQ(clock->pendingCount(), 1);
    monitor.reset();
    settle();
    EXPECT_EQ(clock->pendingCount(), 0);
    clock->advance(60s);
    settle();
    EXPECT_EQ(readings.passes, 1);
}

TEST(LiveWorkDefaultLocator, HomeAndTheAddedFolders) {
    QTemporaryDir dir;
    const auto locatorOf = [&](const char* name, const QByteArray& content) {
        const QString path = dir.path() + u'/' + QLatin1String(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QSettings defaults(path, QSettings::NativeFormat);
        return LiveWorkMonitor::defaultLocator(defaults);
    };
    const RepositoryLocator none = locatorOf("none.conf", "[General]\nother=1\n");
    EXPECT_EQ(none.home(), QDir::homePath());
    EXPECT_TRUE(none.allowedFolders().isEmpty());
    // A one-folder list is written as a plain string and reads back as one.
    EXPECT_EQ(locatorOf("one.conf", "[General]\ntallyrig.branches.addedFolders.v1=/w/one\n").allowedFolders(),
              QStringList{QStringLiteral("/w/one")});
    EXPECT_EQ(locatorOf("two.conf", "[General]\ntallyrig.branches.addedFolders.v1=/w/one, /w/two\n")
                  .allowedFolders(),
              (QStringList{QStringLiteral("/w/one"), QStringLiteral("/w/two")}));
    EXPECT_TRUE(
        locatorOf("number.conf",
                  "[General]\ntallyrig.branches.addedFolders.v1=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
            .allowedFolders()
            .isEmpty());
}
