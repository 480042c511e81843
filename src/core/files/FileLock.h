#pragma once
// A lock that every Tallix process shares: flock on a small file of our own. Two processes
// may run with one home (a second login, a start from outside the desktop session, whose
// session bus the single-instance guard does not see), and a mutex of one process keeps
// neither from rewriting a file the other just read. flock is per open file, so two
// takes in one process exclude each other too. A wait is bounded: a holder that never lets
// go (a stopped process, a hung network file system) makes the caller say so rather than
// hang, and a quit waits on no one. Blocking unless told not to wait; belongs on the pool.
// The lock goes with the process, however it ends.
#include "core/files/OwnedFd.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tallix {

namespace test {
struct LongestLockWait;
}

class FileLock {
  public:
    enum class Wait {
        bounded, // waits while someone else holds it, up to longestWait()
        no,      // gives nothing when someone else holds it now
    };

    // The lock, or why not.
    struct Taken;

    // Takes the lock on lockFile, made (0600) when missing in a folder that must exist; no
    // link is followed and only a regular file serves.
    static Taken take(const QString& lockFile, Wait wait = Wait::bounded);
    // The same, waiting at most `longest` (never longer than longestWait()).
    static Taken take(const QString& lockFile, std::chrono::milliseconds longest);
    // Whether a process holds the lock on lockFile now; false for a missing file.
    static bool isHeld(const QString& lockFile);
    // The lock file that guards a file of ours: beside it, named after it.
    static QString besideFile(const QString& file) { return file + QStringLiteral(".lock"); }

    // How long a bounded take waits: far longer than any holder keeps a lock to read and write
    // a small file, short enough for an action to end with busyMessage().
    static std::chrono::milliseconds longestWait();
    // Set when a quit begins: from then on no take waits, and waits under way end at once.
    static void setWaitsEnded(bool ended);

    // What an action says when a take was busy.
    static QString busyMessage() {
        return QStringLiteral("Another Tallix is busy with these records. Try again in a moment.");
    }

    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&&) noexcept = default;

  private:
    friend struct test::LongestLockWait;
    // Set for the process; gives the one it replaces.
    static std::chrono::milliseconds setLongestWait(std::chrono::milliseconds longest);

    explicit FileLock(std::unique_ptr<OwnedFd> fd) : m_fd(std::move(fd)) {}
    // Closing the descriptor lets the lock go.
    std::unique_ptr<OwnedFd> m_fd;
};

struct FileLock::Taken {
    std::optional<FileLock> lock;
    // Someone else held it for the whole wait, or a quit ended the wait: worth another try later.
    // False when no lock file of ours could be opened there.
    bool busy = false;
};

} // namespace tallix
