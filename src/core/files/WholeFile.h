#pragma once
// Writes a file of Tallix's own whole, or leaves the old one as it was. Every step is
// checked (each write, the sync, the close, the rename, the folder's sync): a full disk
// often fails only at the flush or the sync, and a writer that trusted an earlier step
// would put a cut-short file over a good one. Blocking; belongs on the pool.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tallix::WholeFile {

// Writes bytes to file through a temporary file in its folder (which must exist), mode
// 0600, then syncs the folder so the new name outlives a power cut. Nothing when the file
// is whole on disk; otherwise the system's reason, and the file at that path is untouched
// unless only the folder's sync failed (the new file is in place then, but may not last).
std::optional<QString> write(const QString& file, const QByteArray& bytes);

// Writes every byte to fd, or gives the reason it could not (a write that takes nothing counts
// as a full disk).
std::optional<QString> writeAll(int fd, QByteArrayView bytes);

// At most maxBytes of fd from offset, fewer where it ends; nothing when a read fails.
std::optional<QByteArray> readAt(int fd, qint64 offset, qint64 maxBytes);

// A new name beside file for bytes on their way somewhere, of the kind removeLeftovers takes
// away when they never get there.
QString temporaryName(const QString& file);

// Syncs a folder, so that a name just made, renamed or removed in it outlives a power cut.
// The system's reason when it could not be synced.
std::optional<QString> syncFolder(const QString& folder);

// Removes the temporary files that writes of file cut short left beside it (a crash, a power
// cut), and gives how many. Only while holding the file's lock, as every write of the file
// does: a write of another process may be under way otherwise.
int removeLeftovers(const QString& file);

// Whether writes of file cut short left temporary files beside it. Asking needs no lock.
bool hasLeftovers(const QString& file);

// Removes the leftovers of file once per process, at the first read or write of a run: under
// lockFile, the lock every write of file holds, taken without waiting unless lockHeld says the
// caller holds it already. While nothing is left no lock is taken (and no lock file made);
// while another process holds the lock they are left to a later call.
void removeLeftoversOnce(const QString& file, const QString& lockFile, bool lockHeld = false);

} // namespace tallix::WholeFile
