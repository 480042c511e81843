#pragma once
// Work that runs once per process for each file or folder, under a lock every Tallix process
// shares, taken without waiting: tidying what a process that ended left (a write cut short, a
// mark). While there is nothing to do it counts as done and no lock is taken (nor its file
// made); while another process holds the lock it is left to a later call, as that process may
// be in the middle of what the work would tidy. Thread-safe; the work runs under a mutex of
// this object, so one caller's work never overlaps another's.
#include <QSet>
#include <QString>

#include <functional>
#include <mutex>

namespace tallix {

class OnceUnderLock {
  public:
    enum class Lock {
        take, // taken here without waiting
        held, // the caller holds it already
    };

    // Runs work for `what` unless it ran before in this process: when anythingToDo() says so,
    // under lockFile; else it only counts as done.
    void run(const QString& what, const QString& lockFile, const std::function<bool()>& anythingToDo,
             const std::function<void()>& work, Lock lock = Lock::take);

  private:
    std::mutex m_guard;
    QSet<QString> m_done;
};

} // namespace tallix
