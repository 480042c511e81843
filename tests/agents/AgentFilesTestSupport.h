#pragma once
// Files and processes for the tests of the agent sources that read other tools' folders.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace tallix::test {

inline void writeFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline void appendFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The modification time, to the nanosecond, of the item itself.
inline timespec modifiedTime(const QString& path) {
    struct stat info{};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mtim;
}

inline void setModifiedTime(const QString& path, timespec time) {
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

inline void setModifiedTime(const QString& path, const QDateTime& time) {
    setModifiedTime(path, timespec{time_t(time.toSecsSinceEpoch()), long(time.time().msec()) * 1'000'000});
}

// Replaces the file's bytes but keeps its size and time, as a change that the size and
// time cannot show.
inline void rewriteUnnoticed(const QString& path, const QByteArray& bytes) {
    ASSERT_EQ(QFileInfo(path).size(), bytes.size());
    const timespec time = modifiedTime(path);
    writeFile(path, bytes);
    setModifiedTime(path, time);
}

// The liveness test of the providers, played by the test: the ids it holds run. The
// providers ask it on the thread pool.
class FakeProcesses {
  public:
    void setRunning(QSet<std::int32_t> pids) {
        std::lock_guard lock(m_state->mutex);
        m_state->running = std::move(pids);
    }
    int probes() const { return m_state->probes; }
    std::function<bool(std::int32_t)> test() const {
        return [state = m_state](std::int32_t pid) {
            ++state->probes;
            std::lock_guard lock(state->mutex);
            return state->running.contains(pid);
        };
    }

  private:
    struct State {
        std::mutex mutex;
        QSet<std::int32_t> running;
        std::atomic<int> probes = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// HOME pointed at a folder of the test's own while it lives.
class TemporaryHome {
  public:
    TemporaryHome() : m_saved(qgetenv("HOME")) { qputenv("HOME", QFile::encodeName(m_dir.path())); }
    ~TemporaryHome() { qputenv("HOME", m_saved); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

  private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

// A child that runs until the test reaps it.
class SleepingChild {
  public:
    SleepingChild() {
        m_process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        EXPECT_TRUE(m_process.waitForStarted());
        m_pid = std::int32_t(m_process.processId());
    }
    ~SleepingChild() { reap(); }
    std::int32_t pid() const { return m_pid; }
    // Ends and waits for it, so its id names no process.
    void reap() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

  private:
    QProcess m_process;
    std::int32_t m_pid = 0;
};

} // namespace tallix::test
