#include "core/async/RunAside.h"

#include "core/async/SharedTask.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>

#include <deque>
#include <mutex>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tallix {

namespace {

// The mount points of this process's mount table, read again only once the kernel says it
// changed (a poll of the open table reports a change since its last read); reading it touches
// no mounted file system.
class MountPoints {
  public:
    QString holding(const QString& path) {
        std::lock_guard held(m_lock);
        refresh();
        QString best = QStringLiteral("/");
        for (const QString& point : std::as_const(m_points))
            if (point.size() > best.size() && isAtOrInside(path, point))
                best = point;
        return best;
    }

  private:
    static bool isAtOrInside(const QString& path, const QString& folder) {
        return path.startsWith(folder) && (path.size() == folder.size() || path[folder.size()] == u'/');
    }

    // A mount point as the table writes it: space, tab, line break and backslash as octal escapes.
    static QString decoded(const QByteArray& field) {
        const auto octal = [&](qsizetype at) {
            return at < field.size() && field[at] >= '0' && field[at] <= '7';
        };
        QByteArray bytes;
        bytes.reserve(field.size());
        for (qsizetype i = 0; i < field.size(); ++i) {
            if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
                bytes.append(
                    char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
                i += 3;
            } else {
                bytes.append(field[i]);
            }
        }
        return QFile::decodeName(bytes);
    }

    void refresh() {
        if (m_table < 0)
            m_table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (m_table < 0)
            return;
        pollfd changed{m_table, POLLPRI, 0};
        if (m_read && !(::poll(&changed, 1, 0) > 0 && (changed.revents & (POLLPRI | POLLERR))))
            return;
        QByteArray text;
        char buffer[16384];
        if (::lseek(m_table, 0, SEEK_SET) != 0)
            return;
        for (;;) {
            const ssize_t got = ::read(m_table, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            text.append(buffer, got);
        }
        m_points.clear();
        // Fields: id, parent id, major:minor, root, mount point, ...
        for (const QByteArray& line : text.split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 4)
                m_points.append(decoded(fields[4]));
        }
        m_read = true;
    }

    std::mutex m_lock;
    int m_table = -1;
    bool m_read = false;
    QStringList m_points;
};

MountPoints& mountPoints() {
    static MountPoints* const points = new MountPoints;
    return *points;
}

using AsideRun = std::function<std::function<void()>()>;

struct AsideJob {
    quint64 id = 0;
    AsideRun run;
    std::function<void()> drop;
};

struct DiskLane {
    int running = 0;
    std::deque<AsideJob> waiting;
    bool hangs = false;
};

// Every disk's lane; the threads of all come from asidePool, which queues nothing itself.
class DiskLanes {
  public:
    quint64 start(const QString& disk, AsideRun run, std::function<void()> drop) {
        std::unique_lock held(m_lock);
        DiskLane& lane = m_lanes[disk];
        if (lane.hangs) {
            held.unlock();
            drop();
            return 0;
        }
        const quint64 id = ++m_last;
        if (lane.running >= Aside::threadsPerDisk) {
            lane.waiting.push_back({id, std::move(run), std::move(drop)});
            m_waiting.insert(id, disk);
            return id;
        }
        ++lane.running;
        held.unlock();
        launch(disk, std::move(run));
        return id;
    }

    void abandon(quint64 id) {
        AsideJob left;
        {
            std::lock_guard held(m_lock);
            const auto waiting = m_waiting.constFind(id);
            if (waiting == m_waiting.cend())
                return;
            std::deque<AsideJob>& queue = m_lanes[*waiting].waiting;
            m_waiting.erase(waiting);
            for (auto it = queue.begin(); it != queue.end(); ++it)
                if (it->id == id) {
                    left = std::move(*it);
                    queue.erase(it);
                    break;
                }
        }
        // What it holds goes here, outside the lock.
    }

    int running(const QString& disk) {
        std::lock_guard held(m_lock);
        const auto lane = m_lanes.constFind(disk);
        return lane == m_lanes.cend() ? 0 : lane->running;
    }

    bool hangs(const QString& disk) {
        std::lock_guard held(m_lock);
        const auto lane = m_lanes.constFind(disk);
        return lane != m_lanes.cend() && lane->hangs;
    }

    void foundHung(const QString& disk) {
        std::deque<AsideJob> dropped;
        {
            std::lock_guard held(m_lock);
            DiskLane& lane = m_lanes[disk];
            lane.hangs = true;
            dropped = std::exchange(lane.waiting, {});
            for (const AsideJob& job : dropped)
                m_waiting.remove(job.id);
        }
        if (dropped.empty())
            return;
        // Their awaiters go on in the next turn, never inside the caller.
        const auto drops = std::make_shared<std::deque<AsideJob>>(std::move(dropped));
        const auto dropAll = [drops] {
            for (AsideJob& job : *drops)
                job.drop();
        };
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, dropAll, Qt::QueuedConnection);
        else
            dropAll();
    }

    // An answer came from the disk.
    void answered(const QString& disk) {
        std::lock_guard held(m_lock);
        m_lanes[disk].hangs = false;
    }

  private:
    // Runs run, then what waits in the lane, on one thread of the pool. Each answer there takes
    // the disk for answering before it is handed over.
    void launch(const QString& disk, AsideRun run) {
        asidePool()->start([this, disk, run = std::move(run)]() mutable {
            for (;;) {
                std::function<void()> handOver = run();
                run = {};
                answered(disk);
                handOver();
                handOver = {};
                std::lock_guard held(m_lock);
                DiskLane& lane = m_lanes[disk];
                if (lane.waiting.empty()) {
                    --lane.running;
                    return;
                }
                run = std::move(lane.waiting.front().run);
                m_waiting.remove(lane.waiting.front().id);
                lane.waiting.pop_front();
            }
        });
    }

    std::mutex m_lock;
    QHash<QString, DiskLane> m_lanes; // by disk
    QHash<quint64, QString> m_waiting;
    quint64 m_last = 0;
};

DiskLanes& lanes() {
    static DiskLanes* const made = new DiskLanes;
    return *made;
}

} // namespace

QThreadPool* asidePool() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        // Each disk's lane bounds its own threads: the pool never makes a look wait for another.
        made->setMaxThreadCount(1 << 14);
        return made;
    }();
    return pool;
}

namespace Aside {

QString diskOf(const QString& path) {
    return mountPoints().holding(path);
}

QList<QStringList> byDisk(const QStringList& paths) {
    QList<QStringList> parted;
    QHash<QString, qsizetype> at; // each disk's part
    for (const QString& path : paths) {
        const QString disk = diskOf(path);
        auto part = at.constFind(disk);
        if (part == at.cend()) {
            part = at.insert(disk, parted.size());
            parted.append(QStringList());
        }
        parted[*part].append(path);
    }
    return parted;
}

int running(const QString& path) {
    return lanes().running(diskOf(path));
}

bool hangs(const QString& path) {
    return lanes().hangs(diskOf(path));
}

void foundHung(const QString& path) {
    lanes().foundHung(diskOf(path));
}

namespace {

// The question asked last on each disk; never destroyed, as one may still be asked while the
// process exits.
QHash<QString, SharedTask<void>>& questions() {
    static QHash<QString, SharedTask<void>>* const asked = new QHash<QString, SharedTask<void>>;
    return *asked;
}

} // namespace

QCoro::Task<void> ask(QString path) {
    const QString disk = diskOf(path);
    SharedTask<void> question = questions().value(disk);
    if (!question.isValid() || question.isFinished()) {
        question = SharedTask<void>(detail::runIn(asidePool(), [path, disk] {
            struct statfs figures{};
            ::statfs(QFile::encodeName(path).constData(), &figures);
            lanes().answered(disk);
        }));
        questions().insert(disk, question);
    }
    co_await question.result();
}

bool asking(const QString& path) {
    const SharedTask<void> question = questions().value(diskOf(path));
    return question.isValid() && !question.isFinished();
}

} // namespace Aside

namespace detail {

quint64 startAside(const QString& path, AsideRun run, std::function<void()> drop) {
    if (const auto watch = stepWatch.load(std::memory_order_relaxed))
        watch(asidePool());
    return lanes().start(Aside::diskOf(path), std::move(run), std::move(drop));
}

void abandonAside(quint64 job) {
    if (job != 0)
        lanes().abandon(job);
}

} // namespace detail

} // namespace tallix
