#pragma once
// Taking a worktree folder out of the way before git forgets it, and deleting it after.
// A folder is never deleted where it stands: it is renamed aside in its own parent
// (which fails for a mount point and leaves everything as it was), and the renamed
// folder is deleted entry by entry without following links or entering anything mounted
// inside it (another filesystem, or a folder of the same one bound there), so a mount in
// a worktree keeps its content.
//
// All of it blocks on the file system: call it on the pool.
#include "core/files/PathState.h"

#include <QString>

#include <functional>
#include <optional>

#include <dirent.h>

namespace tallix::FolderRemoval {

// The name a folder gets while it is being removed: this prefix and a UUID.
inline const QString asidePrefix = QStringLiteral(".tallix-removing-");

struct MovedFolder {
    QString path;
    quint64 inode = 0;
};
struct MoveResult {
    std::optional<MovedFolder> moved;
    QString failure; // the system's reason when nothing moved
};
// A new aside name for folder, in its parent.
QString asideName(const QString& folder);
// Renames a folder (not a link) to aside (by default a new aside name), replacing nothing;
// with an expected inode, a folder that is not that one stays.
MoveResult moveAside(const QString& folder, const QString& aside = QString(),
                     std::optional<quint64> expectedInode = std::nullopt);
// Renames it back when nothing has taken the original place; the system's reason otherwise.
std::optional<QString> moveBack(const QString& moved, const QString& original);

// Listing a folder asks stop once every this many names: a folder of a million files takes
// seconds to list, and a quit waits for its deletion to see the stop.
inline constexpr int namesPerStopCheck = 4096;

// How a deletion lists folders.
struct Walk {
    int namesPerStopCheck = FolderRemoval::namesPerStopCheck;
    // readdir(3) of a folder being listed.
    std::function<struct dirent*(DIR* folder)> read = [](DIR* folder) { return ::readdir(folder); };
};

// Deletes the folder and everything in it, following no link and entering no mount point.
// With an expected inode, a folder that is not that one is left alone.
// True when nothing is left at the path; false when anything stayed (a mount inside,
// a file it may not delete, or stop said so), which a later try may finish. stop is asked
// from the deleting thread, before each entry is deleted and while a folder is listed.
// freedBytes, when given, gets the room the deleted entries took (a file with other names
// frees none).
bool deleteTree(const QString& folder, std::optional<quint64> expectedInode = std::nullopt,
                const std::function<bool()>& stop = {}, qint64* freedBytes = nullptr, const Walk& walk = {});

} // namespace tallix::FolderRemoval
