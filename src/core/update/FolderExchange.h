#pragma once
// Swapping two folders in one step, so that the path of an installed Tallix holds a whole
// build at every instant, the old one or the new one, whenever the swap is cut short. The C
// library only: the tallix-swap helper, which runs after Tallix has quit, includes it too.
#include <cerrno>
#include <cstdio>

#include <fcntl.h>

namespace tallix::FolderExchange {

// The helper's name in a bundle's "bin" folder, and its exit status when the file system
// refuses the exchange (nothing changed then, as with every status but 0).
inline constexpr const char* toolName = "tallix-swap";
inline constexpr int unsupportedStatus = 3;

// Exchanges the entries at a and b atomically (both exist, on one file system): 0, or the
// system's error number.
inline int exchange(const char* a, const char* b) {
    return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) == 0 ? 0 : errno;
}

// The error says that this file system (or kernel) cannot exchange two entries, or that the
// two are on different ones: no later try succeeds.
inline bool isUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EXDEV;
}

} // namespace tallix::FolderExchange
