#include "core/files/NoReplaceRename.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::NoReplaceRename {

bool refusesNoReplace(int error) {
    return error == EINVAL || error == ENOSYS;
}

bool makesNoLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

int ontoOwnName(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (!refusesNoReplace(errno))
        return -1;
    struct stat there{};
    if (::fstatat(toFolder, to, &there, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    if (errno != ENOENT)
        return -1;
    return ::renameat(fromFolder, from, toFolder, to);
}

int ontoAnyonesName(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (!refusesNoReplace(errno))
        return -1;
    if (::linkat(fromFolder, from, toFolder, to, 0) != 0)
        return -1;
    return ::unlinkat(fromFolder, from, 0);
}

} // namespace tallix::NoReplaceRename
