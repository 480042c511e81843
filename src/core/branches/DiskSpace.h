#pragma once
// The size and free space of the volume that holds a folder.
#include <QString>

#include <optional>

namespace tallix {

struct DiskSpace {
    qint64 totalBytes = 0;
    qint64 availableBytes = 0; // what an unprivileged user may still write

    friend bool operator==(const DiskSpace&, const DiskSpace&) = default;

    // The volume holding folder, or nothing when it cannot be read or reports no size.
    // Blocks on the file system: callers run it on the pool.
    static std::optional<DiskSpace> read(const QString& folder);

    // From statvfs's block counts and fragment size: nothing for a total of 0 or less or
    // for a product that does not fit. The available count is passed on even above the total.
    static std::optional<DiskSpace> fromBlocks(quint64 blocks, quint64 availableBlocks, quint64 fragmentSize);
};

} // namespace tallix
