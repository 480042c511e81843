#pragma once
// Which running programs are working in a folder: those any of whose threads has its working
// folder, or a file or folder open, at or inside it, or that map a file inside it shared and
// writable (or able to be made writable again), by whatever path they reach it (a bind mount
// of the folder or of a folder inside it, another mount namespace such as a container's, an
// overlay whose writable layer lies in it). Such a program writes through what it holds even
// after the folder was moved, so a folder they use is not one to delete. A mapping is placed by
// the file it maps: its name may lead elsewhere (a mount detached or covered since).
//
// Reads /proc; blocking: call it on the pool.
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tallix::FolderUsers {

struct User {
    qint32 id = 0;
    QString name; // the program's short name, as the system keeps it

    friend bool operator==(const User&, const User&) = default;
};

// Only the first this many process ids of the listing are examined.
inline constexpr int maximumProcesses = 32768;
// Only the first this many descriptors of a descriptor table are looked at.
inline constexpr int maximumDescriptors = 65536;

// How far a scan looks, and the calls through which it reads /proc.
struct Scan {
    int maximumProcesses = FolderUsers::maximumProcesses;
    int maximumDescriptors = FolderUsers::maximumDescriptors;
    // openat(2): /proc, each process's folder and threads, its descriptor listing, its
    // mappings (and their details, for a process that maps a file inside shared and
    // read-only), its name, mounts and root, a descriptor opened again for its mount, and the
    // folders above one on a mount no table lists.
    std::function<int(int folder, const char* name, int flags)> open =
        [](int folder, const char* name, int flags) { return ::openat(folder, name, flags); };
    // getdents64(2) of a listing (/proc, a process's threads or descriptors): the next entries
    // into buffer, 0 at the listing's end, -1 with errno set when it failed.
    std::function<ssize_t(int listing, void* buffer, std::size_t size)> list =
        [](int listing, void* buffer, std::size_t size) { return ::getdents64(listing, buffer, size); };
    // statx(2) of what a working folder or descriptor leads to, of a process's thread folder
    // (how many threads), of a mount namespace, of a mapped file through map_files (its
    // identity, links and mount, where this program may follow it), and of a folder, root or
    // mapped file's name opened (its identity and mount).
    std::function<int(int folder, const char* name, int flags, unsigned mask, struct statx* info)> statx =
        [](int folder, const char* name, int flags, unsigned mask, struct statx* info) {
            return ::statx(folder, name, flags, mask, info);
        };
    // ioctl(2) of a process's mapping table (PROCMAP_QUERY: its shared file mappings, where
    // the kernel answers; a refusal sends the scan to the table's text).
    std::function<int(int file, unsigned long request, void* argument)> control =
        [](int file, unsigned long request, void* argument) { return ::ioctl(file, request, argument); };
    // kcmp(2) of two threads' working folders (KCMP_FS) or descriptor tables (KCMP_FILES): 0
    // when they share it, 1 or 2 for their order, -1 with errno set when it cannot tell.
    std::function<int(pid_t first, pid_t second, int type)> compare = [](pid_t first, pid_t second,
                                                                         int type) {
        return int(::syscall(SYS_kcmp, first, second, type, 0, 0));
    };
};

// What a scan saw.
struct Finding {
    // The processes using the folder (this program itself and its own processes never
    // count: OwnProcesses), in the listing's order. Nothing ("couldn't check") when any process could be
    // using it unseen: the folder, the process list or the mounts cannot be read, the list holds more
    // processes than the bound, a descriptor table holds more descriptors than the bound, a process's folder,
    // threads, working folders, descriptor listings, descriptors, mappings or mounts cannot be read for
    // another reason than the process having ended or answering "permission denied", or what it holds on the
    // folder's filesystem lies under a mount whose place in that filesystem no mount table read in the scan
    // tells nor a walk up from a folder on it to the folder or one above it (a file kept from a mount
    // namespace that has ended), or a file it maps for writing there can't be proven to lie elsewhere, or it
    // works on an overlay that may write into the folder whose layers are named relatively. A process that
    // answers "permission denied" (another user's, root's included,
    // or one of this user's that forbids being looked into) is passed over: nothing this program may read
    // says where it works.
    std::optional<QList<User>> users;
    // Then what stopped the scan, in a sentence the user can act on.
    QString uncheckedBecause;
};

// Called at each walk of the processes a find makes, where a test counts them (a walk reads every
// process's folder: thousands of calls); none otherwise.
inline std::atomic<void (*)()> walkWatch{nullptr};

// Reads only identities, asking no filesystem but the folder's own anything (its folders are
// listed only where a program maps a file on its disk through a name removed since): a mount
// elsewhere whose server is gone (a dropped sshfs, an unreachable NFS server) neither fails nor
// hangs the scan.
Finding find(const QString& folder, const Scan& scan = {});

// The distinct names for a failure text: "node", "node, zsh", "a, b, c and 2 more".
QString describe(const QList<User>& users);

} // namespace tallix::FolderUsers
