#pragma once
// What the two halves of FolderUsers::find share: the threads' working folders and
// descriptors (FolderUsers.cpp) and the process's mappings (FolderUsersMappings.cpp). Not for
// use outside them.
#include "core/files/OwnedFd.h"
#include "core/git/folderusers/FolderUsers.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

namespace tallix::FolderUsers::detail {

// What stopped a look at a process.
struct Unseen {
    enum class Kind {
        unreadable,   // a read failed: error says why
        tooManyFiles, // more descriptors than the bound
        unplaced,     // what path names lies under a mount that cannot be placed
        changing,     // the descriptor at path was replaced each time it was looked at
        mounts,       // its mount table cannot be read: error says why
    };
    Kind kind = Kind::unreadable;
    int error = 0;
    std::string path; // the working folder's or descriptor's target, when one was followed
};

struct Use {
    enum class Kind {
        none,   // holds nothing in the folder
        inside, // works in it or holds something in it
        unknown,
        ended,  // the entry read has let go of everything (its thread or process ended)
        hidden, // this user may not look into it: another user's, or one that forbids it
    };
    Kind kind = Kind::none;
    Unseen unseen; // for unknown

    static Use of(Kind kind) { return {kind, {}}; }
    static Use unseenAs(Unseen::Kind kind, int error = 0, std::string_view path = {}) {
        return {Kind::unknown, {kind, error, std::string(path)}};
    }
    bool holdsNothing() const { return kind == Kind::none || kind == Kind::ended || kind == Kind::hidden; }
};

// What a failed read of a process says: it ended (ENOENT, ESRCH), or this user may not look
// into it (EACCES, EPERM), so nothing says what it holds; anything else (EMFILE, ENOMEM in
// this program) leaves it unseen.
Use afterFailure(int error, std::string_view path = {});

// The same for a process's mount table, which is no file it uses.
Use mountsUnreadable(int error);

// Whether path is root or inside it.
inline bool atOrUnder(std::string_view path, std::string_view root) {
    return path == root || (path.size() > root.size() && path.starts_with(root) &&
                            (root.back() == '/' || path[root.size()] == '/'));
}

// One line of a mountinfo table: which folder of which filesystem a mount shows, and where.
struct MountPlace {
    dev_t device = 0;       // the filesystem's, as mappings give it
    std::string root;       // in the filesystem
    std::string mountPoint; // as the table's reader sees it
};
using MountTable = std::unordered_map<quint64, MountPlace>;

// Where path, a name the kernel gave through the mount described by place, lies in the
// filesystem; nothing when it does not name something under the mount point.
std::optional<std::string> inFileSystem(std::string_view path, const MountPlace& place);

// The folder looked for, by identity and by where it lies in its filesystem.
struct Target {
    std::string path; // its real path, as the kernel names what processes use
    dev_t device = 0;
    ino_t inode = 0;
    // Its filesystem's device as mappings give it, which is not always the one stat gives (a
    // btrfs subvolume's).
    dev_t mappedDevice = 0;
    std::string inFileSystem;
    MountTable ownMounts;     // this program's mount namespace
    quint64 ownNamespace = 0; // that namespace's inode
};

// One process's mounts, read once and only when one of its links goes through a mount that
// is not this program's (it lives in another mount namespace).
class ProcessMounts {
  public:
    ProcessMounts(const Scan& scan, int process) : m_scan(scan), m_process(process) {}

    // Where the mount `id` lies, or nothing with error set (0: the process has no such mount).
    const MountPlace* find(quint64 id, int& error) {
        const MountTable* mounts = table(error);
        if (!mounts)
            return nullptr;
        const auto place = mounts->find(id);
        return place == mounts->end() ? nullptr : &place->second;
    }

    // Every mount, or nothing with error set.
    const MountTable* table(int& error);

  private:
    const Scan& m_scan;
    int m_process;
    bool m_read = false;
    int m_error = 0;
    std::optional<MountTable> m_table;
};

// What one scan keeps from process to process.
struct Reading {
    const Scan& scan;
    const Target& target;
    bool comparing = true;                                 // kcmp can tell threads apart
    bool querying = true;                                  // mapping tables answer PROCMAP_QUERY
    std::vector<char> mappings = std::vector<char>(65536); // a mapping table's text, in parts, or a path
};

// What the mappings of a process hold, read through the thread whose /proc folder is
// `folder`. Only a file mapped shared can be written through, and only by a mapping writable
// or able to be made so: private mappings (libraries, programs) keep their writes. The kernel
// is asked for the shared ones alone where it answers, which spares it writing out the rest.
Use usesMappings(int process, int folder, ProcessMounts& mounts, Reading& reading);

} // namespace tallix::FolderUsers::detail
