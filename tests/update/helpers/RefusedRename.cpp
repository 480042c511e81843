// Preloaded (LD_PRELOAD) into install.sh and what it runs: a file system that cannot exchange
// two entries (FUSE, NFS, FAT), as such a one answers. REFUSED_RENAME_FLAGS names the flags of
// renameat2 refused with "invalid argument" before either name is looked at: "exchange", or
// "exchange noreplace".
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>

namespace {

bool refuses(const char* flag) {
    const char* refused = std::getenv("REFUSED_RENAME_FLAGS");
    return refused && std::strstr(refused, flag);
}

} // namespace

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    if (((flags & RENAME_EXCHANGE) && refuses("exchange")) ||
        ((flags & RENAME_NOREPLACE) && refuses("noreplace"))) {
        errno = EINVAL;
        return -1;
    }
    static const auto next = reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned int)>(
        ::dlsym(RTLD_NEXT, "renameat2"));
    return next(fromFolder, from, toFolder, to, flags);
}
