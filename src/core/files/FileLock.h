#pragma once
// A lock that every Tallix process shares: flock on a small file of our own. Two processes
// may run with one home (a second login, a start from outside the desktop session, whose
// session bus the single-instance guard does not see), and a mutex of one process keeps
// neither from rewriting a file the other just read. flock is per open file, so two
// takes in one process exclude each other too. Blocking unless told not to wait; belongs
// on the pool. The lock goes with the process, however it ends.
#include "core/files/OwnedFd.h"

#include <QString>

#include <memory>
#include <optional>

namespace tallix {

class FileLock {
  public:
    enum class Wait {
        untilFree, // blocks until no one else holds it
        no,        // gives nothing when someone else holds it now
    };

    // Takes the lock on lockFile, made (0600) when missing in a folder that must exist; no
    // link is followed and only a regular file serves. Nothing when it could not be taken.
    static std::optional<FileLock> take(const QString& lockFile, Wait wait = Wait::untilFree);
    // Whether a process holds the lock on lockFile now; false for a missing file.
    static bool isHeld(const QString& lockFile);
    // The lock file that guards a file of ours: beside it, named after it.
    static QString besideFile(const QString& file) { return file + QStringLiteral(".lock"); }

    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&&) noexcept = default;

  private:
    explicit FileLock(std::unique_ptr<OwnedFd> fd) : m_fd(std::move(fd)) {}
    // Closing the descriptor lets the lock go.
    std::unique_ptr<OwnedFd> m_fd;
};

} // namespace tallix
