#pragma once
// Which mount an open file belongs to, as /proc/<pid>/mountinfo numbers it. A folder of the
// same filesystem bind-mounted inside a tree has the device of the tree, so only the mount
// tells the two apart.
#include <QtGlobal>

#include <optional>

namespace tallix::MountId {

// The ways of learning it. `any` tries them in this order: statx (kernels from 5.8), a file
// handle (not every filesystem gives one), the descriptor's entry in /proc/self/fdinfo. The
// others force one way.
enum class Way { any, statx, fileHandle, descriptorInfo };

// The mount of the open file fd; nothing when the system can't say.
std::optional<quint64> of(int fd, Way way = Way::any);

} // namespace tallix::MountId
